/*
 * Checks the VBScript minifier TVBSC by feeding source text and comparing its output exactly.
 * MinifyVbs sets the comment option, then calls SetSource and then GetOutput. SetSource is the
 * call that raises on bad input, as UnknownCharacters shows, so the option has to be set before
 * it. The parameterised groups cover line breaks, white space, strings and comments. The plain
 * tests cover kept comments and the error message for characters outside strings and comments.
 */
#include "engine/minify/VbsMinifier.h"
#include "engine/markup/Exceptions.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaly {
namespace {

// RemoveComments defaults to true, so every table row expects comments to be dropped; only
// KeptComments passes false.
std::string MinifyVbs(const std::string& Source, bool RemoveComments = true) {
    TVBSC vbs;
    vbs.SetRemoveComments(RemoveComments);
    vbs.SetSource(Source);
    std::string out;
    vbs.GetOutput(out);
    return out;
}

// Plain C strings cannot hold an embedded NUL, so the NUL case is written with std::string in
// UnknownCharacters instead.
struct VbsCase {
    const char* Input;
    const char* Output;
};

class VbsTable : public ::testing::TestWithParam<VbsCase> {};

TEST_P(VbsTable, Minifies) {
    EXPECT_EQ(MinifyVbs(GetParam().Input), GetParam().Output);
}

// Bare "\n" and bare "\r" both come out as "\r\n", and blank and leading empty lines vanish. A
// final line break appears only where the input ended with one. String literals, including doubled
// quotes and an unclosed string running to the end, are copied byte for byte.
INSTANTIATE_TEST_SUITE_P(
    Passes, VbsTable,
    ::testing::Values(VbsCase{"", ""},
                      VbsCase{"Dim a , b\r\n\r\n\r\nx = a + b   ' sum\r\n", "Dim a,b\r\nx=a+b\r\n"},
                      VbsCase{"\r\n\r\n  If a <> b Then\r\n", "If a<>b Then\r\n"},
                      VbsCase{"a = 1\nb = 2\n", "a=1\r\nb=2\r\n"},
                      VbsCase{"a = 1\rb = 2", "a=1\r\nb=2"},
                      VbsCase{"x  =  \"a  '  b\"  &  y", "x=\"a  '  b\"&y"},
                      VbsCase{"s = \"say \"\"hi\"\"\"", "s=\"say \"\"hi\"\"\""},
                      VbsCase{"MsgBox  \"unclosed  ", "MsgBox \"unclosed  "},
                      VbsCase{"x = 1.5 : y = 2", "x=1.5:y=2"}));

// White space VBScript reads stays.
INSTANTIATE_TEST_SUITE_P(
    KeptWhiteSpace, VbsTable,
    ::testing::Values(VbsCase{"a = b & Hex(c)", "a=b& Hex(c)"},
                      VbsCase{"a = b & oct(c)", "a=b& oct(c)"}, VbsCase{"a = b & 12", "a=b& 12"},
                      VbsCase{"a = b & c", "a=b&c"}, VbsCase{"a = &H1F + &O17", "a=&H1F+&O17"},
                      VbsCase{"x = a + _\r\n    b", "x=a+ _\r\nb"},
                      VbsCase{"x = a _\r\n  + b", "x=a _\r\n+b"},
                      VbsCase{"With o\r\n  Call f( .Name, x .y)\r\nEnd With",
                              "With o\r\nCall f(.Name,x .y)\r\nEnd With"},
                      VbsCase{"d = # 1/1/2000 #", "d=# 1/1/2000 #"},
                      VbsCase{"d = #January 1, 2000# + 1", "d=#January 1, 2000#+1"}));

// Rem is matched without regard to case and only as a whole word: "Remove" and an operand named
// rem stay. A line holding only a comment disappears with its line break. A Rem after a statement
// leaves the colon and the line break behind. Characters such as "!" and "@" inside it raise
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Comments, VbsTable,
    ::testing::Values(VbsCase{"Rem a comment, with a ! and @\r\nx = 1", "x=1"},
                      VbsCase{"x = 1 : REM note!\r\ny = 2", "x=1:\r\ny=2"},
                      VbsCase{"If a Then Rem yes!\r\nElse Rem no!\r\n", "If a Then\r\nElse\r\n"},
                      VbsCase{"Remove = 1\r\nrem\r\nx = rem + 1", "Remove=1\r\nx=rem+1"},
                      VbsCase{"' only a comment", ""}));

// With comments kept, the spaces before an apostrophe comment shrink to one, while a Rem line is
// copied with its inner double spaces.
TEST(Vbs, KeptComments) {
    EXPECT_EQ(MinifyVbs("x = a + b   ' sum\r\ny = 1", false), "x=a+b ' sum\r\ny=1");
    EXPECT_EQ(MinifyVbs("Rem  keep  this\r\n", false), "Rem  keep  this\r\n");
}

TEST(Vbs, UnknownCharacters) {
    struct Case {
        std::string Input;
        std::string Message;
    };
    // The message gives the byte, two spaces, its code in parentheses and a zero-based offset. In
    // "x = a!b" the "!" is at index 5. A byte above 127 is reported on its own, not as part of a
    // sequence.
    const Case cases[] = {
        {"x = a!b", "Unknown char !  (33) at 5"},
        {"x = @", "Unknown char @  (64) at 4"},
        {"x = `", "Unknown char `  (96) at 4"},
        {"x = \xC3\xA9", "Unknown char \xC3  (195) at 4"},
    };
    // Each case uses a fresh TVBSC. Reaching ADD_FAILURE means SetSource returned without raising.
    for (const Case& c : cases) {
        TVBSC vbs;
        try {
            vbs.SetSource(c.Input);
            ADD_FAILURE() << "no exception for " << c.Input;
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.Message);
        }
    }
    // The length 2 passes the NUL byte itself, so it is scanned and raises rather than ending the
    // input.
    EXPECT_THROW(MinifyVbs(std::string("x\0", 2)), Exception) << "a NUL byte does not end the text";
    // When no line break follows, the single space before the removed comment stays in the output.
    EXPECT_EQ(MinifyVbs("x = \"a!b@c`\xC3\xA9\" ' ! @"), "x=\"a!b@c`\xC3\xA9\" ")
        << "strings and comments take anything";
}

} // namespace
} // namespace tessaly
