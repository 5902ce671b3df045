/*
 * Prints one frame's input in record syntax; the pointer position is a bare pair, so negative
 * coordinates appear unparenthesised inside it.
 */
#include "core/Config.hpp"

#include "core/TextForm.hpp"

std::string showUserInput(UserInput const& input, int precedence) {
    auto const& [x, y] = input.mousePos;
    std::string text = "UserInput {mousePos = (" + std::to_string(x) + "," + std::to_string(y) +
                       "), leftMouseDown = " + showBool(input.leftMouseDown) +
                       ", spaceBarDown = " + showBool(input.spaceBarDown) + "}";
    return showParen(precedence >= argumentPrecedence, text);
}
