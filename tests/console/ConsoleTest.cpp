#include "console/ConsoleProgram.h"
#include "console/OutputPaths.h"
#include "console/WorkerThreads.h"
#include "engine/compress/FileIO.h"
#include "tests/support/Process.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using testing::RunProcess;

const std::string tscmd = std::string(TESSALY_BINARY_DIR) + "/bin/tscmd";
const std::string normalTse = std::string(TESSALY_BINARY_DIR) + "/bin/Normal.tse";

const std::string usage = "Tessaly Command Line 1.0\r\n"
                          "Usage: tscmd <Data File> <List File> <Target Directory>\r\n"
                          "<Data File>            Specifies the data file (*.ts5).\r\n"
                          "<List File>            List file created by Tessaly (*.ls5)\r\n"
                          "<Target Directory>     Destination directory, note this overrides\r\n"
                          "                       any directory specified in the list.\r\n"
                          "\r\n";

const std::regex timingLine(R"(Compressed in [0-9]+\.[0-9]{6} seconds\.\r\n)");

class ConsoleTest : public ::testing::Test {
  protected:
    std::string write(const std::string& name, const std::string& text) {
        return temp.Write(name, text).string();
    }
    std::string read(const std::string& name) { return ReadWholeFile((dir / name).string()); }

    // A list file naming the given files (paths relative to the test folder).
    std::string list(const std::vector<std::string>& entries, const std::string& name = "l.ls5") {
        std::string text = "#Tessaly NV List\r\n#BEGIN_COMPRESS_FILES\r\n";
        for (const std::string& e : entries)
            text += (dir / e).string() + "\r\n";
        return write(name, text + "#END_COMPRESS_FILES\r\n");
    }

    tessaly::testing::TempFolder temp{"tessaly-console"};
    const fs::path dir = temp.Path();
};

TEST_F(ConsoleTest, UsageAndInvalidParameters) {
    struct Case {
        std::vector<std::string> Args;
        std::string Out;
    };
    const Case cases[] = {
        {{"-h"}, usage},
        {{"/H"}, usage},
        {{"a", "b", "c", "-h"}, usage},
        {{"a", "b"}, "Invalid parameter(s)\r\n" + usage},
        {{}, "Invalid parameter(s)\r\n" + usage},
        {{"/debug"}, "Invalid parameter(s)\r\n" + usage},
    };
    for (const Case& c : cases) {
        const auto r = RunProcess(tscmd, c.Args, "\n");
        EXPECT_EQ(r.Status, 0);
        EXPECT_EQ(r.Out, c.Out);
        EXPECT_EQ(r.Err, "");
    }
}

TEST(Console, DebugWaitsForOneLineAlsoAfterTheUsage) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-h", "-DEBUG"}, std::vector<std::string>{"/Debug"}}) {
        std::istringstream in("first line\nsecond line\n");
        std::ostringstream out, err;
        EXPECT_EQ(RunConsoleProgram(args, out, err, in), 0);
        std::string rest;
        std::getline(in, rest);
        EXPECT_EQ(rest, "second line");
    }
    std::istringstream in("untouched\n");
    std::ostringstream out, err;
    RunConsoleProgram({"-h"}, out, err, in);
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest, "untouched");
}

TEST_F(ConsoleTest, OutputTreeKeepsFoldersBelowTheCommonPrefix) {
    struct Case {
        std::vector<std::string> Entries;
        std::vector<std::string> Outputs;
    };
    const Case cases[] = {
        {{"site/index.htm", "site/sub/a.htm"}, {"out/index.htm", "out/sub/a.htm"}},
        {{"site/web/a.htm", "site/webs/b.htm"}, {"out/b/a.htm", "out/bs/b.htm"}},
        {{"site/x.htm"}, {"out/x.htm"}},
        {{"site/a/deep/p.htm", "site/a/q.htm"}, {"out/deep/p.htm", "out/q.htm"}},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir / "out");
        std::string expectedOut;
        for (const std::string& e : c.Entries) {
            write(e, "<p>  x  </p>\n");
            expectedOut += "Compressing " + fs::path(e).filename().string() + "......Done\r\n";
        }
        const auto r = RunProcess(tscmd, {normalTse, list(c.Entries), (dir / "out").string()});
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(r.Err, "");
        ASSERT_GE(r.Out.size(), expectedOut.size());
        EXPECT_EQ(r.Out.substr(0, expectedOut.size()), expectedOut);
        EXPECT_TRUE(std::regex_match(r.Out.substr(expectedOut.size()), timingLine)) << r.Out;
        for (const std::string& o : c.Outputs)
            EXPECT_EQ(read(o), "<p> x</p>") << o;
    }
}

