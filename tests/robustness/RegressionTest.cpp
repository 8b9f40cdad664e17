// Regression tests of faults found by fuzzing and by the measurements of
// bench_scaling, each named after what went wrong.
#include "engine/compress/Compressor.h"
#include "engine/compress/TagOptions.h"
#include "engine/markup/BaseParser.h"
#include "engine/markup/StringWriter.h"
#include "listfile/ListFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessaly {
namespace {

std::string repeat(const std::string& Text, int Count) {
    std::string out;
    for (int i = 0; i < Count; ++i)
        out += Text;
    return out;
}

// The rule pass asked for every container's closing tag by walking the list
// from the tag, which took time growing with the square of the nesting depth.
// Deeply nested renamed and deleted containers still come out as before.
TEST(Regression, DeeplyNestedContainersAreRenamedAndDeletedWithTheirClosingTags) {
    TCompressor compressor;
    compressor.FileOptions = std::make_unique<TFileOptionList>();
    TTagOptionList& set = *compressor.FileOptions->AddOptionSet();
    set.IgnoreUnknownTags = true;
    set.Add(TTagOption{.Name = "b", .ReplaceWith = "strong", .Container = true});
    set.Add(TTagOption{.Name = "font", .DeleteTag = true, .Container = true});

    const int depth = 3000;
    // An unclosed b at the start and a stray </b> at the end keep their names.
    compressor.ParseSource("<b>" + repeat("<b><font size=1>", depth) + "x" +
                               repeat("</font></b>", depth) + "</b></b>",
                           0);
    std::string output;
    compressor.WriteOutput(output);
    EXPECT_EQ(output, "<strong>" + repeat("<strong>", depth) + "x" + repeat("</strong>", depth) +
                          "</strong></b>");
}

// Each message located its position by counting lines from the start of the
// text, which took time growing with the square of the text for many
// messages. Positions in any order still get the line and column LineColumn
// gives.
TEST(Regression, MessagesInAnyOrderKeepTheirLinesAndColumns) {
    const std::string text = "<a>\n<b>\r\n\n  <c> x\r<d>\n\n<e>";
    const std::vector<std::int32_t> positions = {1,  2,  5, 5, 4,   30, 12, 13, 0,
                                                 -3, 19, 8, 9, 100, 1,  18, 17};
    TBaseParser parser;
    std::size_t next = 0;
    parser.OnTag = [&](TNode*, std::string&, std::int32_t&, bool&) {
        // Every tag reports a few of the positions.
        for (int i = 0; i < 4 && next < positions.size(); ++i, ++next)
            parser.ReportError(ecInfiniteLoopProtection, {positions[next]});
    };
    parser.ParseText(text);
    ASSERT_EQ(static_cast<std::size_t>(parser.Errors.Count()), positions.size());
    for (int i = 0; i < parser.Errors.Count(); ++i) {
        const TErrorItem& item = parser.Errors.Items(i);
        std::int32_t line = 0, column = 0;
        TBaseParser::LineColumn(text, item.Position, line, column);
        EXPECT_EQ(item.Line, line) << "position " << item.Position;
        EXPECT_EQ(item.Column, column) << "position " << item.Position;
    }

    // Unknown tags of a long text, each reported with its place.
    TCompressor compressor;
    std::string page;
    for (int i = 0; i < 500; ++i)
        page += "<t" + std::to_string(i) + (i % 3 == 0 ? ">\n" : i % 3 == 1 ? ">\r\n x" : ">");
    compressor.ParseSource(page, -1);
    ASSERT_EQ(compressor.Errors.Count(), 500);
    for (int i = 0; i < compressor.Errors.Count(); ++i) {
        const TErrorItem& item = compressor.Errors.Items(i);
        std::int32_t line = 0, column = 0;
        TBaseParser::LineColumn(page, item.Position, line, column);
        EXPECT_EQ(item.Line, line) << i;
        EXPECT_EQ(item.Column, column) << i;
    }
}

// A script's main block (run at load when the host keeps a script log) could
// add nodes with NodeClass.Add that belonged to no list and were never
// released.
TEST(Regression, NodesAddedByTheMainBlockAreReleased) {
    const std::int64_t before = LiveNodeCount();
    std::vector<std::string> log;
    TCompressor compressor;
    compressor.SetScriptLog(&log);
    ASSERT_TRUE(compressor.CompileScript("var i: Integer;\n"
                                         "begin\n"
                                         "  for i := 1 to 100 do NodeClass.Add;\n"
                                         "  NodeClass.Name := 'last';\n"
                                         "end."))
        << compressor.Errors.Text();
    EXPECT_EQ(LiveNodeCount(), before);
    EXPECT_TRUE(compressor.Errors.Empty()) << compressor.Errors.Text();
}

// The writer's positions are 32-bit: a script that kept writing passed 2 GB,
// the position overflowed and the writer started over at 0, so the call
// copied megabytes per statement until its step budget ran out (hours).
TEST(Regression, WriterRefusesToPassTwoGigabytes) {
    constexpr std::int32_t nearEnd = std::numeric_limits<std::int32_t>::max() - 100;
    TStringWriter w;
    w.Position = nearEnd;
    EXPECT_THROW(w.WriteString(std::string(200, 'x')), std::length_error);
    EXPECT_EQ(w.Position, nearEnd);
    EXPECT_EQ(w.Size(), 0);

    // A script doing so ends with a script error; the text is written before
    // what the script left in the writer.
    TCompressor compressor;
    ASSERT_TRUE(compressor.CompileScript("procedure Fill;\n"
                                         "begin\n"
                                         "  StringWriter.Position := 2147483600;\n"
                                         "  StringWriter.WriteString('" +
                                         std::string(100, 'x') +
                                         "');\n"
                                         "end;\n"
                                         "begin\n"
                                         "end."))
        << compressor.Errors.Text();
    compressor.FileOptions = std::make_unique<TFileOptionList>();
    TTagOptionList& set = *compressor.FileOptions->AddOptionSet();
    set.IgnoreUnknownTags = true;
    set.PostFileHandler = "Fill";
    compressor.BindHandlers();
    ASSERT_TRUE(compressor.Errors.Empty()) << compressor.Errors.Text();
    compressor.ParseSource("<p>x</p>", 0);
    std::string output;
    compressor.WriteOutput(output);
    EXPECT_EQ(output.substr(0, 8), "<p>x</p>");
    ASSERT_EQ(compressor.Errors.Count(), 1);
    EXPECT_NE(compressor.Errors.Strings(0).find("larger than 2 GB"), std::string::npos)
        << compressor.Errors.Text();
}

// With the default budget of 50 million statements a runaway main block or
// handler took seconds; a host (the fuzz target among them) can choose
// another budget.
TEST(Regression, ScriptStepLimitStopsARunawayMainBlock) {
    std::vector<std::string> log;
    TCompressor compressor;
    compressor.SetScriptLog(&log);
    compressor.ScriptStepLimit = 1000;
    ASSERT_TRUE(compressor.CompileScript("var i: Integer;\n"
                                         "begin\n"
                                         "  while True do begin i := i + 1; WriteLn('x'); end;\n"
                                         "end."));
    ASSERT_EQ(compressor.Errors.Count(), 1);
    EXPECT_NE(compressor.Errors.Strings(0).find("step budget"), std::string::npos)
        << compressor.Errors.Text();
    EXPECT_LE(log.size(), 1000u);
    EXPECT_GT(log.size(), 100u);
}

// The full reader appended the header lines and sections it does not know to
// those of the document, so a list read again into its document (as a window
// that reloads its list does) wrote them twice, and more at every reload.
TEST(Regression, ReadingAListAgainKeepsItsUnknownLinesOnce) {
    const std::filesystem::path list = std::filesystem::temp_directory_path() /
                                       ("tessaly-reread-" + std::to_string(::getpid()) + ".ls5");
    std::ofstream(list, std::ios::binary)
        << "#BEGIN_HEADER\r\n#COLOR=red\r\n#END_HEADER\r\n"
           "#BEGIN_COMPRESS_FILES\r\n/site/a.htm\r\n#END_COMPRESS_FILES\r\n"
           "#BEGIN_NOTES\r\nkept\r\n";
    TListDocument document;
    ReadListFile(list, document);
    const std::string once = FormatListFile(document);
    ReadListFile(list, document);
    EXPECT_EQ(FormatListFile(document), once);
    EXPECT_EQ(document.ExtraHeaderLines, "#COLOR=red\r\n");
    EXPECT_EQ(document.ExtraTrailingLines, (std::vector<std::string>{"#BEGIN_NOTES", "kept"}));
    std::filesystem::remove(list);
}

// A header line without "=" was classified with its surrounding white space
// but kept trimmed: an indented "#END_HEADER" did not end the header (the
// console then found no files), and "#TARGET_DIRECTORY " written back trimmed
// meant something else at the next read.
TEST(Regression, HeaderLinesWithSpacesMeanTheSameAfterAWrite) {
    const std::filesystem::path list = std::filesystem::temp_directory_path() /
                                       ("tessaly-spaces-" + std::to_string(::getpid()) + ".ls5");
    std::ofstream(list, std::ios::binary)
        << "#BEGIN_HEADER\r\n#TARGET_DIRECTORY=/out\r\n#TARGET_DIRECTORY \r\n"
           "  #END_HEADER\r\n#BEGIN_COMPRESS_FILES\r\n/site/a.htm\r\n#END_COMPRESS_FILES\r\n";
    EXPECT_EQ(ReadListFileEntries(list), std::vector<std::string>{"/site/a.htm"});
    TListDocument document;
    ReadListFile(list, document);
    EXPECT_EQ(document.TargetDirectory, "");
    EXPECT_EQ(document.ExtraHeaderLines, "");
    WriteListFile(list, document);
    TListDocument again;
    ReadListFile(list, again);
    EXPECT_EQ(FormatListFile(again), FormatListFile(document));
    std::filesystem::remove(list);
}

// The matching of a file name against a wildcard of an engine file tried
// every way to place each "*", which takes exponential time: a wildcard of
// many stars from someone's engine file stopped the program on a long file
// name. The matcher that replaced it answers as before.
bool referenceMatch(std::string_view Pattern, std::size_t p, std::string_view Name, std::size_t n) {
    while (p < Pattern.size() && n < Name.size()) {
        const char pc = UpCaseAscii(Pattern[p]);
        if (pc == '*') {
            for (std::size_t k = n; k < Name.size(); ++k)
                if (referenceMatch(Pattern, p + 1, Name, k))
                    return true;
            ++p;
            n = Name.size();
        } else if (pc == '?' || pc == UpCaseAscii(Name[n])) {
            ++p;
            ++n;
        } else {
            return false;
        }
    }
    return p == Pattern.size() && n == Name.size();
}

TEST(Regression, WildcardsWithManyStarsMatchAsBeforeWithoutBacktracking) {
    std::mt19937 random(5);
    const std::string patternChars = "*?aAb";
    const std::string nameChars = "abB";
    for (int i = 0; i < 20000; ++i) {
        std::string pattern, name;
        for (std::size_t k = 1 + random() % 7; k > 0; --k)
            pattern += patternChars[random() % patternChars.size()];
        for (std::size_t k = random() % 7; k > 0; --k)
            name += nameChars[random() % nameChars.size()];
        ASSERT_EQ(MatchesWildcard(pattern, name), referenceMatch(pattern, 0, name, 0))
            << pattern << " " << name;
    }
    const std::string stars = "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b";
    EXPECT_FALSE(MatchesWildcard(stars, std::string(200, 'a') + ".htm"));
    EXPECT_TRUE(MatchesWildcard(stars, std::string(200, 'a') + "b"));
}

// A script element's src was read whatever it named: an engine file from
// someone else naming /dev/zero (or a pipe) made the load read until memory
// ran out (or wait for ever).
TEST(Regression, ScriptSourceThatIsNoFileFailsTheLoad) {
    const std::filesystem::path engine = std::filesystem::temp_directory_path() /
                                         ("tessaly-devzero-" + std::to_string(::getpid()) + ".tse");
    std::ofstream(engine, std::ios::binary)
        << "<tsnv version=\"1\"><script src=\"/dev/zero\"/><file wildcard=\"*\"/></tsnv>";
    TCompressor compressor;
    EXPECT_FALSE(compressor.LoadDataFile(engine.string()));
    EXPECT_EQ(compressor.LoadFailure, "The script file \"/dev/zero\" is not a regular file");
    std::filesystem::remove(engine);
}

} // namespace
} // namespace tessaly
