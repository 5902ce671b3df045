/*
 * Checks the text forms of numbers, strings and lists. Floats print as the shortest decimal that
 * reads back, and negative numbers get parentheses at argument precedence. Strings print quoted,
 * with named or numbered escapes.
 */
#include "core/TextForm.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

TEST(TextForm, FloatsPrintAsTheShortestDecimalInTheirNotation) {
    struct Row {
        float value;
        char const* text;
    };
    // The notation depends on magnitude: 9999999.0 prints plain but 1.0e7 uses an exponent, and
    // 0.1 prints plain but 0.099999994 becomes 9.9999994e-2.
    std::vector<Row> const rows{
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {16.0f, "16.0"},
        {-8.5f, "-8.5"},
        {0.1f, "0.1"},
        {0.35f, "0.35"},
        {350.0f, "350.0"},
        {1.0e-2f, "1.0e-2"},
        {0.099999994f, "9.9999994e-2"},
        {9999999.0f, "9999999.0"},
        {1.0e7f, "1.0e7"},
        {12345678.0f, "1.2345678e7"},
        {3.0e-45f, "3.0e-45"},
        {0.3f, "0.3"},
        {123.456f, "123.456"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(showFloat(row.value), row.text);
    }
    EXPECT_EQ(showFloat(std::numeric_limits<float>::infinity()), "Infinity");
    EXPECT_EQ(showFloat(std::nanf("")), "NaN");
}

TEST(TextForm, NegativeNumbersAreParenthesisedAsArguments) {
    // Parentheses depend on the sign bit, so -0.0 is wrapped as well.
    EXPECT_EQ(showFloat(-2.5f, argumentPrecedence), "(-2.5)");
    EXPECT_EQ(showFloat(-0.0f, argumentPrecedence), "(-0.0)");
    EXPECT_EQ(showFloat(2.5f, argumentPrecedence), "2.5");
    EXPECT_EQ(showInt(-1, argumentPrecedence), "(-1)");
    EXPECT_EQ(showInt(-1), "-1");
    EXPECT_EQ(showInt(5, argumentPrecedence), "5");
}

TEST(TextForm, StringsAreQuotedWithTheirEscapes) {
    struct Row {
        char const* text;
        char const* shown;
    };
    // "\&" separates an escape from a following character that would otherwise extend it. \SO
    // followed by H would read as \SOH, and \233 followed by 1 would read as \2331. Multi-byte
    // UTF-8 prints as its code point in decimal (é is 233), and an invalid byte prints as its byte
    // value.
    std::vector<Row> const rows{
        {"openFile", R"("openFile")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"a\\b", R"("a\\b")"},
        {"line\nnext\ttab\r\a\b\f\v", R"("line\nnext\ttab\r\a\b\f\v")"},
        {"\x1b[0m\x7f", R"("\ESC[0m\DEL")"},
        {"\x0eH", R"("\SO\&H")"},
        {"\x0eI", R"("\SOI")"},
        {"caf\xc3\xa9", R"("caf\233")"},
        {"\xc3\xa9"
         "1",
         R"("\233\&1")"},
        {"\xe2\x82\xac!", R"("\8364!")"},
        {"bad\xff", R"("bad\255")"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.shown);
        EXPECT_EQ(showString(row.text), row.shown);
    }
    // The length argument keeps the embedded NUL, which a C string would end at.
    EXPECT_EQ(showString(std::string("\0x", 2)), R"("\NULx")");
}

TEST(TextForm, ListsJoinWithoutBlanks) {
    auto show = [](int i) { return showInt(i, argumentPrecedence); };
    EXPECT_EQ(showList(std::vector<int>{}, show), "[]");
    // Elements are joined with commas and no spaces, and each element is shown at argument
    // precedence.
    EXPECT_EQ(showList(std::vector<int>{1, -2, 3}, show), "[1,(-2),3]");
}
