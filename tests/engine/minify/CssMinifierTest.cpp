/*
 * Checks the CSS minifier TCSSC through its setters and GetOutput, mostly with table rows that
 * give one input and compare the whole output. The helper builds a fresh minifier for each call
 * and sets the break style and comment removal before SetSource, then reads the result. The tests
 * below show that SetSource is where an unknown character throws EUnknownChar. The tables group
 * the white space that must survive, the spaces after symbols, and the text that is copied
 * unchanged; separate tests cover break styles, kept comments, repeated output and the error
 * message.
 */
#include "engine/minify/CssMinifier.h"
#include "engine/markup/Exceptions.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaly {
namespace {

// Break style 0 is the default, and its expected outputs put "\r\n" between rules, so
// "a{x:1}b{y:2}" becomes "a{x:1}\r\nb{y:2}". RemoveComments defaults to true, so every table row
// sees its comments dropped.
std::string MinifyCss(const std::string& Source, std::uint8_t BreakStyle = 0,
                      bool RemoveComments = true) {
    TCSSC css;
    // The options go in before SetSource, the order that every test in this file keeps.
    css.SetBreakStyle(BreakStyle);
    css.SetRemoveComments(RemoveComments);
    css.SetSource(Source);
    std::string out;
    css.GetOutput(out);
    return out;
}

// One table row: the source, and the exact text expected from the default settings.
struct CssCase {
    const char* Input;
    const char* Output;
};

class CssTable : public ::testing::TestWithParam<CssCase> {};

// Every instantiation below shares this one check, so each row runs with break style 0 and with
// comments removed.
TEST_P(CssTable, Minifies) {
    EXPECT_EQ(MinifyCss(GetParam().Input), GetParam().Output);
}

// Spaces around braces, colons and semicolons go, and a run of comments between words becomes one
// space. A rule written straight after "}" starts a new line. Only the last semicolon before "}"
// is dropped, so "a{b:c;;}" keeps one semicolon. A space after the input's final "}" is not kept.
INSTANTIATE_TEST_SUITE_P(
    Passes, CssTable,
    ::testing::Values(CssCase{"", ""}, CssCase{"p{margin:0 auto;}", "p{margin:0 auto}"},
                      CssCase{"a { color : red ; }", "a{color:red}"}, CssCase{"a > b", "a> b"},
                      CssCase{"a  /* one */  /* two */  b", "a b"},
                      CssCase{"a {\r\n  color: red;\r\n\r\n  margin: 0;\r\n}\r\n",
                              "a{color:red;margin:0}"},
                      CssCase{"a{x:1}b{y:2}", "a{x:1}\r\nb{y:2}"},
                      CssCase{"div{display:-webkit-box;width:-5px;height:50%}",
                              "div{display:-webkit-box;width:-5px;height:50%}"},
                      CssCase{"#fff .cls{}", "#fff .cls{}"}, CssCase{"a{b:c;;}", "a{b:c;}"},
                      CssCase{"a{b:c} ", "a{b:c}"}));

// White space that CSS reads stays; every case here breaks the style sheet
// when it is taken out.
INSTANTIATE_TEST_SUITE_P(
    KeptWhiteSpace, CssTable,
    ::testing::Values(CssCase{"@media screen and (max-width:100px){a{b:c}}",
                              "@media screen and (max-width:100px){a{b:c}\r\n}"},
                      CssCase{"@media (min-width:1px) and (max-width:2px){}",
                              "@media (min-width:1px) and (max-width:2px){}"},
                      CssCase{"@supports not (display:grid){}", "@supports not (display:grid){}"},
                      CssCase{"a{width:calc(100% - 10px)}", "a{width:calc(100% - 10px)}"},
                      CssCase{"a{width:calc( 1px + 2px*3 )}", "a{width:calc(1px + 2px*3)}"},
                      CssCase{"a{width:calc(1px +\n 2px)}", "a{width:calc(1px + 2px)}"},
                      CssCase{"a{b:calc(1% - (2px + 3px)) calc((1%) + (2px))}",
                              "a{b:calc(1% - (2px + 3px)) calc((1%) + (2px))}"},
                      CssCase{"div :first-child{}", "div :first-child{}"},
                      CssCase{"div *{}", "div *{}"}, CssCase{"div [x]{}", "div [x]{}"},
                      CssCase{"div > :hover{}", "div> :hover{}"},
                      CssCase{"a:not(.b :hover){}", "a:not(.b :hover){}"},
                      CssCase{"@page :first{margin:0}", "@page :first{margin:0}"},
                      CssCase{"a{margin:0 -webkit-calc(1px)}", "a{margin:0 -webkit-calc(1px)}"},
                      CssCase{"a{margin:0 +.5em}", "a{margin:0 +.5em}"},
                      CssCase{"a{b:50 %}", "a{b:50 %}"}, CssCase{"a{--x: a - b}", "a{--x:a - b}"},
                      CssCase{"a/**/b{}", "a/**/b{}"}, CssCase{"a{b:c/**/(d)}", "a{b:c/**/(d)}"},
                      CssCase{":root{--empty: ;--x: }", ":root{--empty: ;--x: }"},
                      CssCase{"a{b:var( --x)}", "a{b:var(--x)}"},
                      CssCase{"a:not(.b ).c{}", "a:not(.b).c{}"}, CssCase{"a[x ].c{}", "a[x].c{}"},
                      CssCase{"[a ~=b]{}", "[a~=b]{}"}, CssCase{"a >b{}", "a> b{}"},
                      CssCase{"@scope (.a :hover) to (.b [x]){}",
                              "@scope (.a :hover) to (.b [x]){}"},
                      CssCase{"@supports selector(a *) or selector(b :c){}",
                              "@supports selector(a *) or selector(b :c){}"}));

// Outside selectors the space after a symbol goes back only where the symbol
// would join with the token after it.
INSTANTIATE_TEST_SUITE_P(
    SpacesAfterSymbols, CssTable,
    ::testing::Values(
        CssCase{"a{b:calc(-1 * (var(--x)) - 1px)}", "a{b:calc(-1*(var(--x)) - 1px)}"},
        CssCase{"a{b:expression( (-20 + (x ? y : z)))}", "a{b:expression((-20 + (x?y:z)))}"},
        CssCase{"a{font:1px / 2 x;b:c - d;e:f / *g}", "a{font:1px/2 x;b:c - d;e:f/ *g}"},
        CssCase{"a{b:rgb(0 0 0) solid;c:[d] e}", "a{b:rgb(0 0 0) solid;c:[d] e}"},
        CssCase{"a{b:c < !d;e:f | =g}", "a{b:c< !d;e:f| =g}"}, CssCase{"a > b", "a> b"}));

// Text inside quotes, url(), backslash escapes and non-ASCII bytes passes through unchanged. In
// "'\\\\'}" the doubled backslash escapes itself, so the quote closes the string and the "}" ends
// the rule, which puts a line break before "b". The space before "!important" and the one after a
// comma in the unicode-range list are still removed.
INSTANTIATE_TEST_SUITE_P(
    CopiedAsTheyStand, CssTable,
    ::testing::Values(CssCase{"a{content:'\\'} b';x:y}", "a{content:'\\'} b';x:y}"},
                      CssCase{"a{content:'\\\\'} b{x : y}", "a{content:'\\\\'}\r\nb{x:y}"},
                      CssCase{"a{content:\" ; } \"}", "a{content:\" ; } \"}"},
                      CssCase{"a{b:url( x/*y*/z.png )}", "a{b:url( x/*y*/z.png )}"},
                      CssCase{"a{b:url(data:image/png;base64,AB+/CD==)}",
                              "a{b:url(data:image/png;base64,AB+/CD==)}"},
                      CssCase{"a{b:url('x y.png')}", "a{b:url('x y.png')}"},
                      CssCase{".a\\:b .c{}", ".a\\:b .c{}"},
                      CssCase{".\\31 0 .a{}", ".\\31 0 .a{}"}, CssCase{".a\\ b{}", ".a\\ b{}"},
                      CssCase{"[data-x=\"a b\"] p{}", "[data-x=\"a b\"] p{}"},
                      CssCase{"@font-face{unicode-range:U+0025-00FF, u+4??}",
                              "@font-face{unicode-range:U+0025-00FF,u+4??}"},
                      CssCase{"a{width:1.5e3px}", "a{width:1.5e3px}"},
                      CssCase{"a{color:red !important}", "a{color:red!important}"},
                      CssCase{".caf\xC3\xA9 , .\xE2\x9C\x93{content:'\xE2\x80\x94'}",
                              ".caf\xC3\xA9,.\xE2\x9C\x93{content:'\xE2\x80\x94'}"},
                      CssCase{"a{x:\xA0y}", "a{x:\xA0y}"}));

// Style 1 separates rules with "\n". Style 2 separates them with nothing, and drops even the line
// breaks the input had. A value outside these, such as 7, is stored as given and behaves like
// style 0.
TEST(Css, BreakStyles) {
    EXPECT_EQ(MinifyCss("a{x:1}b{y:2}", 1), "a{x:1}\nb{y:2}");
    EXPECT_EQ(MinifyCss("a{x:1}\nb{y:2}\n@media print{c{z:3}}", 2),
              "a{x:1}b{y:2}@media print{c{z:3}}");
    TCSSC css;
    css.SetBreakStyle(7);
    EXPECT_EQ(css.BreakStyle(), 7);
    css.SetSource("a{x:1}b{y:2}");
    std::string out;
    css.GetOutput(out);
    EXPECT_EQ(out, "a{x:1}\r\nb{y:2}") << "other styles keep the line-break string";
}

TEST(Css, KeptComments) {
    EXPECT_EQ(MinifyCss("a  /* c */  b", 0, false), "a /* c */ b");
    EXPECT_EQ(MinifyCss("/* c */", 0, false), "/* c */");
    EXPECT_EQ(MinifyCss("/*/ a */x", 0, false), "/*/ a */x");
    EXPECT_EQ(MinifyCss("a{x:1}/* unclosed", 0, false), "a{x:1}\r\n/* unclosed");
}

// Calling GetOutput a second time on the same source gives the same text, so a caller may read the
// output more than once.
TEST(Css, GetOutputTwiceGivesTheSameText) {
    TCSSC css;
    css.SetSource("a { b : c } d { e : f }");
    std::string first, second;
    css.GetOutput(first);
    css.GetOutput(second);
    EXPECT_EQ(first, "a{b:c}\r\nd{e:f}");
    EXPECT_EQ(second, first);
}

// The message is "Unknown char ", the raw character, two spaces, its code in parentheses, then
// "at" and a zero-based offset. In "a{b:`c`}" the backtick is at index 4.
TEST(Css, UnknownCharacters) {
    struct Case {
        std::string Input;
        std::string Message;
    };
    const Case cases[] = {
        {"a{b:`c`}", "Unknown char `  (96) at 4"},
        {"a{\x01}", std::string("Unknown char \x01  (1) at 2")},
        {"a{\x7F}", std::string("Unknown char \x7F  (127) at 2")},
        {"a{\x0C}", std::string("Unknown char \x0C  (12) at 2")},
    };
    // Each case gets its own minifier, so a throw leaves no state behind for the next case.
    for (const Case& c : cases) {
        TCSSC css;
        try {
            css.SetSource(c.Input);
            ADD_FAILURE() << "no exception for " << c.Input;
        } catch (const EUnknownChar& e) {
            EXPECT_EQ(std::string(e.what()), c.Message);
        }
    }
    // The explicit length of 4 keeps the NUL byte inside the string. It is rejected like the other
    // control characters instead of ending the text.
    EXPECT_THROW(MinifyCss(std::string("a{\0}", 4)), EUnknownChar)
        << "a NUL byte does not end the text";
    // Inside quotes, the characters that throw elsewhere are copied through.
    EXPECT_EQ(MinifyCss("a{content:'`\x01'}"), "a{content:'`\x01'}") << "strings take anything";
}

} // namespace
} // namespace tessaly
