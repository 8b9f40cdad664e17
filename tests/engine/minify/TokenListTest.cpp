#include "engine/minify/TokenList.h"
#include "engine/minify/JsMinifier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaly {
namespace {

// The token texts along Next from First, checked against the walk along Prev
// from Last.
std::vector<std::string> Texts(const TTokenList& List) {
    std::vector<std::string> forward;
    for (const TToken* t = List.First(); t != nullptr; t = t->Next)
        forward.emplace_back(t->Text);
    std::vector<std::string> backward;
    for (const TToken* t = List.Last(); t != nullptr; t = t->Prev)
        backward.emplace_back(t->Text);
    EXPECT_EQ(std::vector<std::string>(backward.rbegin(), backward.rend()), forward);
    return forward;
}

void Fill(TTokenList& List, const std::vector<std::string>& Texts, std::size_t Count) {
    for (std::size_t i = 0; i < Count; ++i)
        List.Append(1, Texts[i]);
}

struct RefillCase {
    std::size_t First;
    std::size_t Second;
};

class TokenListRefill : public ::testing::TestWithParam<RefillCase> {};

// Tokens are kept in blocks of records that Clear keeps for the next text:
// a refilled list holds only its new tokens, whether the first filling ended
// before, at or past a block's end.
TEST_P(TokenListRefill, HoldsOnlyTheNewTokens) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < 3000; ++i)
        texts.push_back(std::to_string(i));
    TTokenList list;
    Fill(list, texts, GetParam().First);
    list.Clear();
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.Last(), nullptr);
    Fill(list, texts, GetParam().Second);
    list.InsertAfter(list.Last(), 2, "end");
    std::vector<std::string> expected(texts.begin(),
                                      texts.begin() + static_cast<long>(GetParam().Second));
    expected.push_back("end");
    EXPECT_EQ(Texts(list), expected);
    EXPECT_EQ(list.Last()->Kind, 2);
    EXPECT_EQ(list.Last()->Flags, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TokenListRefill,
                         ::testing::Values(RefillCase{0, 1}, RefillCase{1023, 1024},
                                           RefillCase{1024, 1025}, RefillCase{2500, 10},
                                           RefillCase{10, 2500}, RefillCase{2048, 2048}));

// A minifier given one script after another writes each as a fresh one would.
TEST(JsMinifierReuse, MatchesAFreshOne) {
    std::string longScript;
    for (int i = 0; i < 600; ++i)
        longScript += "var a" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    const std::vector<std::string> scripts = {longScript, "x = 1 ;  y = x / 2;", longScript,
                                              "/re/.test(s)"};
    TJSC reused;
    for (const std::string& script : scripts) {
        TJSC fresh;
        fresh.SetSource(script);
        std::string expected;
        fresh.GetOutput(expected);
        reused.SetSource(script);
        std::string out;
        reused.GetOutput(out);
        EXPECT_EQ(out, expected);
    }
}

} // namespace
} // namespace tessaly
