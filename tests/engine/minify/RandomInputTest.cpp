// Random texts drawn from the characters that steer each scanner: no input
// may crash a minifier, hang it, or make it fail other than as documented
// (EUnknownChar for CSS, tessaly::Exception for VBScript, never for
// JavaScript). Texts that end inside a string, comment, regular expression or
// template are among them.
#include "engine/markup/Exceptions.h"
#include "engine/minify/CssMinifier.h"
#include "engine/minify/JsMinifier.h"
#include "engine/minify/VbsMinifier.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tessaly {
namespace {

// All characters of a literal, NUL bytes included.
template <std::size_t N> std::string Chars(const char (&Literal)[N]) {
    return std::string(Literal, N - 1);
}

std::string RandomText(std::mt19937& Rng, const std::string& Alphabet, int MaxLength) {
    std::string text;
    const int length = static_cast<int>(Rng() % static_cast<unsigned>(MaxLength));
    for (int i = 0; i < length; ++i)
        text += Alphabet[Rng() % Alphabet.size()];
    return text;
}

TEST(RandomInput, CssFailsOnlyWithUnknownChar) {
    const std::string alphabet = Chars("{}();:,.#@!*+-/\\'\"`%>~[]=| \t\r\nau0\x01\xA0\xE9\0");
    std::mt19937 rng(2024);
    for (int round = 0; round < 4000; ++round) {
        const std::string text = RandomText(rng, alphabet, 40);
        TCSSC css;
        css.SetRemoveComments(round % 2 == 0);
        css.SetBreakStyle(static_cast<std::uint8_t>(round % 3));
        try {
            css.SetSource(text);
        } catch (const EUnknownChar&) {
            continue;
        }
        std::string out;
        css.GetOutput(out);
        ASSERT_LE(out.size(), text.size() + text.size() * 2 + 2) << text;
    }
}

TEST(RandomInput, JsNeverFails) {
    const std::string alphabet =
        Chars("{}()[];:,.?!=<>+-*/%&|^~`$#@\\'\" \t\r\nrx0e\x01\xC3\x7F\0");
    std::mt19937 rng(7);
    TJSC shared;
    shared.SetVariableRenaming(true);
    for (int round = 0; round < 4000; ++round) {
        std::string text = RandomText(rng, alphabet, 40);
        if (round % 5 == 0)
            text = "var " + text;
        TJSC js;
        js.SetRemoveComments(round % 2 == 0);
        js.SetVariableRenaming(round % 3 == 0);
        std::string out;
        ASSERT_NO_THROW({
            js.SetSource(text);
            js.GetOutput(out);
            shared.SetSource(text);
            shared.GetOutput(out);
        }) << text;
    }
}

TEST(RandomInput, VbsFailsOnlyWithItsException) {
    const std::string alphabet = Chars("\"'&_.#:()+-= \t\r\nHor0\x01!@\xE9\0");
    std::mt19937 rng(99);
    for (int round = 0; round < 4000; ++round) {
        const std::string text = RandomText(rng, alphabet, 40);
        TVBSC vbs;
        vbs.SetRemoveComments(round % 2 == 0);
        try {
            vbs.SetSource(text);
        } catch (const Exception&) {
            continue;
        }
        std::string out;
        vbs.GetOutput(out);
        ASSERT_LE(out.size(), text.size() * 2) << text;
    }
}

TEST(RandomInput, UnclosedConstructsRunToTheEnd) {
    const char* js[] = {"x = 'abc", "x = \"a\\", "x = /re", "x = `a ${ b", "x = `a",
                        "x = /[/",  "a\\",       "x = 1e",  "x = 0x"};
    for (const char* text : js) {
        TJSC m;
        m.SetSource(text);
        std::string out;
        m.GetOutput(out);
        EXPECT_FALSE(out.empty()) << text;
    }
    const char* css[] = {"a{content:'abc", "a{b:url(x", "a{b:c\\", ".a\\31"};
    for (const char* text : css) {
        TCSSC m;
        m.SetSource(text);
        std::string out;
        m.GetOutput(out);
        EXPECT_FALSE(out.empty()) << text;
    }
}

TEST(RandomInput, LargeInputIsLinear) {
    // A long run of one construct must not make a pass walk back over it.
    std::string text;
    for (int i = 0; i < 200000; ++i)
        text += "a\n\n /**/ +b;\n";
    TJSC js;
    js.SetSource(text);
    std::string out;
    js.GetOutput(out);
    EXPECT_EQ(out.substr(0, 8), "a+b;a+b;");
    TCSSC css;
    css.SetSource(std::string(1000000, ' ') + "a{}");
    css.GetOutput(out);
    EXPECT_EQ(out, " a{}") << "one space stays before the first word";
}

} // namespace
} // namespace tessaly