// A list file named without a folder, run from the site's folder: its
// entries are relative to the working folder and still placed by their
// folders below the site.
TEST_F(ConsoleTest, RelativeEntriesArePlacedByTheirFullPaths) {
    struct Case {
        std::vector<std::string> Entries;
        std::vector<std::string> Outputs;
    };
    const Case cases[] = {
        {{"index.htm", "sub/a.htm"}, {"out/index.htm", "out/sub/a.htm"}},
        {{"a/x.htm", "b/y.htm"}, {"out/a/x.htm", "out/b/y.htm"}},
        {{"sub/../index.htm", "sub/a.htm"}, {"out/index.htm", "out/sub/a.htm"}},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir / "site");
        std::string text = "#BEGIN_COMPRESS_FILES\r\n";
        for (const std::string& e : c.Entries) {
            write("site/" + fs::path(e).lexically_normal().string(), "<p>  x  </p>\n");
            text += e + "\r\n";
        }
        write("site/list.ls5", text + "#END_COMPRESS_FILES\r\n");
        const auto r =
            RunProcess(tscmd, {normalTse, "list.ls5", "out"}, {}, {}, (dir / "site").string());
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(r.Err, "") << c.Entries.front();
        for (const std::string& o : c.Outputs)
            EXPECT_EQ(read("site/" + o), "<p> x</p>") << o;
    }
}

TEST_F(ConsoleTest, ListFileForms) {
    write("site/a.htm", "<b>a</b>");
    write("site/b.htm", "<b>b</b>");
    const std::string ls5 = write("m3u.ls5", "#BEGIN_COMPRESS_FILES\r\n#EXTINF:10,title\r\n" +
                                                 (dir / "site/a.htm").string() +
                                                 "\r\nsite/b.htm\r\n#END_COMPRESS_FILES\r\n");
    auto r = RunProcess(tscmd, {normalTse, ls5, (dir / "out1").string()});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(read("out1/a.htm"), "<b>a</b>");
    EXPECT_EQ(read("out1/b.htm"), "<b>b</b>"); // relative to the list file's folder

    const std::string lst = write("old.lst", (dir / "site/a.htm").string() + "\n" +
                                                 (dir / "site/gone.htm").string() + "\n");
    r = RunProcess(tscmd, {normalTse, lst, (dir / "out2").string()});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out.substr(0, 29), "Compressing a.htm......Done\r\n");
    EXPECT_TRUE(fs::exists(dir / "out2/a.htm"));

    r = RunProcess(tscmd, {normalTse, (dir / "missing.ls5").string(), (dir / "out3").string()});
    EXPECT_EQ(r.Status, 0);
    EXPECT_TRUE(std::regex_match(r.Out, timingLine)) << r.Out;
}

TEST_F(ConsoleTest, EngineMessagesGoToStandardErrorWithThePath) {
    const std::string page = write("site/p.htm", "<p>x<a");
    const auto r = RunProcess(tscmd, {normalTse, list({"site/p.htm"}), (dir / "out").string()});
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Err, page + ": [Error] (1,6): Expect White Space Or End\n");
    EXPECT_EQ(read("out/p.htm"), "<p>x<a>");
}

