/*
 * Checks the text helpers used by the markup engine. These are the positional and whole-string
 * comparisons with and without ASCII case folding, the whitespace and upper-case tables, the
 * hashed list of keyed values, and the growable string writer.
 */
#include "engine/markup/HashedList.h"
#include "engine/markup/StringWriter.h"
#include "engine/markup/TextCompare.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

TEST(TextCompare, PositionalComparisons) {
    // The arguments are the two texts, a 1-based start in each and a length. "<SCRIPT>" from 2
    // matches "script" for 6 characters but not for 7, where only one side has run out.
    EXPECT_TRUE(SameTextLI("<SCRIPT>", "script", 2, 1, 6));
    EXPECT_FALSE(SameTextLI("<SCRIPT>", "script", 2, 1, 7));
    // Running past both ends counts as equal, so a length of 5 on two 2-character texts still
    // matches.
    EXPECT_TRUE(SameTextLI("ab", "AB", 1, 1, 5));
    EXPECT_FALSE(SameTextLI("abc", "ab", 1, 1, 3));
    EXPECT_TRUE(SameTextLI("abc", "xyz", 1, 1, 0));
    EXPECT_FALSE(SameStrLI("ab", "AB", 1, 1, 2));
    EXPECT_TRUE(SameStrLI("xab", "ab", 2, 1, 2));
    EXPECT_TRUE(SameTextLI("a", "a", 5, 9, 3)); // both past their ends: zero characters
    EXPECT_FALSE(SameTextLI("\xE9", "\xC9", 1, 1, 1)); // only a to z fold

    EXPECT_LT(CompareTextLI("abc", "ABD", 1, 1, 3), 0);
    EXPECT_EQ(CompareTextLI("abc", "ABC", 1, 1, 3), 0);
    // The Str forms keep case and return -1, 0 or 1, and a text that ends first is the smaller.
    EXPECT_EQ(CompareStrLI("ab", "abc", 1, 1, 10), -1);
    EXPECT_EQ(CompareStrLI("abc", "abc", 1, 1, 10), 0);
    EXPECT_EQ(CompareStrLI("abd", "abc", 1, 1, 10), 1);
    EXPECT_EQ(CompareStrLI("abcdef", "abcxyz", 1, 1, 3), 0);
    EXPECT_GT(CompareStrLI("a", "A", 1, 1, 1), 0);

    EXPECT_LT(CompareText("a", "B"), 0);
    // By byte, "a" (0x61) is above "B" (0x42), while the Text form folds case and puts it below.
    EXPECT_GT(CompareStr("a", "B"), 0);
    EXPECT_EQ(CompareText("Tag", "tAG"), 0);
    EXPECT_LT(CompareText("ab", "abc"), 0);
    EXPECT_TRUE(SameText("Script", "SCRIPT"));
    EXPECT_FALSE(SameText("Script", "SCRIPTS"));
}

// The table holds exactly TAB, LF, CR and space: every byte checked, the
// negative chars too.
TEST(TextCompare, WhiteSpaceIsTheFourCharacters) {
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        EXPECT_EQ(IsWhiteSpace(c), c == ' ' || c == '\t' || c == '\n' || c == '\r') << b;
    }
}

// The table folds exactly the letters a to z: every byte checked.
TEST(TextCompare, UpCaseFoldsOnlyAToZ) {
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        EXPECT_EQ(UpCaseAscii(c), c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c) << b;
    }
}

TEST(HashedList, AddFindShadowAndClear) {
    // Add keeps every entry; the latest under a key shadows earlier ones, and keys are
    // case-sensitive.
    THashedList list(300);
    EXPECT_EQ(list.ValueOf("k"), "");
    EXPECT_EQ(*list.Find("k"), nullptr);
    list.Add("k", "first");
    list.Add("k", "second");
    list.Add("K", "other");
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.ValueOf("k"), "second");
    EXPECT_EQ(list.ValueOf("K"), "other");
    ASSERT_NE(*list.Find("k"), nullptr);
    EXPECT_EQ((*list.Find("k"))->value, "second");
    // Unlinking at the found link uncovers the shadowed item.
    THashItem** link = list.Find("k");
    THashItem* gone = *link;
    *link = gone->next;
    delete gone;
    EXPECT_EQ(list.ValueOf("k"), "first");
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.ValueOf("K"), "");
}

TEST(HashedList, HashRotatesAndXors) {
    THashedList list(1);
    EXPECT_EQ(list.Hash(""), 0u);
    EXPECT_EQ(list.Hash("a"), 0x61u);
    // Each byte rotates the hash left by two bits and then XORs in, so "ab" gives (0x61 << 2) ^
    // 0x62 = 0x1E6.
    EXPECT_EQ(list.Hash("ab"), (0x61u << 2) ^ 0x62u);
    // Bits rotated out at the top come back at the bottom.
    std::string longKey(20, '\xFF');
    std::uint32_t h = 0;
    // Bytes are read as unsigned char, so 0xFF is not sign-extended.
    for (unsigned char b : longKey)
        h = ((h << 2) | (h >> 30)) ^ b;
    EXPECT_EQ(list.Hash(longKey), h);
}

TEST(StringWriter, GrowthWritesAndSeek) {
    TStringWriter w;
    w.WriteString("0123456789");
    // The buffer starts at 8192 bytes.
    EXPECT_EQ(w.Size(), 8192);
    EXPECT_EQ(w.Position, 10);
    EXPECT_EQ(w.Text(), "0123456789");

    TStringWriter big;
    big.WriteString(std::string(10000, 'x'));
    // 10000 bytes take the buffer to 16384.
    EXPECT_EQ(big.Size(), 16384);

    TStringWriter s;
    // Seek origins are 0 for the start, 1 for the current position and 2 for the end. Results are
    // clamped between 0 and the buffer size.
    EXPECT_EQ(s.Seek(-1, 1), 0);
    s.WriteString("abc");
    EXPECT_EQ(s.Seek(1, 0), 1);
    s.WriteString("Z");
    // Text stops at Position, so the older bytes after it are left out.
    EXPECT_EQ(s.Text(), "aZ");
    EXPECT_EQ(s.Seek(10, 2), 8192 - 10);
    EXPECT_EQ(s.Seek(100000, 0), 8192);

    // A text handed out never changes with later writes.
    TStringWriter t;
    t.WriteString("keep");
    const std::string copy = t.Text();
    t.Position = 0;
    t.WriteString("XXXX");
    EXPECT_EQ(copy, "keep");

    // A step of 1 reads back as 4.
    t.SetGrowthStep(1);
    EXPECT_EQ(t.GrowthStep(), 4);
    t.SetSize(2);
    EXPECT_EQ(t.Size(), 2);
    EXPECT_EQ(t.Position, 4); // setting the size leaves Position alone
}

TEST(StringWriter, PositionSetPastTheBufferNeverWritesOutside) {
    TStringWriter w;
    w.Position = 100000;
    w.WriteString("x");
    // Writing past the buffer grows it to reach Position before the byte is stored.
    EXPECT_EQ(w.Position, 100001);
    EXPECT_GE(w.Size(), 100001);
    EXPECT_EQ(w.DataString[100000], 'x');
}

} // namespace
} // namespace tessaly
