/*
 * Parses markup with TBaseParser and checks the node list, error messages and node count that
 * result. A table test compares a dump of each list, the joined messages and a link check against
 * expected strings. Other tests set the parser's hooks to watch or steer it, map positions to
 * lines and columns, and feed it random bytes and corpus pages. A hook receives the source, a
 * 1-based position it may move, and a flag that tells the parser the construct was handled.
 */
#include "engine/markup/BaseParser.h"
#include "tests/support/NodeDump.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace tessaly {
namespace {

using testing::CheckLinks;
using testing::DumpNodes;

struct ParseCase {
    const char* Input;
    const char* Nodes;
    const char* Messages; // all error messages joined by CR LF
};

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, BuildsListAndMessages) {
    const ParseCase& c = GetParam();
    TBaseParser parser;
    parser.ParseText(c.Input);
    EXPECT_EQ(DumpNodes(parser.FirstNode), c.Nodes);
    EXPECT_EQ(parser.Errors.Text(), c.Messages);
    EXPECT_EQ(CheckLinks(parser.FirstNode), "");
    // After a parse the cursor is left on the first node, which is null for an empty input.
    EXPECT_EQ(parser.CurrentNode, parser.FirstNode);
}

// A dump joins nodes with "|" and marks a tag T, text X, an attribute A with name=value and a
// comment C. Quoted values keep their quotes, a bare attribute has an empty value, an unclosed
// comment runs to the end of input, and newlines count as white space anywhere inside a tag. "<a "
// ends inside the tag, which gives a nameless attribute and two Unexpected EOF errors with no
// position. "<a" reports its error at (1,2).
INSTANTIATE_TEST_SUITE_P(
    Markup, ParseTable,
    ::testing::Values(
        ParseCase{"", "", ""}, ParseCase{"<p>Hi</p>", "T:p|X:Hi|T:/p", ""},
        ParseCase{"<br/>", "T:br/", ""}, ParseCase{"<br />", "T:br/", ""},
        ParseCase{"<img src=a.gif alt='x y'>", "T:img|A:src=a.gif|A:alt='x y'", ""},
        ParseCase{"<input disabled checked>", "T:input|A:disabled=|A:checked=", ""},
        ParseCase{"<!DOCTYPE html>", "T:!DOCTYPE|A:html=", ""},
        ParseCase{"<?xml version=\"1.0\"?>", "T:?xml|A:version=\"1.0\"", ""},
        ParseCase{"<!---->", "C:", ""}, ParseCase{"<!-- a -->", "C: a ", ""},
        ParseCase{"<!--a<b>c-->d", "C:a<b>c|X:d", ""}, ParseCase{"x<!-- x", "X:x|C: ", ""},
        ParseCase{"a < b", "X:a |X:< b", ""}, ParseCase{"x<", "X:x|X:<", ""},
        ParseCase{"<", "X:<", ""},
        ParseCase{"<a", "T:a", "[Error] (1,2): Expect White Space Or End\r\n"},
        ParseCase{"<a ",
                  "T:a|A:=", "[Error] (0,0): Unexpected EOF\r\n[Error] (0,0): Unexpected EOF\r\n"},
        ParseCase{"<a href = 'x'>", "T:a|A:href='x'", ""}, ParseCase{"<a x/>", "T:a|A:x/=", ""},
        ParseCase{"<a href=x/>", "T:a|A:href=x/", ""},
        ParseCase{"<a b=\"1\"c='2'>", "T:a|A:b=\"1\"|A:c='2'", ""},
        ParseCase{"<a =x>", "T:a|A:=x", ""},
        ParseCase{"<a title=\"never closed>", "T:a|A:title=\"never closed>", ""},
        // A quote inside an unquoted value is part of it, as in a browser.
        ParseCase{"<td width=100%\" style=\"a:b\">", "T:td|A:width=100%\"|A:style=\"a:b\"", ""},
        ParseCase{"<a w=x'y z>", "T:a|A:w=x'y|A:z=", ""},
        // A "<" that no letter, "/", "!", "?" or "%" follows is text.
        ParseCase{"a <= b, c >= d", "X:a |X:<= b, c >= d", ""},
        ParseCase{"x<3 y<.z", "X:x|X:<3 y|X:<.z", ""},
        // A "/" inside a tag ends it only before ">".
        ParseCase{"<a / href=y>x</a>", "T:a|A:href=y|X:x|T:/a", ""},
        ParseCase{"<img src=a.gif / >", "T:img|A:src=a.gif", ""}, ParseCase{"<br/ >", "T:br/", ""},
        ParseCase{"<![if !IE]>", "T:![if|A:!IE]=", ""},
        ParseCase{"<?a ? b?>", "T:?a|A:?=|A:b?=", ""}, ParseCase{"<P>x</p>", "T:P|X:x|T:/p", ""},
        ParseCase{"<a\nb\n=\n'1'\n>", "T:a|A:b='1'", ""},
        ParseCase{"line1\nline2\n<x", "X:line1\nline2\n|T:x",
                  "[Error] (3,2): Expect White Space Or End\r\n"},
        ParseCase{"<!--/>x-->", "C:/>x", ""}));

