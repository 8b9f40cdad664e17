/*
 * Tests the compressor from input text to output text, each test building its option sets in
 * memory with AddSet and running ParseSource then WriteOutput through Compress. A parameterised
 * suite runs tag rules under one set that ignores unknown tags: deletion, renaming, packing, quote
 * removal and preceding white space. After each of these cases it also checks the links of the
 * nodes left behind. A second suite parses with set index -1 and no set, so only the writer's own
 * normalisation shows. The remaining tests cover error reports across parses, options attached
 * during parsing, WriteOutput's count, set index range, comment removal following the last set
 * used, node lifetime and a timing bound.
 */
#include "engine/compress/Compressor.h"
#include "tests/engine/compress/CompressTestSupport.h"
#include "tests/support/NodeDump.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>

namespace tessaly {
namespace {

using testing::AddSet;
using testing::CheckLinks;
using testing::Compress;

// One row of the Outputs suite; RemoveComments defaults to true, as in AddSet.
struct OutputCase {
    // Serves as the failure message and, reduced to its letters and digits, as the test name, so
    // titles must stay distinct after that reduction.
    const char* Title;
    std::vector<TTagOption> Tags;
    const char* Input;
    const char* Output;
    bool RemoveComments = true;
};

class Outputs : public ::testing::TestWithParam<OutputCase> {};

// Passes true for IgnoreUnknownTags, so tags missing from Tags, such as i or b in several rows,
// record no errors and are written as they are.
TEST_P(Outputs, UnderOneSet) {
    const OutputCase& c = GetParam();
    TCompressor compressor;
    AddSet(compressor, c.Tags, c.RemoveComments, true);
    EXPECT_EQ(Compress(compressor, c.Input), c.Output) << c.Title;
    // Runs after WriteOutput, so the link check also covers the nodes that deletions and text
    // joins have rearranged.
    EXPECT_EQ(CheckLinks(compressor.FirstNode), "") << c.Title;
}

// The font option deletes the tag, and with Container it also deletes the matching closing tag.
// The pack option collapses white space in text, so "<p>a  \r\n\t b" becomes "<p>a b".
const TTagOption font{.Name = "font", .DeleteTag = true, .Container = true};
const TTagOption pack{.Name = "p", .PackString = 1};

// The quote levels widen step by step. At level 1 only values like main-2.gif lose their quotes
// and id='' becomes a bare id. At level 2 a value holding a slash such as a/b also loses them. At
// level 3 even "a b" is written unquoted.
INSTANTIATE_TEST_SUITE_P(
    Rules, Outputs,
    ::testing::Values(
        OutputCase{
            "container tag deleted with its closing tag", {font}, "<font color=red>x</font>", "x"},
        OutputCase{"without Container only the opening tag goes",
                   {TTagOption{.Name = "font", .DeleteTag = true}},
                   "<font color=red>x</font>",
                   "x</font>"},
        OutputCase{"the closing tag's own option deletes it",
                   {TTagOption{.Name = "font", .DeleteTag = true},
                    TTagOption{.Name = "/font", .DeleteTag = true}},
                   "<font color=red>x</font>",
                   "x"},
        OutputCase{"nested containers find their own closing tags",
                   {font},
                   "<font a=1>x<font>y</font>z</font>!",
                   "xyz!"},
        OutputCase{
            "a tag written /> has no closing tag to delete", {font}, "<font/>x</font>", "x</font>"},
        OutputCase{"renamed container",
                   {TTagOption{.Name = "b", .ReplaceWith = "strong", .Container = true}},
                   "<b>x</b>",
                   "<strong>x</strong>"},
        OutputCase{"replacement with attributes closes with its first word",
                   {TTagOption{.Name = "b", .ReplaceWith = "span class=a", .Container = true}},
                   "<b>x</b>",
                   "<span class=a>x</span>"},
        OutputCase{"nested renamed containers",
                   {TTagOption{.Name = "b", .ReplaceWith = "strong", .Container = true}},
                   "<b><b>x</b></b>",
                   "<strong><strong>x</strong></strong>"},
        OutputCase{"renamed without Container leaves the closing tag",
                   {TTagOption{.Name = "b", .ReplaceWith = "strong"}},
                   "<b>x</b>",
                   "<strong>x</b>"},
        OutputCase{"white space packed", {pack}, "<p>a  \r\n\t b", "<p>a b"},
        OutputCase{"packed text left as it is", {pack}, "<p>a b c<i>", "<p>a b c<i>"},
        OutputCase{"packing starts at a tab after single spaces", {pack}, "<p>a b\tc", "<p>a b c"},
        OutputCase{
            "packing starts at a run after single spaces", {pack}, "<p>a b  c d", "<p>a b c d"},
        OutputCase{"a run at the end of a text packed", {pack}, "<p>a b \n<i>", "<p>a b <i>"},
        OutputCase{"a run at the start of a text packed", {pack}, "<p>\n\nx", "<p> x"},
        OutputCase{
            "texts joined before packing", {pack, font}, "<p>a \n<font>\n b</font>", "<p>a b"},
        OutputCase{
            "final line break after the last tag dropped", {pack}, "<p>x</p>\r\n", "<p>x</p>"},
        OutputCase{"one trailing white-space character dropped",
                   {TTagOption{.Name = "p"}},
                   "<p>x\r\n",
                   "<p>x\r"},
        OutputCase{"raw content open to the end keeps its last white space",
                   {TTagOption{.Name = "textarea",
                               .OnParseContent = "_ScriptHandler",
                               .OnParseContentSlot = HandlerSlot::BuiltIn(brScriptHandler)}},
                   "<textarea>a\n",
                   "<textarea>a\n"},
        OutputCase{"verbatim content open to the end keeps its last white space",
                   {TTagOption{.Name = "pre", .PackString = 2}},
                   "<pre>x<b>y</b> ",
                   "<pre>x<b>y</b> "},
        OutputCase{
            "text deleted", {TTagOption{.Name = "p", .PackString = 3}}, "<p>abc<i>d", "<p><i>d"},
        OutputCase{"empty attributes deleted",
                   {TTagOption{.Name = "option", .DeleteEmptyAttr = true}},
                   "<option selected value=''>",
                   "<option>"},
        OutputCase{"quotes: level 1",
                   {TTagOption{.Name = "img", .RemoveQuote = 1}},
                   "<img src=\"main-2.gif\" alt=\"a/b\" title=\"a b\" id=''>",
                   "<img src=main-2.gif alt=\"a/b\" title=\"a b\" id>"},
        OutputCase{"quotes: level 2",
                   {TTagOption{.Name = "img", .RemoveQuote = 2}},
                   "<img src=\"main-2.gif\" alt='a/b' title=\"a b\">",
                   "<img src=main-2.gif alt=a/b title=\"a b\">"},
        OutputCase{"quotes: level 3",
                   {TTagOption{.Name = "img", .RemoveQuote = 3}},
                   "<img src=\"main-2.gif\" alt=\"a/b\" title=\"a b\">",
                   "<img src=main-2.gif alt=a/b title=a b>"},
        OutputCase{"quotes kept at level 0",
                   {TTagOption{.Name = "img"}},
                   "<img src=\"main-2.gif\">",
                   "<img src=\"main-2.gif\">"},
        OutputCase{"no slash glued to an unquoted value",
                   {TTagOption{.Name = "img", .RemoveQuote = 1}},
                   "<img src=\"a.gif\"/><img src=b.gif /><img alt=\"x y\"/><br />",
                   "<img src=a.gif /><img src=b.gif /><img alt=\"x y\"/><br/>"},
        OutputCase{"preceding white space stripped",
                   {TTagOption{.Name = "br", .RemovePrecedingWhitespace = 1}},
                   "<p>a \n <br>",
                   "<p>a<br>"},
        OutputCase{"white space that reopens a formatting element closed from outside stays, once",
                   {TTagOption{.Name = "p", .PackString = 1, .RemovePrecedingWhitespace = 1},
                    TTagOption{.Name = "/p", .PackString = 1, .RemovePrecedingWhitespace = 1}},
                   "<p><b>x</p>\n <p>y</p>\n<p>z</p>\n",
                   "<p><b>x</p> <p>y</p><p>z</p>"},
        OutputCase{"white space after formatting elements closed in a cell goes",
                   {TTagOption{.Name = "p", .PackString = 1, .RemovePrecedingWhitespace = 1},
                    TTagOption{.Name = "/p", .PackString = 1, .RemovePrecedingWhitespace = 1}},
                   "<table><tr><td><i>x</td></tr></table>\n <p>y</p>\n",
                   "<table><tr><td><i>x</td></tr></table><p>y</p>"},
        OutputCase{"preceding white space reduced to one space",
                   {TTagOption{.Name = "br", .RemovePrecedingWhitespace = 2}},
                   "<p>a \n <br><i>\n\n<br><i>\n<br>",
                   "<p>a <br><i>\n <br><i>\n<br>"},
        OutputCase{"closing tags have their own options",
                   {TTagOption{.Name = "a", .RemoveQuote = 1},
                    TTagOption{.Name = "/a", .RemovePrecedingWhitespace = 1}},
                   "<a href='x'>y  </a>",
                   "<a href=x>y</a>"},
        OutputCase{"verbatim element untouched up to its closing tag",
                   {TTagOption{.Name = "pre", .PackString = 2},
                    TTagOption{.Name = "/pre", .PackString = 1},
                    TTagOption{.Name = "b", .RemoveQuote = 1, .PackString = 1}},
                   "<pre>  a  <b c='d'>  x  </b>  </pre>  y  ",
                   "<pre>  a  <b c='d'>  x  </b>  </pre> y"},
        OutputCase{"nested verbatim elements",
                   {TTagOption{.Name = "pre", .PackString = 2},
                    TTagOption{.Name = "/pre", .PackString = 1}},
                   "<pre> a <PRE> b </pre> c </pre> d  e",
                   "<pre> a <PRE> b </pre> c </pre> d e"},
        OutputCase{
            "tags before the first text of a verbatim element get their rules",
            {TTagOption{.Name = "pre", .PackString = 2}, TTagOption{.Name = "b", .RemoveQuote = 1}},
            "<pre><b class='x'>  a  </b></pre>",
            "<pre><b class=x>  a  </b></pre>"},
        OutputCase{"verbatim content keeps /> and the > of a last tag; comments left out",
                   {TTagOption{.Name = "pre", .PackString = 2}},
                   "<pre>x<!--c--><br/><img src=a />\n<i",
                   "<pre>x<br/><img src=a />\n<i>",
                   false},
        OutputCase{"comments removed", {}, "a<!-- c -->b", "ab"},
        OutputCase{"comments kept", {}, "a<!-- c -->b", "a<!-- c -->b", false},
        OutputCase{
            "a deleted tag takes its attributes", {font}, "<font a=1 b='2'>x</font>y", "xy"}),
    [](const ::testing::TestParamInfo<OutputCase>& info) {
        // Builds the gtest parameter name, which must be unique and may contain only letters,
        // digits and underscores.
        std::string name;
        // The cast avoids passing a negative char to std::isalnum; "quotes: level 1" becomes
        // "quoteslevel1".
        for (const char* p = info.param.Title; *p != 0; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p)))
                name += *p;
        return name;
    });

