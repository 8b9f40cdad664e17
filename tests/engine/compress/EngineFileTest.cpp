/*
 * Loads engine files into TCompressor through LoadDataFile and checks what each load leaves: the
 * returned flag, the number of file option sets, the LoadFailure text, the recorded messages and
 * the parsed options themselves. The EngineFileTest fixture gives every test its own temporary
 * folder, and write() puts an engine text there and returns the path to hand to LoadDataFile.
 * Other tests read fixed engine files from the source tree: include chains from dataDir, and the
 * default Normal.tse and Strong.tse. Those tests compress pages with the loaded engines, copy an
 * engine with CopyEngineOf, and compile its script through RunAside. FileOptions is read only
 * after a load; a load that fails still keeps the sets read before the failure.
 */
#include "engine/compress/Compressor.h"
#include "engine/compress/FileIO.h"
#include "tests/engine/compress/CompressTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

namespace tessaly {
namespace {

namespace fs = std::filesystem;

// Engine files for the include, cycle and broken-include tests. They are opened by absolute path,
// so the working directory does not matter to them.
const fs::path dataDir = fs::path(TESSALY_SOURCE_DIR) / "tests/data/engine";

// A folder of its own for each test, removed afterwards.
class EngineFileTest : public ::testing::Test {
  protected:
    // Overwrites any earlier file of the same name, so LoadResults reuses "e.tse" and each case
    // reads only its own text.
    std::string write(const std::string& name, const std::string& text) {
        return temp.Write(name, text).string();
    }

