#include "engine/markup/NodeText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tessaly {
namespace {

// Every check compares the text with a std::string that took the same edits,
// on both sides of the 15 characters kept inside the object.
void ExpectSame(const TNodeText& Text, const std::string& Expected) {
    EXPECT_EQ(Text.view(), Expected);
    EXPECT_EQ(Text.size(), Expected.size());
    EXPECT_EQ(Text.c_str()[Text.size()], '\0') << "no NUL after \"" << Expected << "\"";
}

TEST(NodeText, AssignAndAppendAcrossTheInlineLimit) {
    const std::string lengths[] = {"",
                                   "a",
                                   std::string(14, 'b'),
                                   std::string(15, 'c'),
                                   std::string(16, 'd'),
                                   std::string(40, 'e')};
    for (const std::string& first : lengths) {
        for (const std::string& second : lengths) {
            TNodeText text(first);
            std::string expected = first;
            ExpectSame(text, expected);
            text += second;
            expected += second;
            ExpectSame(text, expected);
            text = second;
            ExpectSame(text, second);
        }
    }
}

TEST(NodeText, ShrinkingAndRefillingAHeapText) {
    TNodeText text(std::string(30, 'x'));
    text.resize(3);
    ExpectSame(text, "xxx");
    text.resize(20, '-');
    ExpectSame(text, "xxx" + std::string(17, '-'));
    text.clear();
    ExpectSame(text, "");
    text = "short";
    ExpectSame(text, "short");
}

// A text assigned or appended from its own bytes (a quoted value losing its
// quotes, a name doubled) must read them before it overwrites or frees them.
TEST(NodeText, OwnBytesAsTheSource) {
    for (const std::string& start :
         {std::string("\"quoted\""), "\"" + std::string(30, 'q') + "\""}) {
        TNodeText text(start);
        text.assign(text.view().substr(1, text.size() - 2));
        ExpectSame(text, start.substr(1, start.size() - 2));
    }
    for (const std::string& start :
         {std::string("abc"), std::string(12, 'm'), std::string(20, 'n')}) {
        TNodeText text(start);
        text.append(text.view());
        ExpectSame(text, start + start);
    }
}

TEST(NodeText, RepeatedAppendsGrowTheStorageGeometrically) {
    TNodeText text;
    std::string expected;
    const char* before = nullptr;
    int moves = 0;
    for (int i = 0; i < 100000; ++i) {
        text += static_cast<char>('a' + i % 26);
        expected += static_cast<char>('a' + i % 26);
        if (text.data() != before)
            ++moves;
        before = text.data();
    }
    ExpectSame(text, expected);
    // Growing by half each time takes about 25 moves to reach 100,000.
    EXPECT_LT(moves, 40);
}

TEST(NodeText, CopiesAndMovesKeepTheirOwnBytes) {
    for (const std::string& start : {std::string("li"), std::string(25, 'z')}) {
        TNodeText original(start);
        TNodeText copy(original);
        copy += "!";
        ExpectSame(original, start);
        ExpectSame(copy, start + "!");
        TNodeText moved(std::move(copy));
        ExpectSame(moved, start + "!");
        original = std::move(moved);
        ExpectSame(original, start + "!");
        const TNodeText& same = original;
        original = same;
        ExpectSame(original, start + "!");
    }
}

} // namespace
} // namespace tessaly