struct NormaliseCase {
    const char* Input;
    const char* Output;
};

// Uses no option set at all, so tags keep their case and text keeps inner runs of spaces. Only the
// writer's changes show, such as "<br />" becoming "<br/>" and "href = 'x'" becoming "href='x'".
class WithoutOptionSet : public ::testing::TestWithParam<NormaliseCase> {};

TEST_P(WithoutOptionSet, OnlyTheWritersNormalisation) {
    TCompressor compressor;
    // Set index -1 selects no set; the compressor has none anyway.
    EXPECT_EQ(Compress(compressor, GetParam().Input, -1), GetParam().Output);
}

INSTANTIATE_TEST_SUITE_P(
    Writer, WithoutOptionSet,
    ::testing::Values(NormaliseCase{"", ""}, NormaliseCase{"<br/>", "<br/>"},
                      NormaliseCase{"<br />", "<br/>"},
                      NormaliseCase{"<a href = 'x'>", "<a href='x'>"},
                      NormaliseCase{"<input\n disabled  checked>", "<input disabled checked>"},
                      NormaliseCase{"<P>a  b</P>  \n", "<P>a  b</P>"},
                      NormaliseCase{"<!-- kept -->", "<!-- kept -->"},
                      NormaliseCase{"<!DOCTYPE html><?xml version=\"1.0\" ?>",
                                    "<!DOCTYPE html><?xml version=\"1.0\"?>"},
                      NormaliseCase{"<?xml?><?php echo 1 ?>", "<?xml?><?php echo 1?>"},
                      NormaliseCase{"<![if !IE]>x<![endif]>", "<![if !IE]>x<![endif]>"},
                      NormaliseCase{"a <= b", "a <= b"},
                      NormaliseCase{"<td width=100%\" style=\"a:b\">",
                                    "<td width=100%\" style=\"a:b\">"},
                      NormaliseCase{"<a x/>", "<a x/>"}, NormaliseCase{"a < b", "a < b"},
                      NormaliseCase{"<img src=a.gif />", "<img src=a.gif />"}));

