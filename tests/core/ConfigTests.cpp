/*
 * Checks that UserInput prints in record syntax on its own, under argument precedence and inside a
 * list. Also checks that the screen configuration's field spans the whole window width and fills
 * the window height below its vertical offset.
 */
#include "core/Config.hpp"
#include "core/TextForm.hpp"

#include <gtest/gtest.h>
#include <vector>

TEST(Config, UserInputPrintsInRecordSyntax) {
    EXPECT_EQ(showUserInput({{10, 20}, true, false}),
              "UserInput {mousePos = (10,20), leftMouseDown = True, spaceBarDown = False}");
    // The pointer may lie outside the window; the record keeps it as it is.
    EXPECT_EQ(showUserInput({{-4, -1}, false, false}),
              "UserInput {mousePos = (-4,-1), leftMouseDown = False, spaceBarDown = False}");
    EXPECT_EQ(showUserInput({{0, 0}, true, true}, argumentPrecedence),
              "(UserInput {mousePos = (0,0), leftMouseDown = True, spaceBarDown = True})");
    // showList joins the printed elements with commas and no spaces, inside brackets.
    std::vector<UserInput> inputs{{{1, 2}, false, true}, {{3, 4}, true, false}};
    EXPECT_EQ(showList(inputs, [](UserInput const& i) { return showUserInput(i); }),
              "[UserInput {mousePos = (1,2), leftMouseDown = False, spaceBarDown = True},"
              "UserInput {mousePos = (3,4), leftMouseDown = True, spaceBarDown = False}]");
}

TEST(Config, TheFieldFillsTheWindowBelowItsOffset) {
    EXPECT_EQ(screenConfig.windowSize.first, screenConfig.fieldSize.first);
    // The window height is the field height plus the field's vertical offset, so nothing lies
    // below the field.
    EXPECT_EQ(screenConfig.windowSize.second,
              screenConfig.fieldSize.second + screenConfig.fieldOffset.second);
}