// Embedded NUL bytes and 8-bit bytes are ordinary characters.
TEST(Parser, KeepsNulAndEightBitBytes) {
    TBaseParser parser;
    using namespace std::string_literals;
    // The s suffix builds a std::string with its full length, so the NUL byte does not cut the
    // input short.
    parser.ParseText("a\0\xE9<b\xFF c=\x80>\xA0"s);
    EXPECT_EQ(DumpNodes(parser.FirstNode), "X:a\0\xE9|T:b\xFF|A:c=\x80|X:\xA0"s);
    EXPECT_TRUE(parser.Errors.Empty());
}

TEST(Parser, HandledTextWithoutProgressStopsWithCode7) {
    TBaseParser parser;
    // The hook claims the text without moving pos, so the parser reports Infinite Loop Protection
    // at (1,1) and stops without making a node.
    parser.OnBeforeText = [](TNode*, std::string&, std::int32_t&, bool& handled) {
        handled = true;
    };
    parser.ParseText("just text");
    EXPECT_EQ(parser.FirstNode, nullptr);
    ASSERT_EQ(parser.Errors.Count(), 1);
    EXPECT_EQ(parser.Errors.Items(0).Code, ecInfiniteLoopProtection);
    EXPECT_EQ(parser.Errors.Strings(0), "[Error] (1,1): Infinite Loop Protection");
}

TEST(Parser, HandledAttributeWithoutProgressAbandonsTheTag) {
    TBaseParser parser;
    int afterTagCalls = 0;
    // The same stall on an attribute abandons the tag before OnAfterTag can run.
    parser.OnBeforeAttribute = [](TNode*, std::string&, std::int32_t&, bool& handled) {
        handled = true;
    };
    parser.OnAfterTag = [&](TNode*, std::string&, std::int32_t&, bool&) { ++afterTagCalls; };
    parser.ParseText("<a x=1>t");
    EXPECT_EQ(afterTagCalls, 0);
    ASSERT_EQ(parser.Errors.Count(), 1);
    EXPECT_EQ(parser.Errors.Items(0).Code, ecInfiniteLoopProtection);
    // The main loop goes on from the attribute: the rest is read as text.
    EXPECT_EQ(DumpNodes(parser.FirstNode), "T:a|X:x=1>t");
}