TEST(Compressor, ReportsEachUnknownTagNameOncePerParse) {
    TCompressor compressor;
    EXPECT_EQ(Compress(compressor, "<p>a<p>b</p>\n<br/><x y=1>", -1), "<p>a<p>b</p>\n<br/><x y=1>");
    EXPECT_EQ(compressor.Errors.Text(), "[Error] (1,2): Unidentified Tag: p\r\n"
                                        "[Error] (1,10): Unidentified Tag: /p\r\n"
                                        "[Error] (2,2): Unidentified Tag: br\r\n"
                                        "[Error] (2,7): Unidentified Tag: x\r\n");
    ASSERT_EQ(compressor.Errors.Count(), 4);
    EXPECT_EQ(compressor.Errors.Items(0).Code, ecUnidentifiedTag);

    // Again in the next parse; the list keeps what was there.
    Compress(compressor, "<p>", -1);
    // The next parse reports p again, so the once-per-name memory is reset per parse, while Errors
    // keeps the earlier four items.
    EXPECT_EQ(compressor.Errors.Count(), 5);
}

// Set 0 knows only "p" and is not quiet, so b, /b and /p are all reported: a closing tag needs its
// own option. Set 1 is quiet.
TEST(Compressor, UnknownTagsUnderASetAndQuietness) {
    TCompressor compressor;
    AddSet(compressor, {TTagOption{.Name = "p"}}, true, false);
    AddSet(compressor, {}, true, true);
    Compress(compressor, "<p><b></b></p>", 0);
    EXPECT_EQ(compressor.Errors.Text(), "[Error] (1,5): Unidentified Tag: b\r\n"
                                        "[Error] (1,8): Unidentified Tag: /b\r\n"
                                        "[Error] (1,12): Unidentified Tag: /p\r\n");
    compressor.ClearErrors();

    // A quiet set keeps the compressor quiet for texts without a set.
    Compress(compressor, "<b>", 1);
    Compress(compressor, "<b>", -1);
    EXPECT_TRUE(compressor.Errors.Empty());
    Compress(compressor, "<b>", 0);
    EXPECT_EQ(compressor.Errors.Count(), 1);
}

