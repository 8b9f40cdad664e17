/*
 * Tests the helpers for attribute values: unquoting, whether a value needs quotes or has white
 * space, finding a character, taking the first word and parsing integers. It also tests
 * TBaseParser's attribute lookups, which read the tag that CurrentNode sits on or belongs to.
 */
#include "engine/markup/AttributeValues.h"
#include "engine/markup/BaseParser.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

TEST(AttributeValues, Helpers) {
    EXPECT_EQ(Unquote("'a b'"), "a b");
    // A value whose quote is never closed unquotes to nothing, and any text after a closing quote
    // is dropped.
    EXPECT_EQ(Unquote("\"never closed"), "");
    EXPECT_EQ(Unquote("plain"), "plain");
    EXPECT_EQ(Unquote("\"a\"tail"), "a");
    EXPECT_EQ(Unquote(""), "");

    struct QuoteCase {
        const char* Value;
        bool Needs, White;
    };
    // Quotes are needed only when the quoted text holds white space, a "/" or the non-ASCII byte
    // of the last case. Letters, digits, "-", ".", ":" and "_" need none, and in these cases an
    // unquoted value never needs them.
    const QuoteCase quoteCases[] = {
        {"\"a-b.c\"", false, false},    {"\"a b\"", true, true},   {"\"a/b\"", true, false},
        {"'main-2.gif'", false, false}, {"a/b", false, false},     {"", false, false},
        {"\"\"", false, false},         {"'x:y_z'", false, false}, {"'a\tb'", true, true},
        {"\"\xE9\"", true, false},
    };
    for (const QuoteCase& c : quoteCases) {
        EXPECT_EQ(NeedsQuotes(c.Value), c.Needs) << c.Value;
        EXPECT_EQ(HasWhiteSpace(c.Value), c.White) << c.Value;
    }

    // Positions count from 1, and the search starts at the given position. With "abcb", starting
    // at 1 finds 2 and starting at 3 finds 4. Starting at 5, past the length, gives -1.
    EXPECT_EQ(FindChar('b', "abcb", 1), 2);
    EXPECT_EQ(FindChar('b', "abcb", 3), 4);
    EXPECT_EQ(FindChar('z', "abcb", 1), -1);
    EXPECT_EQ(FindChar('b', "abcb", 5), -1);

    EXPECT_EQ(FirstWord("span class=a"), "span");
    EXPECT_EQ(FirstWord("strong"), "strong");
    EXPECT_EQ(FirstWord(""), "");
    // A tab ends the first word just as a space does.
    EXPECT_EQ(FirstWord("a\tb"), "a");
}

TEST(AttributeLookup, FindsOnlyTheTagUnderTheCursor) {
    TBaseParser p;
    p.ParseText("<a x='1' y=\"&lt;2&gt;\" Flag=TRUE n=$1F m=-12 bad=1x>text<b x=9>");
    TNode* a = p.FirstNode;
    // Parsing puts the attribute nodes after their tag, so two steps from a reach the attribute y.
    TNode* y = a->Next->Next;

    p.CurrentNode = y;
    // On an attribute node, lookups still answer for its tag's attributes.
    EXPECT_TRUE(p.HasAttribute("x", true));
    EXPECT_EQ(p.GetAttribute("x", "d", true), "1");
    // The value comes back with its entities decoded.
    EXPECT_EQ(p.GetAttribute("y", "d", true), "<2>");
    EXPECT_EQ(p.GetAttribute("missing", "d", true), "d");

    p.CurrentNode = a;
    // With the last argument true, the name must match case exactly. The source spells it "Flag",
    // so only the case-free lookup finds it.
    EXPECT_FALSE(p.HasAttribute("flag", true));
    EXPECT_TRUE(p.HasAttribute("flag", false));
    EXPECT_TRUE(p.GetAttributeBool("flag", false, false));
    EXPECT_FALSE(p.GetAttributeBool("missing", false, false));
    EXPECT_TRUE(p.GetAttributeBool("missing", true, false));
    // The value "1" counts as true.
    EXPECT_TRUE(p.GetAttributeBool("x", false, true));
    // "$1F" is read as hexadecimal, giving 31.
    EXPECT_EQ(p.GetAttributeInt("n", 0, true), 31);
    EXPECT_EQ(p.GetAttributeInt("m", 0, true), -12);
    // A value that does not parse, such as "1x", gives the default for both Int and Bool.
    EXPECT_EQ(p.GetAttributeInt("bad", 7, true), 7);
    EXPECT_TRUE(p.GetAttributeBool("bad", true, true));

    // A text node has no attributes, whatever the default.
    p.CurrentNode = a;
    // Steps past a's attribute nodes to the text node "text".
    while (p.CurrentNode->NodeType() != ntText)
        p.CurrentNode = p.CurrentNode->Next;
    EXPECT_FALSE(p.HasAttribute("x", true));
    EXPECT_EQ(p.GetAttribute("x", "d", true), "");
}

TEST(AttributeLookup, NumberAndBooleanSpellings) {
    struct Case {
        const char* Text;
        bool Ok;
        std::int32_t Value;
    };
    // Accepted forms are decimal with an optional sign and hex with "$" or "0x". A hex value wraps
    // to 32 bits, so "$FFFFFFFF" gives -1, but a decimal value past the 32-bit range fails.
    // Leading spaces, fractions and words are refused.
    const Case cases[] = {
        {"0", true, 0},
        {"42", true, 42},
        {"+5", true, 5},
        {"-7", true, -7},
        {"$FF", true, 255},
        {"0x10", true, 16},
        {"$FFFFFFFF", true, -1},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},
        {"", false, 0},
        {"$", false, 0},
        {"1.5", false, 0},
        {" 1", false, 0},
        {"true", false, 0},
    };
    for (const Case& c : cases) {
        std::int32_t v = 0;
        EXPECT_EQ(TryParseInt(c.Text, v), c.Ok) << c.Text;
        // The value is checked only when parsing succeeds.
        if (c.Ok) {
            EXPECT_EQ(v, c.Value) << c.Text;
        }
    }
}

} // namespace
} // namespace tessaly