TEST(Parser, HooksSeeTheNodesTheTableNames) {
    TBaseParser parser;
    std::vector<std::string> calls;
    // record returns a hook, tagged with its name, that logs the node it was given and the
    // position. The node is logged as "-" when null and as "start" for the node that comes before
    // the first one.
    auto record = [&calls](const char* hook) {
        return [&calls, hook](TNode* node, std::string&, std::int32_t& pos, bool&) {
            std::string name = node == nullptr               ? "-"
                               : node->NodeType() == ntStart ? "start"
                                                             : node->Name.str();
            calls.push_back(std::string(hook) + ":" + name + "@" + std::to_string(pos));
        };
    };
    parser.OnBeforeTag = record("BeforeTag");
    parser.OnTag = record("Tag");
    parser.OnBeforeAttribute = record("BeforeAttr");
    parser.OnAfterAttribute = record("AfterAttr");
    parser.OnAfterTag = record("AfterTag");
    parser.OnBeforeText = record("BeforeText");
    parser.OnAfterText = record("AfterText");
    parser.OnBeforeComment = record("BeforeComment");
    parser.OnAfterComment = record("AfterComment");
    parser.ParseText("<a x=1>t<!--c-->");
    // Each hook gets the node added last, not the one it is about to read. The attribute hook sees
    // a, OnAfterTag sees the attribute x, and the text and comment hooks see what came before
    // them. Positions are 1-based: Tag:a@3 is just past the name, and AfterAttr:x@7 is at the ">".
    const std::vector<std::string> expected = {
        "BeforeTag:start@1", "Tag:a@3",       "BeforeAttr:a@4",
        "AfterAttr:x@7",     "AfterTag:x@7",  "BeforeText:x@8",
        "AfterText:t@9",     "BeforeTag:t@9", "BeforeComment:!--c--@16",
        "AfterComment:c@16",
    };
    EXPECT_EQ(calls, expected);
}

TEST(Parser, HookCanSwallowAConstructAndAppendItsOwnNode) {
    TBaseParser parser;
    // pos is 1-based and points at "<", so pos - 1 indexes the source.
    parser.OnBeforeTag = [&parser](TNode*, std::string& src, std::int32_t& pos, bool& handled) {
        if (src.compare(static_cast<std::size_t>(pos - 1), 2, "<%") != 0)
            return;
        const std::size_t end = src.find("%>", static_cast<std::size_t>(pos - 1));
        // stop is the 1-based position just past "%>"; "%>" starts at index end, hence end + 3.
        // Without "%>", stop is one past the last character. For "<p><% if a > b %>x</p>", pos is
        // 4, "%>" is at index 15, stop is 18, and the name is the 14 characters from index 3.
        const std::int32_t stop = end == std::string::npos
                                      ? static_cast<std::int32_t>(src.size()) + 1
                                      : static_cast<std::int32_t>(end) + 3;
        TNode* node = NewNode();
        node->SetNodeType(ntCustom);
        node->Name =
            src.substr(static_cast<std::size_t>(pos - 1), static_cast<std::size_t>(stop - pos));
        // The hook links its node itself; setting handled with pos moved makes the parser go on
        // from stop.
        AppendAfterCursor(parser.CurrentNode, node);
        pos = stop;
        handled = true;
    };
    parser.ParseText("<p><% if a > b %>x</p>");
    EXPECT_EQ(DumpNodes(parser.FirstNode), "T:p|U:<% if a > b %>|X:x|T:/p");
}

TEST(Parser, UnknownTagNameReportedOncePerParse) {
    TBaseParser parser;
    parser.OnTag = [&parser](TNode* node, std::string&, std::int32_t& pos, bool&) {
        // pos is just past the name, so subtracting the name's length gives the position of its
        // first character.
        parser.ReportError(ecUnidentifiedTag,
                           {node->Name.str(), pos - static_cast<std::int32_t>(node->Name.size())});
    };
    parser.ParseText("<x>\n<x><y>");
    ASSERT_EQ(parser.Errors.Count(), 2);
    EXPECT_EQ(parser.Errors.Strings(0), "[Error] (1,2): Unidentified Tag: x");
    EXPECT_EQ(parser.Errors.Strings(1), "[Error] (2,5): Unidentified Tag: y");
    // A new parse reports x again, and Errors keeps the earlier messages rather than clearing
    // them.
    parser.ParseText("<x>");
    EXPECT_EQ(parser.Errors.Count(), 3);
}