// Only ParseSource is called, so every parsed node, attribute and text included, is still in the
// list to inspect.
TEST(Compressor, TagsGetTheirOptionsWhileParsing) {
    TCompressor compressor;
    TTagOptionList& set =
        AddSet(compressor,
               {TTagOption{.Name = "p"}, TTagOption{.Name = "/p"}, TTagOption{.Name = "__default"}},
               true, true);
    // "P" finds the "p" option, so tag names are matched without regard to case.
    compressor.ParseSource("<P a=1>x</p><i>", 0);
    std::int32_t p = 0, closeP = 0, def = 0;
    // Find returns whether the name exists and puts the option's index in its second argument.
    ASSERT_TRUE(set.Find("p", p) && set.Find("/p", closeP) && set.Find("__default", def));
    const TNode* n = compressor.FirstNode;
    EXPECT_EQ(n->Option(), set.Items(p));
    EXPECT_EQ(n->Next->Option(), nullptr);       // attribute
    EXPECT_EQ(n->Next->Next->Option(), nullptr); // text
    EXPECT_EQ(n->Next->Next->Next->Option(), set.Items(closeP));
    // The i tag has no option of its own and gets the "__default" option.
    EXPECT_EQ(n->Next->Next->Next->Next->Option(), set.Items(def));
}

// WriteOutput replaces the earlier content of out and returns its length. The first text gives 3
// for "<p>", plus 29 for the packed text, plus 4 for "</p>", which is 36.
TEST(Compressor, WriteOutputReturnsExactlyTheOutput) {
    TCompressor compressor;
    AddSet(compressor, {pack});
    std::string out;
    compressor.ParseSource("<p>a long first text   with spaces</p>", 0);
    EXPECT_EQ(compressor.WriteOutput(out), 36);
    EXPECT_EQ(out, "<p>a long first text with spaces</p>");
    // The space before </p> stays because /p has no option, while the one after the last tag is
    // dropped, giving 9.
    compressor.ParseSource("<p>x </p> ", 0);
    EXPECT_EQ(compressor.WriteOutput(out), 9);
    EXPECT_EQ(out, "<p>x </p>");
    compressor.ParseSource("", 0);
    EXPECT_EQ(compressor.WriteOutput(out), 0);
    EXPECT_EQ(out, "");
}