    // Declared before dir because dir is initialised from temp.Path(), and members are initialised
    // in declaration order.
    testing::TempFolder temp{"tessaly-engine"};
    const fs::path dir = temp.Path();
};

// One engine text and the outcome its load must have.
struct LoadCase {
    const char* Name;
    const char* Engine;
    bool Loads;
    // Number of file option sets after the load, taken as 0 when FileOptions is null. A failed
    // load can still leave sets, as in "duplicate p and P".
    int Sets;
    const char* Failure; // part of LoadFailure, or "" for none
};

// The cases show the rules LoadDataFile keeps. Version "1" and 0 load, while "1.0" and 2 fail, and
// a version attribute that is not first is not checked. The root element need not be tsnv. Tag
// names clash regardless of case. tag, attrs and attr must follow their parents. Elements before
// the first file or script, and unknown ones, are skipped, and so are includes before the first
// file and missing include files. A script must hold text or name a readable file.
TEST_F(EngineFileTest, LoadResults) {
    const LoadCase cases[] = {
        {"root only", "<tsnv>", true, 0, ""},
        {"version 1", "<tsnv version=1><file id=a wildcard=*.a>", true, 1, ""},
        {"version \"1\"", "<tsnv version=\"1\"><file id=a>", true, 1, ""},
        {"version 0", "<tsnv version=0><file id=a>", true, 1, ""},
        {"version 1.0", "<tsnv version=\"1.0\"><file id=a>", false, 0, "version"},
        {"version 2", "<tsnv version=2><file id=a>", false, 0, "version"},
        {"version not first", "<tsnv x=1 version=2><file id=a>", true, 1, ""},
        {"no root", "<other version=5><file id=a>", true, 1, ""},
        {"duplicate p and P", "<tsnv><file id=h><tag name=p><tag name=P>", false, 1,
         "Tag Option List does not allow duplicates"},
        {"tag before file", "<tsnv><script>x</script><tag name=p><file id=h>", false, 0,
         "tag element"},
        {"attrs before tag", "<tsnv><file id=h><attrs name=x>", false, 1, "attrs element"},
        {"attr before attrs", "<tsnv><file id=h><tag name=p><attr name=x matchvalue=mvNone>", false,
         1, "attr element"},
        {"attr without matchvalue", "<tsnv><file id=h><tag name=p><attrs name=x><attr name=x>",
         false, 1, "Unknown Attribute \"\" found"},
        {"unknown matchvalue",
         "<tsnv><file id=h><tag name=p><attrs name=x><attr name=x matchvalue=mvLike>", false, 1,
         "Unknown Attribute \"mvLike\" found"},
        {"elements before script or file are ignored", "<tsnv><tag name=p><attrs><file id=h>", true,
         1, ""},
        {"unknown elements ignored", "<tsnv><file id=h><whatever><tag name=p></tag></file>", true,
         1, ""},
        {"include before the first file is not read",
         "<tsnv><include src=\"/no/such/file\"><tag name=p><file id=h>", true, 1, ""},
        {"missing include ignored", "<tsnv><file id=h><include src=\"no-such.tse\">", true, 1, ""},
        {"script without text", "<tsnv><script></script>", false, 0, "holds no script"},
        {"missing script file", "<tsnv><script src=\"no-such.pas\">", false, 0, "no-such.pas"},
    };
    for (const LoadCase& c : cases) {
        TCompressor compressor;
        // Each case gets a fresh compressor, so no sets or messages carry over from the case
        // before.
        const bool loaded = compressor.LoadDataFile(write("e.tse", c.Engine));
        EXPECT_EQ(loaded, c.Loads) << c.Name;
        const int sets = compressor.FileOptions ? compressor.FileOptions->Count() : 0;
        EXPECT_EQ(sets, c.Sets) << c.Name;
        // An empty Failure means LoadFailure must be empty. Otherwise the failure only has to
        // contain that text.
        if (*c.Failure == '\0')
            EXPECT_EQ(compressor.LoadFailure, "") << c.Name;
        else
            EXPECT_NE(compressor.LoadFailure.find(c.Failure), std::string::npos)
                << c.Name << ": " << compressor.LoadFailure;
        // Whether the load succeeds or fails, no parsed node of the engine file is left on the
        // compressor.
        EXPECT_EQ(compressor.FirstNode, nullptr) << c.Name;
    }
}

// Element and attribute names match regardless of case, values are trimmed (" html " gives "html")
// and entities are decoded ("&amp;" gives "&"). Booleans take TRUE, true, 1 or 2 but not "yes".
// "$3" reads as 3 and "x" as 0 for a number. Two of the file attributes shown set CssBreakStyle
// and JsVariableRenaming.
TEST_F(EngineFileTest, AttributeKinds) {
    TCompressor compressor;
    ASSERT_TRUE(compressor.LoadDataFile(write(
        "k.tse", "<TSNV Version=1>"
                 "<FILE ID=\" html \" Name='Web &amp; pages' WildCard=\"*.htm\" inherit=base "
                 "pretaghandler=\"\" RemoveComments=yes IgnoreUnknownTags=TRUE InTagOnPreTag=1 "
                 "cssc=\"BreakStyle:LF\" jsc=\"VariableRenaming\">"
                 "<Tag Name=\" b \" DeleteTag=2 RemoveQuote=$3 PackString=\"1\" packstring=2 "
                 "ReplaceWith=strong Container=true DeleteEmptyAttr=false "
                 "RemovePrecedingWhitespace=x>"
                 "<attrs name=t value=v deleteattr=1 DeleteNode=1 RemoveQuote=2>"
                 "<attr name=t value=\"a&lt;b\" VALUE=second matchname=true BooleanOperation=boor "
                 "matchvalue=MVCONTAINS>"
                 "<attrs name=u DeleteTag=0 DeleteNode=1>"
                 "<file id=second cssc=x>")));
    // Safe to dereference only because the ASSERT above stops the test when the load failed.
    const TFileOptionList& sets = *compressor.FileOptions;
    ASSERT_EQ(sets.Count(), 2);
    const TTagOptionList& html = *sets.Items(0);
    EXPECT_EQ(html.Id, "html");
    EXPECT_EQ(html.Name, "Web & pages");
    EXPECT_EQ(html.Wildcard, "*.htm");
    EXPECT_EQ(html.Inherit, "base");
    EXPECT_FALSE(html.RemoveComments); // "yes" is not a Boolean
    EXPECT_TRUE(html.IgnoreUnknownTags);
    EXPECT_TRUE(html.InTagOnPreTag);
    EXPECT_EQ(html.CssBreakStyle, 1);
    EXPECT_TRUE(html.JsVariableRenaming);
    ASSERT_EQ(html.Count(), 1);
    const TTagOption& b = *html.Items(0);
    EXPECT_EQ(b.Name, "b");
    EXPECT_TRUE(b.DeleteTag);
    EXPECT_EQ(b.RemoveQuote, 3);
    EXPECT_EQ(b.PackString, 1); // the first of two attributes of one name
    EXPECT_EQ(b.ReplaceWith, "strong");
    EXPECT_TRUE(b.Container);
    EXPECT_FALSE(b.DeleteEmptyAttr);
    EXPECT_EQ(b.RemovePrecedingWhitespace, 0);
    ASSERT_EQ(b.AttrOptions.size(), 2u);
    EXPECT_TRUE(b.AttrOptions[0].DeleteAttr);
    EXPECT_TRUE(b.AttrOptions[0].DeleteTag);  // from DeleteNode
    EXPECT_FALSE(b.AttrOptions[1].DeleteTag); // DeleteTag wins over DeleteNode
    ASSERT_EQ(b.AttrOptions[0].Conditions.size(), 1u);
    const TAttrCondition& c = b.AttrOptions[0].Conditions[0];
    // As with PackString, the second VALUE attribute of the same attr is ignored.
    EXPECT_EQ(c.Value, "a<b");
    EXPECT_TRUE(c.MatchName);
    EXPECT_EQ(c.BooleanOperation, boOr);
    EXPECT_EQ(c.MatchValue, mvContains);

    const TTagOptionList& second = *sets.Items(1);
    EXPECT_FALSE(second.RemoveComments); // absent is false, although new sets start true
    EXPECT_EQ(second.CssBreakStyle, 0);
    EXPECT_FALSE(second.JsVariableRenaming);
}

// An unreadable engine file throws EFileError instead of returning false. FAIL is reached only if
// nothing was thrown.
TEST_F(EngineFileTest, FileThatCannotBeReadNamesItself) {
    TCompressor compressor;
    try {
        compressor.LoadDataFile((dir / "absent.tse").string());
        FAIL() << "no exception";
    } catch (const EFileError& e) {
        EXPECT_NE(std::string(e.what()).find("absent.tse"), std::string::npos) << e.what();
    }
}

// The working directory is moved to the empty temporary folder, so the includes can only be found
// beside include-main.tse. It is restored before the ASSERT below, so a failed load cannot leave
// it changed.
TEST_F(EngineFileTest, IncludesSpliceInPlaceAndResolveBesideTheirFile) {
    const fs::path previous = fs::current_path();
    fs::current_path(dir); // the includes do not exist relative to this folder
    TCompressor compressor;
    const bool loaded = compressor.LoadDataFile((dataDir / "include-main.tse").string());
    fs::current_path(previous);
    ASSERT_TRUE(loaded) << compressor.LoadFailure << compressor.Errors.Text();
    ASSERT_EQ(compressor.FileOptions->Count(), 2);
    EXPECT_EQ(compressor.FileOptions->Items(0)->Id, "css");
    EXPECT_EQ(compressor.FileOptions->Items(1)->Id, "html");
    // The third argument is a set index (FindOptionSet returns one, -1 for none). Under set 1, the
    // html set, b becomes strong with its spaces kept, while the text of i is packed to single
    // spaces.
    EXPECT_EQ(testing::Compress(compressor, "<b>x   y</b><i>a   b</i>", 1),
              "<strong>x   y</strong><i>a b</i>");
}

// The failure names the file that closes the cycle.
TEST_F(EngineFileTest, IncludeCycleFailsWithTheFileNamed) {
    TCompressor compressor;
    EXPECT_FALSE(compressor.LoadDataFile((dataDir / "include-cycle.tse").string()));
    EXPECT_NE(compressor.LoadFailure.find("cycle-a.tse"), std::string::npos)
        << compressor.LoadFailure;
    // What was read before the cycle stays.
    ASSERT_EQ(compressor.FileOptions->Count(), 1);
    // The one set keeps the two tag options read before the cycle was found.
    EXPECT_EQ(compressor.FileOptions->Items(0)->Count(), 2);
}

// A file that includes itself fails, naming itself.
TEST_F(EngineFileTest, SelfIncludeAndIncludeBombStop) {
    TCompressor self;
    EXPECT_FALSE(self.LoadDataFile(write("self.tse", "<tsnv><file id=a><include src=self.tse>")));
    EXPECT_NE(self.LoadFailure.find("self.tse"), std::string::npos);

    // Each level includes the next one ten times: far more includes than any
    // real engine file has.
    for (int level = 0; level < 6; ++level) {
        std::string text;
        for (int i = 0; i < 10; ++i)
            text += "<include src=\"l" + std::to_string(level + 1) + ".tse\">";
        // l0 to l5 hold only includes, and their content is spliced into bomb.tse's file set.
        // Unbounded, l0 would pull in 10 copies of l1, 100 of l2 and so on, up to 1,000,000 of l6:
        // 1,111,110 includes in all. The load must stop well before that with a failure that
        // mentions includes.
        write("l" + std::to_string(level) + ".tse", text);
    }
    write("l6.tse", "<!-- the last level holds nothing -->");
    TCompressor bomb;
    EXPECT_FALSE(bomb.LoadDataFile(write("bomb.tse", "<tsnv><file id=a><include src=l0.tse>")));
    EXPECT_NE(bomb.LoadFailure.find("includes"), std::string::npos) << bomb.LoadFailure;
}

// A parse error inside an included file fails the whole load, and that parse message is the first
// one recorded.
TEST_F(EngineFileTest, BrokenIncludeFailsTheLoad) {
    TCompressor compressor;
    EXPECT_FALSE(compressor.LoadDataFile((dataDir / "include-broken.tse").string()));
    ASSERT_FALSE(compressor.Errors.Empty());
    EXPECT_EQ(compressor.Errors.Items(0).Code, ecExpectWhiteSpaceOrEnd);
}

// A second load discards the sets of the first: only the *.x set remains, so no set matches
// page.html any more.
TEST_F(EngineFileTest, LoadReplacesTheSets) {
    TCompressor compressor;
    ASSERT_TRUE(compressor.LoadDataFile((dataDir / "basic.tse").string()));
    EXPECT_EQ(compressor.FileOptions->Count(), 2);
    ASSERT_TRUE(compressor.LoadDataFile(write("one.tse", "<tsnv><file id=x wildcard=*.x>")));
    ASSERT_EQ(compressor.FileOptions->Count(), 1);
    EXPECT_EQ(compressor.FileOptions->FindOptionSet("page.html"), -1);
}

// Tried compresses every fixture page as Loaded does, with as many messages.
void expectSameOnFixtures(TCompressor& Tried, TCompressor& Loaded, const std::string& What) {
    const fs::path fixtures = fs::path(TESSALY_SOURCE_DIR) / "tests/pages/fixtures";
    for (const auto& entry : fs::directory_iterator(fixtures)) {
        const std::string text = ReadWholeFile(entry.path().string());
        // The set is chosen once by Loaded and used for both compressors, so both run under the
        // same set index, or -1 when no wildcard matches.
        const std::int32_t set =
            Loaded.FileOptions->FindOptionSet(entry.path().filename().string());
        EXPECT_EQ(testing::Compress(Tried, text, set), testing::Compress(Loaded, text, set))
            << What << ": " << entry.path().filename();
        EXPECT_EQ(Tried.Errors.Count(), Loaded.Errors.Count())
            << What << ": " << entry.path().filename();
        // Messages accumulate until cleared, so clearing after each page makes the counts compare
        // page by page.
        Tried.ClearErrors();
        Loaded.ClearErrors();
    }
}

// The default engine files keep a tag of a server page (start or end tag) as
// it stands when it holds server code or an expression the server fills in,
// wherever in the tag that stands (after a ">" or a quote of the other kind
// inside quotes, past the first 256 characters), and compress the other
// tags: "#" and "$" that start no expression, a tag that a stray quote leaves
// open.
TEST_F(EngineFileTest, DefaultEnginesKeepTagsHoldingServerCode) {
    // Long enough to put the attribute after it past the first 256 characters of the tag.
    const std::string pad(300, 'x');
    struct Case {
        const char* File;
        std::string In;
        std::string Out;
    };
    // Where Out equals In, the tag must be kept exactly as written, spaces and quotes included.
    // The other cases show the compressed form: spaces packed, quotes removed and, in the
    // stray-quote case, the tag left open by the quote is kept while the next one is compressed.
    const Case cases[] = {
        {"a.php", R"(<span   class="a>b"   title="<?= $t ?>">x</span>)",
         R"(<span   class="a>b"   title="<?= $t ?>">x</span>)"},
        {"a.jsp", R"(<span   class="a>b"   title="${bean.title}">x</span>)",
         R"(<span   class="a>b"   title="${bean.title}">x</span>)"},
        {"a.jsp", R"(<span   title='say "hi"'   data-v="#{bean.value}">x</span>)",
         R"(<span   title='say "hi"'   data-v="#{bean.value}">x</span>)"},
        {"a.jsp", R"(<span   class='it"s'   title="${x}">x</span>)",
         R"(<span   class='it"s'   title="${x}">x</span>)"},
        {"a.jsp", "<span   data-long=\"" + pad + "\"   title=\"${bean.late}\">x</span>",
         "<span   data-long=\"" + pad + "\"   title=\"${bean.late}\">x</span>"},
        {"a.cfm", R"(<span   title="#name#"   class="x">x</span>)",
         R"(<span   title="#name#"   class="x">x</span>)"},
        {"a.jsp", R"(<c:out   value="x"/>)", R"(<c:out   value="x"/>)"},
        {"a.php", "<scripts   runat=server>x", "<scripts   runat=server>x"},
        {"a.php", R"(<a   href="#top"   class="anchor">x</a>)", "<a href=#top class=anchor>x</a>"},
        {"a.php", R"(<span   title="$5"   class="price">x</span>)",
         "<span title=$5 class=price>x</span>"},
        {"a.cfm", R"(<span   title="#name"   class="x">x</span>)",
         "<span title=#name class=x>x</span>"},
        {"a.php", "<span   data-long=\"" + pad + "\"   class=\"plain\">x</span>",
         "<span data-long=" + pad + " class=plain>x</span>"},
        {"a.php", R"(<span   class="a"   title='b'>x</span>)", "<span class=a title=b>x</span>"},
        {"a.php", R"(<span   class="a  title=b>x</span> <i   class="c">y</i>)",
         R"(<span class="a  title=b>x</span> <i   class=" c">y</i>)"},
        // End tags: prefixed and CFML names, code or an expression inside,
        // a ">" inside quotes keep them as written; plain ones lose their
        // spaces.
        {"a.jsp", R"(<c:if test="${a}">x</c:if   >)", R"(<c:if test="${a}">x</c:if   >)"},
        {"a.cfm", "<cfif a>x</cfif   >", "<cfif a>x</cfif   >"},
        {"a.php", "<span>x</span   <?= $x ?>   >", "<span>x</span   <?= $x ?>   >"},
        {"a.php", "<span>x</span   <% x %>   >", "<span>x</span   <% x %>   >"},
        {"a.jsp", "<span>x</span   ${x}   >", "<span>x</span   ${x}   >"},
        {"a.jsp", "<span>x</span   #{x}   >", "<span>x</span   #{x}   >"},
        {"a.php", R"(<span>x</span title="a>b">)", R"(<span>x</span title="a>b">)"},
        {"a.php", "<span>x</span   >", "<span>x</span>"},
        {"a.php", "<b>x</B   >", "<b>x</B>"},
    };
    const fs::path top(TESSALY_SOURCE_DIR);
    // Both default engines must give the same output for every case.
    for (const char* engine : {"data/Normal.tse", "data/Strong.tse"}) {
        TCompressor c;
        ASSERT_TRUE(c.LoadDataFile((top / engine).string())) << c.LoadFailure;
        for (const Case& k : cases)
            EXPECT_EQ(testing::Compress(c, k.In, c.FileOptions->FindOptionSet(k.File)), k.Out)
                << engine << ", " << k.File << ": " << k.In;
    }
}

// A compressor that copies another's load compresses every fixture page as a
// compressor that loaded the file itself, also once the one it copied is
// gone: the copy keeps nothing of it.
TEST_F(EngineFileTest, CopiedEngineCompressesAsALoadedOne) {
    const fs::path top(TESSALY_SOURCE_DIR);
    for (const char* engine : {"data/Normal.tse", "data/Strong.tse"}) {
        const std::string file = (top / engine).string();
        TCompressor loaded;
        ASSERT_TRUE(loaded.LoadDataFile(file));
        // Held on the heap so it can be destroyed while copy is still in use.
        auto source = std::make_unique<TCompressor>();
        ASSERT_TRUE(source->LoadDataFile(file));
        TCompressor copy;
        copy.CopyEngineOf(*source);
        // Destroys the source before the copy compresses anything, so the copy cannot still be
        // using any of the source's data.
        source.reset();
        expectSameOnFixtures(copy, loaded, engine);
    }
}

// A script compiled through RunAside loads as one compiled in place: the
// same result, failure, messages in the same order and the same script,
// whether the other thread compiles it at once, after the load, or never
// (the load then compiles it itself).
TEST_F(EngineFileTest, ScriptCompiledAsideLoadsAsOneCompiledInPlace) {
    const fs::path top(TESSALY_SOURCE_DIR);
    // Included by bad-script.tse through a path relative to that file. Its unclosed "<a" makes the
    // parse report a message after the compiler's.
    write("parts/broken.tse", "<tag name=\"i\"/>\n<a");
    const std::string engines[] = {
        (top / "data/Normal.tse").string(),
        // A script that does not compile, then an included file whose parse
        // reports a message: the compiler's messages come first.
        write("bad-script.tse", "<tsnv><script>procedure P; begin X := ; end;</script>"
                                "<file id=a wildcard=*.a><include src=parts/broken.tse>"),
        // The second script replaces the first.
        write("two-scripts.tse", "<tsnv><script>procedure A; begin end;</script>"
                                 "<file id=a wildcard=*.a pretaghandler=B>"
                                 "<script>function B(var S: string; var P: integer): boolean;"
                                 " begin Result := False; end;</script>"),
        // An element after the script fails: the script still counts.
        write("fails-after.tse", "<tsnv><script>procedure A; begin end;</script>"
                                 "<file id=a wildcard=*.a><attrs name=x>"),
    };
    // When the compile job handed to RunAside runs: on a new thread as soon as it is handed over,
    // on this thread once LoadDataFile has returned, or not at all.
    enum class Aside { AtOnce, AfterTheLoad, Never };
    for (const std::string& engine : engines) {
        TCompressor inPlace;
        const bool loaded = inPlace.LoadDataFile(engine);
        for (const Aside mode : {Aside::AtOnce, Aside::AfterTheLoad, Aside::Never}) {
            const std::string what = engine + " (mode " + std::to_string(int(mode)) + ")";
            std::vector<std::thread> threads;
            std::vector<std::function<void()>> held;
            TCompressor aside;
            // The lambda captures threads and held by reference. Both live in this loop body, so
            // they outlive the load that calls the lambda.
            aside.RunAside = [&](std::function<void()> Job) {
                if (mode == Aside::AtOnce)
                    threads.emplace_back(std::move(Job));
                else
                    held.push_back(std::move(Job));
            };
            // In Never mode the held job is dropped, so this result must come from the load
            // compiling the script itself.
            EXPECT_EQ(aside.LoadDataFile(engine), loaded) << what;
            // Joined before any field is compared, so a compile running on another thread has
            // finished writing its results.
            for (std::thread& t : threads)
                t.join();
            if (mode == Aside::AfterTheLoad)
                for (const auto& job : held)
                    job();
            EXPECT_EQ(aside.LoadFailure, inPlace.LoadFailure) << what;
            EXPECT_EQ(aside.Errors.Text(), inPlace.Errors.Text()) << what;
            EXPECT_EQ(aside.ScriptSource, inPlace.ScriptSource) << what;
            EXPECT_EQ(aside.HandlerDeclarations.Count(), inPlace.HandlerDeclarations.Count())
                << what;
            EXPECT_EQ(aside.Executor != nullptr, inPlace.Executor != nullptr) << what;
            ASSERT_EQ(aside.FileOptions->Count(), inPlace.FileOptions->Count()) << what;
        }
        // Beyond matching the in-place load, Normal.tse must load with no messages. bad-script.tse
        // must list a compiler message first and the included file's parse message last.
        if (engine.ends_with("Normal.tse")) {
            ASSERT_TRUE(loaded);
            EXPECT_EQ(inPlace.Errors.Count(), 0);
        } else if (engine.ends_with("bad-script.tse")) {
            ASSERT_GE(inPlace.Errors.Count(), 2);
            EXPECT_EQ(inPlace.Errors.Items(0).Code, ecCompilerMessage);
            EXPECT_EQ(inPlace.Errors.Items(inPlace.Errors.Count() - 1).Code,
                      ecExpectWhiteSpaceOrEnd);
        }
    }
    // Compresses as one compiled in place.
    TCompressor inPlace;
    ASSERT_TRUE(inPlace.LoadDataFile(engines[0]));
    TCompressor aside;
    std::vector<std::thread> threads;
    // Every compile job runs on its own thread. They are joined before compressing, so the engine
    // is complete when the fixtures run.
    aside.RunAside = [&](std::function<void()> Job) { threads.emplace_back(std::move(Job)); };
    ASSERT_TRUE(aside.LoadDataFile(engines[0]));
    for (std::thread& t : threads)
        t.join();
    expectSameOnFixtures(aside, inPlace, engines[0]);
}

// 20,000 tags in one set, a quote left open at the end, and 20,000 attrs/attr pairs. The load
// result is not checked; the test only needs each load to return without leaving any parsed node.
TEST_F(EngineFileTest, HostileEngineFilesNeverHang) {
    std::string deep = "<tsnv><file id=a>";
    for (int i = 0; i < 20000; ++i)
        deep += "<tag name=t" + std::to_string(i) + ">";
    std::string broken = "<tsnv><file id=a wildcard='*";
    std::string attrs = "<tsnv><file id=a><tag name=p>";
    for (int i = 0; i < 20000; ++i)
        attrs += "<attrs name=x><attr name=x matchvalue=mvNone>";
    for (const std::string& text : {deep, broken, attrs}) {
        TCompressor compressor;
        compressor.LoadDataFile(write("h.tse", text));
        EXPECT_EQ(compressor.FirstNode, nullptr);
    }
}

} // namespace
} // namespace tessaly