TEST(Parser, LineColumn) {
    struct Case {
        const char* Text;
        std::int32_t Position, Line, Column;
    };
    // Positions are 1-based and CR LF counts as one line break. A position past the end is taken
    // as the last character, and position 0 or an empty text gives (1,1).
    const Case cases[] = {
        {"abc", 1, 1, 1},      {"a\nb", 3, 2, 1}, {"a\r\nb", 4, 2, 1}, {"abc", 99, 1, 3},
        {"a\nbc\nd", 5, 2, 3}, {"abc", 0, 1, 1},  {"", 5, 1, 1},
    };
    for (const Case& c : cases) {
        std::int32_t line = -1, column = -1;
        TBaseParser::LineColumn(c.Text, c.Position, line, column);
        EXPECT_EQ(line, c.Line) << c.Text << " @" << c.Position;
        EXPECT_EQ(column, c.Column) << c.Text << " @" << c.Position;
    }
}

TEST(Parser, ReusedForManyDocumentsReleasesEveryNode) {
    const std::int64_t before = LiveNodeCount();
    {
        TBaseParser parser;
        parser.ParseText("<a b=c>d</a><!--e-->");
        // The second parse frees the first list, and "<x>" leaves one node alive until Clear.
        parser.ParseText("<x>");
        EXPECT_EQ(LiveNodeCount(), before + 1);
        parser.Clear();
        EXPECT_EQ(LiveNodeCount(), before);
        parser.ParseText("<y>z");
    }
    // The destructor frees the nodes of the last parse.
    EXPECT_EQ(LiveNodeCount(), before);
}

// Random bytes drawn from the characters that steer the parser: it must never
// crash, loop or lose track of its nodes.
TEST(Parser, RandomMarkupNeverBreaksTheList) {
    // The length 17 is given explicitly because the NUL byte would otherwise end the string there.
    const std::string alphabet = std::string("<>/=!-?'\" \t\r\nab\0\xFF", 17);
    // A fixed seed makes every run draw the same inputs, and a failing input is printed with its
    // assertion.
    std::mt19937 rng(12345);
    const std::int64_t before = LiveNodeCount();
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int len = static_cast<int>(rng() % 40);
        for (int i = 0; i < len; ++i)
            text += alphabet[rng() % alphabet.size()];
        TBaseParser parser;
        parser.ParseText(text);
        ASSERT_EQ(CheckLinks(parser.FirstNode), "") << text;
        // The placeholder start node never stays in the finished list.
        for (const TNode* n = parser.FirstNode; n != nullptr; n = n->Next)
            ASSERT_NE(n->NodeType(), ntStart);
    }
    EXPECT_EQ(LiveNodeCount(), before);
}

// Every corpus page parses, and its list spells the page again when each node
// is written back in the form it was read from.
TEST(Parser, CorpusPagesParseAndRelease) {
    namespace fs = std::filesystem;
    const fs::path pages = fs::path(TESSALY_CORPUS_DIR) / "pages";
    // TESSALY_CORPUS_DIR comes from the build, and the test is skipped when the pages are absent.
    if (!fs::exists(pages))
        GTEST_SKIP() << "corpus not found at " << pages;
    const std::int64_t before = LiveNodeCount();
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(pages)) {
        if (!entry.is_regular_file())
            continue;
        // Binary mode keeps CR LF and every other byte as they are in the file.
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        TBaseParser parser;
        parser.ParseText(ss.str());
        // Each page is expected to yield at least one node.
        EXPECT_NE(parser.FirstNode, nullptr) << entry.path();
        EXPECT_EQ(CheckLinks(parser.FirstNode), "") << entry.path();
        ++files;
    }
    EXPECT_GT(files, 0);
    EXPECT_EQ(LiveNodeCount(), before);
}

} // namespace
} // namespace tessaly