TEST(Compressor, SetIndexOutOfRangeMeansNoSet) {
    TCompressor compressor;
    AddSet(compressor, {pack});
    // Index 1 is past the only set, so CurrentSet becomes null and "a  b" is not packed.
    EXPECT_EQ(Compress(compressor, "<p>a  b", 1), "<p>a  b");
    EXPECT_EQ(compressor.CurrentSet, nullptr);
    EXPECT_EQ(Compress(compressor, "<p>a  b", 0), "<p>a b");
    EXPECT_EQ(compressor.CurrentSet, compressor.FileOptions->Items(0));
}

// The first -1 parse, before any set has been used, keeps the comment. After set 0, which removes
// comments, the -1 parse removes it too. Set 1 keeps it again.
TEST(Compressor, RemoveCommentsFollowsTheLastSet) {
    TCompressor compressor;
    AddSet(compressor, {}, true);
    AddSet(compressor, {}, false);
    EXPECT_EQ(Compress(compressor, "a<!--c-->", -1), "a<!--c-->");
    EXPECT_EQ(Compress(compressor, "a<!--c-->", 0), "a");
    EXPECT_EQ(Compress(compressor, "a<!--c-->", -1), "a");
    EXPECT_EQ(Compress(compressor, "a<!--c-->", 1), "a<!--c-->");
}

// LiveNodeCount is compared with its value before the compressor exists, so only this compressor's
// nodes are counted.
TEST(Compressor, NodesStayAliveUntilTheNextText) {
    const auto before = LiveNodeCount();
    {
        TCompressor compressor;
        AddSet(compressor, {font, pack});
        Compress(compressor, "<p>a<font>b</font><!--c-->");
        // The font tags are deleted, the comment is removed and the texts a and b are joined,
        // which leaves two nodes.
        EXPECT_EQ(testing::DumpNodes(compressor.FirstNode), "T:p|X:ab");
        EXPECT_EQ(LiveNodeCount(), before + 2);
        // Parsing the next text frees the old nodes and leaves one node for "<i>"; leaving the
        // block frees the rest.
        Compress(compressor, "<i>");
        EXPECT_EQ(LiveNodeCount(), before + 1);
    }
    EXPECT_EQ(LiveNodeCount(), before);
}

TEST(Compressor, CurrentNodeStaysOnALiveNode) {
    TCompressor compressor;
    AddSet(compressor, {font});
    // The comment and both font tags are removed, so the text x becomes the first node.
    Compress(compressor, "<!--c--><font>x</font>");
    // The first nodes went; CurrentNode followed them and is still readable.
    ASSERT_NE(compressor.CurrentNode, nullptr);
    EXPECT_EQ(compressor.CurrentNode, compressor.FirstNode);
    EXPECT_EQ(compressor.CurrentNode->Name, "x");
}

// White space before an end tag of body stays when something follows it (the
// browser puts that into the body), and each text is looked at once: a
// page of such tags takes a moment, not a pass over the rest per tag.
TEST(Compressor, SpaceBeforeEndTagsOfBodyInOneWalk) {
    TCompressor compressor;
    AddSet(compressor, {TTagOption{.Name = "/body", .RemovePrecedingWhitespace = 1}});
    // The space before the first </body> stays because b follows it; the one before the last
    // </body> goes because nothing follows.
    EXPECT_EQ(Compress(compressor, "a </body>b </body>"), "a </body>b</body>");
    std::string page = "a";
    for (int i = 0; i < 200000; ++i)
        page += " </body>";
    const auto start = std::chrono::steady_clock::now();
    const std::string output = Compress(compressor, page + "b");
    // The bound is loose on purpose: it only catches a walk over the rest of the 200000 tags per
    // tag.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // Every space is followed by more content, ending with the added b, so nothing is dropped and
    // the output is exactly the input.
    EXPECT_EQ(output.size(), page.size() + 1);
}

} // namespace
} // namespace tessaly