TEST_F(ConsoleTest, FailuresNameTheFileAndStopWithoutHalfWrittenFiles) {
    write("site/a.htm", "<p>a</p>");
    write("site/b.htm", "<p>b</p>");
    // The data file cannot be read.
    auto r = RunProcess(tscmd, {(dir / "no.tse").string(), list({"site/a.htm"}), "out"});
    EXPECT_NE(r.Status, 0);
    EXPECT_NE(r.Err.find("no.tse"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("No such file"), std::string::npos) << r.Err;

    // The second entry disappeared: the first output stays, the program stops.
    r = RunProcess(tscmd, {normalTse, list({"site/a.htm", "site/gone.htm", "site/b.htm"}),
                           (dir / "out").string()});
    EXPECT_NE(r.Status, 0);
    EXPECT_NE(r.Err.find("gone.htm"), std::string::npos) << r.Err;
    EXPECT_EQ(read("out/a.htm"), "<p>a</p>");
    EXPECT_FALSE(fs::exists(dir / "out/b.htm"));

    // A target folder that cannot be created.
    write("blocker", "a file where a folder should be");
    r = RunProcess(tscmd, {normalTse, list({"site/a.htm"}), (dir / "blocker/out").string()});
    EXPECT_NE(r.Status, 0);
    EXPECT_NE(r.Err.find("blocker"), std::string::npos) << r.Err;
}

TEST_F(ConsoleTest, InputAndOutputTheSameFile) {
    const std::string page = write("site/a.htm", "<p>   same   </p>");
    const auto r = RunProcess(tscmd, {normalTse, list({"site/a.htm"}), (dir / "site").string()});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(read("site/a.htm"), "<p> same</p>");
}

TEST(Console, TimingLineUsesTheLocaleSeparators) {
    struct Grouping : std::numpunct<char> {
        char do_thousands_sep() const override { return ','; }
        std::string do_grouping() const override { return "\3"; }
    };
    const std::locale grouped(std::locale::classic(), new Grouping);
    EXPECT_EQ(FormatSeconds(1234.5, grouped), "1,234.500000");
    EXPECT_EQ(FormatSeconds(0.0123456789, std::locale::classic()), "0.012346");
}

// Locales with other number formats than the C locale's, made by localedef
// (Debian package locales) once for these tests; the C library finds them
// through LOCPATH. fr_FR separates thousands with a character of three bytes.
class UserLocaleTest : public ConsoleTest {
  protected:
    static void SetUpTestSuite() {
        locales = new tessaly::testing::TempFolder("tessaly-locales");
        for (const std::string input : {"de_DE", "en_US", "fr_FR"}) {
            const auto made =
                RunProcess("/usr/bin/localedef", {"-i", input, "-f", "UTF-8",
                                                  (locales->Path() / input).string() + ".UTF-8"});
            ASSERT_EQ(made.Status, 0) << "localedef made no " << input << " locale: " << made.Err;
        }
    }
    static void TearDownTestSuite() {
        delete locales;
        locales = nullptr;
    }
    static tessaly::testing::TempFolder* locales;
};
tessaly::testing::TempFolder* UserLocaleTest::locales = nullptr;

// In process: the number format of the made locales, the C locales and a
// locale that is missing, as the C++ library takes it from the whole locale
// (the separator of three bytes becomes a space); the program's C locale is as
// before. (The expected parts are written out: the C library keeps some
// memory for good when std::locale("") reads locales through LOCPATH, which
// the leak checker of the sanitizer build reports.)
TEST_F(UserLocaleTest, NumberFormatOfTheUsersLocale) {
    const auto saved = [](const char* Name) -> std::optional<std::string> {
        const char* value = std::getenv(Name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto savedPath = saved("LOCPATH");
    const auto savedAll = saved("LC_ALL");
    setenv("LOCPATH", locales->Path().c_str(), 1);
    struct Case {
        const char* Name;
        char Point;
        char Separator;
        std::string Grouping;
        std::string Seconds; // 1234567.25 on the timing line
    };
    const Case cases[] = {
        {"de_DE.UTF-8", ',', '.', "\3\3", "1.234.567,250000"},
        {"en_US.UTF-8", '.', ',', "\3\3", "1,234,567.250000"},
        {"fr_FR.UTF-8", ',', ' ', "\3", "1 234 567,250000"},
        {"C.UTF-8", '.', ',', "", "1234567.250000"},
        {"POSIX", '.', ',', "", "1234567.250000"},
        {"xx_XX.UTF-8", '.', ',', "", "1234567.250000"},
    };
    const std::string numbersBefore = std::setlocale(LC_NUMERIC, nullptr);
    for (const Case& k : cases) {
        setenv("LC_ALL", k.Name, 1);
        const std::locale loaded = UserLocale();
        const auto& format = std::use_facet<std::numpunct<char>>(loaded);
        EXPECT_EQ(format.decimal_point(), k.Point) << k.Name;
        EXPECT_EQ(format.thousands_sep(), k.Separator) << k.Name;
        EXPECT_EQ(format.grouping(), k.Grouping) << k.Name;
        EXPECT_EQ(FormatSeconds(1234567.25, loaded), k.Seconds) << k.Name;
        EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), numbersBefore) << k.Name;
    }
    for (const auto& [name, value] : {std::pair{"LOCPATH", savedPath}, {"LC_ALL", savedAll}}) {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
}

// The program itself (linked statically, where the C library loads locales
// differently) writes the timing line in the user's number format.
TEST_F(UserLocaleTest, TimingLineOfTheProgram) {
    write("site/a.htm", "<p>a</p>");
    const auto r = RunProcess(tscmd, {normalTse, list({"site/a.htm"}), (dir / "out").string()}, "",
                              {"LOCPATH=" + locales->Path().string(), "LC_ALL=de_DE.UTF-8"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_TRUE(std::regex_search(r.Out, std::regex(R"(Compressed in [0-9]+,[0-9]{6} seconds\.)")))
        << r.Out;
}

// Parallel runs: the same lines in list order, the same messages and the
// same outputs as a run without -j.
class ParallelTest : public ConsoleTest {
  protected:
    // Runs tscmd on Entries with the engine file, without and with Jobs, and
    // expects the same standard output (less the timing line), standard
    // error and output files.
    void expectSameAsSequential(const std::string& Engine, const std::vector<std::string>& Entries,
                                const std::string& Jobs, const std::string& Note = "") {
        const std::string entries = list(Entries);
        const auto one = RunProcess(tscmd, {Engine, entries, (dir / "one").string()});
        const auto many = RunProcess(tscmd, {Engine, entries, (dir / "many").string(), Jobs});
        EXPECT_EQ(one.Status, many.Status);
        const auto lines = [](const std::string& Out) {
            return Out.substr(0, Out.rfind("Compressed in"));
        };
        EXPECT_EQ(lines(many.Out), lines(one.Out));
        EXPECT_EQ(many.Err, Note + one.Err);
        for (const std::string& e : Entries) {
            const std::string name = fs::path(e).filename().string();
            EXPECT_EQ(fs::exists(dir / "many" / name), fs::exists(dir / "one" / name)) << name;
            if (fs::exists(dir / "one" / name)) {
                EXPECT_EQ(read("many/" + name), read("one/" + name)) << name;
            }
        }
    }
};

TEST_F(ParallelTest, SameLinesMessagesAndOutputs) {
    std::vector<std::string> entries;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "site/p" + std::to_string(i) + ".htm";
        // Every third page has an error message; the pages differ in size so
        // that they finish out of order.
        write(name, std::string(static_cast<std::size_t>(i % 4) * 20000, ' ') + "<p>  " +
                        std::to_string(i) + "  </p><!-- c -->" + (i % 3 == 0 ? "<a" : ""));
        entries.push_back(name);
    }
    // A file no option set matches keeps the comment switch of the file
    // before it in the list, in whichever compressor it lands (here fresh
    // ones, while the first compressor works on a large page).
    write("site/big.htm", std::string(300000, ' ') + "<p>big</p><!-- c -->");
    entries.insert(entries.begin(), "site/big.htm");
    for (int i = 0; i < 4; ++i) {
        const std::string name = "site/q" + std::to_string(i) + ".xyz";
        write(name, "<p>q</p><!-- kept or not -->");
        entries.insert(entries.begin() + 1, name);
    }
    expectSameAsSequential(normalTse, entries, "-j3");
    expectSameAsSequential(normalTse, entries, "/J2");
    expectSameAsSequential(normalTse, entries, "-j1");
}

TEST_F(ParallelTest, RenamingOrScriptStateRunsOneFileAtATime) {
    write("site/a.htm", "<script>var count = 1; count++;</script>");
    write("site/b.htm", "<script>var total = 2;</script>");
    const std::string renaming =
        write("renaming.tse", "<tsnv version=1><file id=html name=Pages wildcard=*.htm "
                              "jsc=VariableRenaming><tag name=script container=true "
                              "OnParseContent=_JScript><tag name=/script></file></tsnv>");
    expectSameAsSequential(renaming, {"site/a.htm", "site/b.htm"}, "-j2",
                           "tscmd: an option set renames JavaScript variables, whose names carry "
                           "from one file to the next: compressing one file at a time\n");
    EXPECT_EQ(read("many/b.htm"), "<script>var b=2;</script>");

    const std::string globals =
        write("globals.tse", "<tsnv version=1><script>var Seen: Integer;\n"
                             "procedure Post(S: string; var Position: Integer);\n"
                             "begin Seen := Seen + 1; end;</script>"
                             "<file id=html name=Pages wildcard=*.htm posttaghandler=Post>"
                             "<tag name=__default></file></tsnv>");
    expectSameAsSequential(globals, {"site/a.htm", "site/b.htm"}, "-j2",
                           "tscmd: the engine script has global variables, which carry from one "
                           "file to the next: compressing one file at a time\n");
}

TEST_F(ParallelTest, FailureStopsInListOrder) {
    write("site/a.htm", "<p>a</p>");
    write("site/b.htm", "<p>b</p>");
    const auto r =
        RunProcess(tscmd, {normalTse, list({"site/a.htm", "site/gone.htm", "site/b.htm"}),
                           (dir / "out").string(), "-j2"});
    EXPECT_NE(r.Status, 0);
    EXPECT_EQ(r.Out, "Compressing a.htm......Done\r\nCompressing gone.htm...\r\n");
    EXPECT_NE(r.Err.find("gone.htm"), std::string::npos) << r.Err;
    EXPECT_EQ(read("out/a.htm"), "<p>a</p>");
}

// The largest files are begun first. When one fails, the smaller files
// before it in the list are still compressed and reported; the files after
// it are not reported (the largest one was begun before the failure).
TEST_F(ParallelTest, FailureOfALargeFileBegunFirst) {
    write("site/a.htm", "<p>a</p>");
    write("site/b.htm", "<p>b</p>");
    write("site/big.htm", std::string(200000, ' ') + "<p>big</p>");
    write("site/c.htm", std::string(2000000, ' ') + "<p>c</p>");
    // A folder where the output of big.htm should go cannot be replaced.
    write("out/big.htm/keep", "");
    const auto r = RunProcess(
        tscmd, {normalTse, list({"site/a.htm", "site/b.htm", "site/big.htm", "site/c.htm"}),
                (dir / "out").string(), "-j2"});
    EXPECT_NE(r.Status, 0);
    EXPECT_EQ(r.Out, "Compressing a.htm......Done\r\nCompressing b.htm......Done\r\n"
                     "Compressing big.htm...\r\n");
    EXPECT_NE(r.Err.find("big.htm"), std::string::npos) << r.Err;
    EXPECT_EQ(read("out/a.htm"), "<p>a</p>");
    EXPECT_EQ(read("out/b.htm"), "<p>b</p>");
}

TEST_F(ParallelTest, BadJobCounts) {
    write("site/a.htm", "<p>a</p>");
    for (const char* jobs : {"-j", "-j0", "-jx", "-j65", "-j100"}) {
        const auto r =
            RunProcess(tscmd, {normalTse, list({"site/a.htm"}), (dir / "out").string(), jobs});
        EXPECT_EQ(r.Status, 2) << jobs;
        EXPECT_EQ(r.Out, "") << jobs;
        EXPECT_EQ(r.Err, "tscmd: -j needs a number of compressors from 1 to 64, as in -j4\n")
            << jobs;
    }
}

// The threads are made before their task is known: each runs the task once
// with a compressor of its own, and threads that get no task end (also when
// Start is never called) instead of waiting for ever.
TEST(WorkerThreads, EachThreadRunsTheTaskOnceOrEndsWithoutIt) {
    std::mutex lock;
    // Kept alive, so that no compressor's address is taken again.
    std::vector<std::unique_ptr<TCompressor>> given;
    {
        TWorkerThreads threads(3);
        EXPECT_EQ(threads.Count(), 3);
        threads.Start([&](std::unique_ptr<TCompressor> Compressor) {
            std::lock_guard guard(lock);
            given.push_back(std::move(Compressor));
        });
        threads.Start([&](std::unique_ptr<TCompressor>) { ADD_FAILURE() << "a second task ran"; });
        threads.Join();
    }
    ASSERT_EQ(given.size(), 3u);
    std::set<const TCompressor*> distinct;
    for (const auto& c : given)
        distinct.insert(c.get());
    EXPECT_EQ(distinct.count(nullptr), 0u);
    EXPECT_EQ(distinct.size(), 3u);
    TWorkerThreads unused(2);
    TWorkerThreads ended(2);
    ended.Start(nullptr);
    ended.Join();
}

TEST(OutputPaths, PrefixAndPlacement) {
    const TOutputPlan plan = PlanOutputs({"/site/web/a.htm", "/site/webs/b.htm", "rel/c.htm"});
    EXPECT_EQ(plan.PrefixLength, 9u);
    EXPECT_EQ(plan.Unplaced, std::vector<std::size_t>{2});
    EXPECT_EQ(OutputPathFor("/site/web/a.htm", 9, "/out"), "/out/b/a.htm");
    EXPECT_EQ(OutputPathFor("/site/webs/b.htm", 9, "/out/"), "/out/bs/b.htm");
    EXPECT_EQ(PlanOutputs({}).PrefixLength, 0u);
}

} // namespace
} // namespace tessaly
