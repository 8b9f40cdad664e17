#include "engine/markup/NodeText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tessaly {
namespace {

void ExpectSame(const TNodeText& Text, const std::string& Expected) {
    EXPECT_EQ(Text.view(), Expected);
    EXPECT_EQ(Text.size(), Expected.size());
}

// Lengths on both sides of the 7 characters kept inside the object.
const std::string lengths[] = {
    "", "a", std::string(6, 'b'), std::string(7, 'c'), std::string(8, 'd'), std::string(40, 'e')};

// Every check compares the text with a std::string that took the same edits.
TEST(NodeText, AssignAndAppendAcrossTheInlineLimit) {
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

// Short texts are packed into the object: every length up to the limit,
// distinct bytes (high ones too), taken from anywhere in a buffer.
TEST(NodeText, ShortTextsKeepEveryByteInPlace) {
    std::string buffer;
    for (int i = 0; i < 24; ++i)
        buffer += static_cast<char>(i * 37 + 1);
    for (std::size_t from = 0; from < 8; ++from)
        for (std::size_t n = 0; n <= TNodeText::inlineCapacity; ++n) {
            const std::string_view part(buffer.data() + from, n);
            EXPECT_EQ(std::string_view(TNodeText(part)), part) << from << " " << n;
            EXPECT_EQ(std::string_view(TNodeText::Borrowed(part)), part) << from << " " << n;
        }
}

TEST(NodeText, ShrinkingAndRefillingAHeapText) {
    TNodeText text(std::string(30, 'x'));
    text.resize(10);
    ExpectSame(text, std::string(10, 'x'));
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
    const std::string page = "<p class=\"" + std::string(30, 'q') + "\">";
    for (const std::string& start :
         {std::string("\"quo\""), std::string("\"quoted\""), "\"" + std::string(30, 'q') + "\""}) {
        for (const bool borrowed : {false, true}) {
            TNodeText text = borrowed ? TNodeText::Borrowed(start) : TNodeText(start);
            text.assign(text.view().substr(1, text.size() - 2));
            ExpectSame(text, start.substr(1, start.size() - 2));
        }
    }
    for (const std::string& start :
         {std::string("abc"), std::string(5, 'm'), std::string(20, 'n')}) {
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

// A view reads the lent text in place until it is changed; every change, a
// copy and MakeOwned give it bytes of its own, so the lent text is never
// written and may go once the views have.
TEST(NodeText, ViewsOfALentText) {
    std::string page = "<a href=\"" + std::string(20, 'h') + "\">";
    const std::string_view value = std::string_view(page).substr(8, 22);
    const std::string expected(value);

    TNodeText view = TNodeText::Borrowed(value);
    EXPECT_TRUE(view.IsBorrowed());
    EXPECT_EQ(view.data(), value.data());
    ExpectSame(view, expected);
    view.resize(10);
    EXPECT_TRUE(view.IsBorrowed()) << "a shorter view is still a view";
    ExpectSame(view, expected.substr(0, 10));

    TNodeText copied = TNodeText::Borrowed(value);
    TNodeText copy(copied);
    EXPECT_FALSE(copy.IsBorrowed());
    TNodeText appended = TNodeText::Borrowed(value);
    appended += "x";
    TNodeText assigned = TNodeText::Borrowed(value);
    assigned = std::string(12, 'y');
    TNodeText owned = TNodeText::Borrowed(value);
    owned.MakeOwned();
    TNodeText shortened = TNodeText::Borrowed(value);
    shortened.resize(3);
    for (const TNodeText* t : {&copy, &appended, &assigned, &owned, &shortened})
        EXPECT_FALSE(t->IsBorrowed());

    page.assign(page.size(), '#');
    ExpectSame(copy, expected);
    ExpectSame(appended, expected + "x");
    ExpectSame(assigned, std::string(12, 'y'));
    ExpectSame(owned, expected);
    ExpectSame(shortened, expected.substr(0, 3));
    ExpectSame(view, std::string(10, '#'));
}

TEST(NodeText, TextsNotWorthAViewAreCopied) {
    const std::string shortText = "div";
    const std::string longText(40000, 'l');
    for (const std::string* lent : {&shortText, &longText}) {
        const TNodeText text = TNodeText::Borrowed(*lent);
        EXPECT_FALSE(text.IsBorrowed());
        ExpectSame(text, *lent);
    }
}

} // namespace
} // namespace tessaly
