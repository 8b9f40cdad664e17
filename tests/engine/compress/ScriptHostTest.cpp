/*
 * Tests how a compressor hosts scripts from an engine file. It binds handlers by name and heading,
 * and runs them before the file, before and after each tag, after parsing, while writing output
 * and on tag content. It also checks that nothing a script does can break the node list. The
 * fixture writes an engine file into a temporary folder, with one option set that matches *.html,
 * and compresses through the set found for "page.html". Other tests load prepared engine files
 * from the test data folder. Messages pile up in c.Errors, so some tests clear them between steps
 * to keep each check to its own messages.
 */
#include "engine/compress/Compressor.h"
#include "engine/compress/FileIO.h"
#include "tests/engine/compress/CompressTestSupport.h"
#include "tests/support/NodeDump.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tessaly {
namespace {

namespace fs = std::filesystem;

// Built from the TESSALY_SOURCE_DIR macro, so the paths to the data files do not depend on the
// working directory.
const std::string dataDir = std::string(TESSALY_SOURCE_DIR) + "/tests/data/engine/";

// A compressor loaded from an engine file of the test data, or from text.
class ScriptHostTest : public ::testing::Test {
  protected:
    // An engine file with one set for *.html holding Tags, and Script.
    std::string engine(const std::string& Script, const std::string& SetAttributes,
                       const std::string& Tags = "<tag name=__default PackString=1>") {
        // Every call writes to the same name in the fixture's folder, so a second call overwrites
        // the first. Each test therefore loads a file right after writing it, as
        // WritelnOnlyWithAScriptLog does for its two compressors.
        const fs::path p = dir / "e.tse";
        // Binary mode keeps the text free of newline translation. The temporary stream is closed
        // at the end of this statement, so the file is complete before its path is returned and
        // loaded.
        std::ofstream(p, std::ios::binary)
            << "<tsnv version=1><script>" << EncodeScript(Script) << "</script>"
            << "<file id=html name=Pages wildcard=*.html IgnoreUnknownTags=true " << SetAttributes
            << ">" << Tags << "</file></tsnv>";
        return p.string();
    }
    // Escapes only '<' and '&', so the script's text is not taken as markup inside <script>. For
    // example, "I < Length(S)" is written as "I &lt; Length(S)".
    static std::string EncodeScript(const std::string& S) {
        std::string out;
        for (char c : S)
            out += c == '<'   ? std::string("&lt;")
                   : c == '&' ? std::string("&amp;")
                              : std::string(1, c);
        return out;
    }
    // FindOptionSet picks the set for "page.html", which is the one whose wildcard engine wrote as
    // *.html.
    std::string compress(TCompressor& c, const std::string& text) {
        return testing::Compress(c, text, c.FileOptions->FindOptionSet("page.html"));
    }

    // Declared before dir so that it is built first; dir reads temp.Path() in its own initializer.
    testing::TempFolder temp{"tessaly-script"};
    const fs::path dir = temp.Path();
};

TEST_F(ScriptHostTest, ServerCodeIsKeptByteForByte) {
    TCompressor c;
    // Each pair expects server code in <?php ?>, <?= ?> or <% %> to come out unchanged, while the
    // markup around it is still compressed. For example, two spaces before <?php become one, and
    // "<b  class='x'>" becomes "<b class=x>". A "?>" inside a quoted string does not end the
    // block, and a block that is never closed is kept to the end of the text.
    ASSERT_TRUE(c.LoadDataFile(dataDir + "server.tse")) << c.LoadFailure << c.Errors.Text();
    const std::string set = "x.php";
    struct Case {
        const char* In;
        const char* Out;
    };
    const Case cases[] = {
        {"<p>  <?php echo $a->b; ?>  </p>", "<p> <?php echo $a->b; ?> </p>"},
        {"<a href=<?php echo $a->b; ?>>x</a>", "<a href=<?php echo $a->b; ?>>x</a>"},
        {"<a href=\"<?php echo $a->b; ?>\"   title='t'>x</a>",
         "<a href=\"<?php echo $a->b; ?>\"   title='t'>x</a>"},
        {"<input type=\"checkbox\" <?php if ($c) { echo 'checked'; } ?>>",
         "<input type=\"checkbox\" <?php if ($c) { echo 'checked'; } ?>>"},
        {"<% If a > b Then %>\n  <b  class='x'>y</b>", "<% If a > b Then %>\n  <b class=x>y</b>"},
        {"<?= '?>' ?> <i>", "<?= '?>' ?> <i>"},
        {"<p>never closed <?php echo 1;", "<p>never closed <?php echo 1;"},
    };
    for (const Case& k : cases) {
        // Uses the set for "x.php" from server.tse, not the fixture's *.html set.
        EXPECT_EQ(testing::Compress(c, k.In, c.FileOptions->FindOptionSet(set)), k.Out) << k.In;
        EXPECT_EQ(c.Errors.Text(), "") << k.In;
        // Clears the messages so that one case's errors cannot fail the next case's empty-text
        // check.
        c.ClearErrors();
    }
}

// A pre-tag function in the plain style: at "<?" it appends the code as one
// custom node; inside a tag it is called at every "<" that starts an
// attribute. The code stays where it stood, also between attributes.
TEST_F(ScriptHostTest, InTagPreTagFunctionKeepsCodeInsideTheTag) {
    TCompressor c;
    ASSERT_TRUE(c.LoadDataFile(engine(
        "function Code(S: string; var Position: Integer): Boolean;\n"
        "var I: Integer;\n"
        "begin\n"
        "  Result := SameStrLI(S, '<?', Position, 1, 2);\n"
        "  if not Result then Exit;\n"
        "  I := Position + 2;\n"
        "  while (I < Length(S)) and not ((S[I] = '?') and (S[I + 1] = '>')) do I := I + 1;\n"
        "  NodeClass.Add; NodeClass.NextNode;\n"
        "  NodeClass.NodeType := ntCustom;\n"
        "  NodeClass.Name := Copy(S, Position, I + 2 - Position);\n"
        "  Position := I + 2;\n"
        "end;",
        "pretaghandler=Code InTagOnPreTag=true", "<tag name=__default RemoveQuote=1>")));
    struct Case {
        const char* In;
        const char* Out;
    };
    // RemoveQuote on the default tag drops plain quotes, as in type="checkbox" to type=checkbox. A
    // quoted value that holds code keeps its quotes, as the third case shows.
    const Case cases[] = {
        {"<input type=\"checkbox\" <?php if ($c) echo 'checked'; ?>>",
         "<input type=checkbox <?php if ($c) echo 'checked'; ?>>"},
        {"<a <?= $attrs ?> href=\"x\">t</a>", "<a <?= $attrs ?> href=x>t</a>"},
        {"<a href=\"<?php echo $a->b; ?>\">t</a>", "<a href=\"<?php echo $a->b; ?>\">t</a>"},
        {"<p><?php echo $a->b; ?></p>", "<p><?php echo $a->b; ?></p>"},
    };
    for (const Case& k : cases) {
        // Errors are not cleared in this loop, so each empty-text check also covers every earlier
        // case.
        EXPECT_EQ(compress(c, k.In), k.Out) << k.In;
        EXPECT_EQ(c.Errors.Text(), "") << k.In;
    }
}

TEST_F(ScriptHostTest, PreFilePostParseAndPostFileHandlers) {
    TCompressor c;
    // The expected text shows every change made during one compression. The {{year}} placeholders
    // are replaced, the empty <p></p> is gone, <i> becomes <em>, and a comment is added after a
    // new line.
    ASSERT_TRUE(c.LoadDataFile(dataDir + "rewrite.tse")) << c.LoadFailure << c.Errors.Text();
    EXPECT_EQ(compress(c, "<p></p><i>{{year}}</i>  and {{year}}<p>x</p>"),
              "<em>2026 and a much longer text</em> and 2026 and a much longer text<p>x</p>\n"
              "<!-- compressed -->");
    EXPECT_EQ(c.Errors.Text(), "");
}

TEST_F(ScriptHostTest, TagWrittenByItsOwnProcedure) {
    TCompressor c;
    ASSERT_TRUE(c.LoadDataFile(dataDir + "output.tse")) << c.LoadFailure << c.Errors.Text();
    // The <date> tag and its closing tag are replaced by the text the procedure writes, while the
    // content between them stays in place.
    EXPECT_EQ(compress(c, "<p>Today: <date format=long lang=en>ignored</date>!</p>"),
              "<p>Today: 12 December 2026ignored!</p>");
    EXPECT_EQ(c.Errors.Text(), "");
}

TEST_F(ScriptHostTest, WritelnOnlyWithAScriptLog) {
    const std::string script = "begin WriteLn('loaded'); end.";
    // Compiler messages alone do not fail a load.
    TCompressor console;
    // Without a script log, WriteLn is an unknown identifier. This yields an ecCompilerMessage,
    // yet LoadDataFile still returns true. Column 7 is where WriteLn starts, just after the six
    // characters of "begin ".
    EXPECT_TRUE(console.LoadDataFile(engine(script, "")));
    ASSERT_FALSE(console.Errors.Empty());
    EXPECT_EQ(console.Errors.Items(0).Code, ecCompilerMessage);
    EXPECT_NE(console.Errors.Strings(0).find("[Error] (1:7): Unknown identifier"),
              std::string::npos)
        << console.Errors.Strings(0);

    std::vector<std::string> log;
    TCompressor desktop;
    // With a log set, each WriteLn call adds one entry to the vector, and the same script now
    // compiles without messages.
    desktop.SetScriptLog(&log);
    EXPECT_TRUE(desktop.LoadDataFile(engine(script, ""))) << desktop.Errors.Text();
    EXPECT_EQ(log, std::vector<std::string>{"loaded"});
}

TEST_F(ScriptHostTest, BindingNeedsTheExactHeading) {
    TCompressor good;
    // The handler name matches without case ("prefile" binds PREFILE), but the heading must take S
    // by reference.
    EXPECT_TRUE(good.LoadDataFile(engine(
        "procedure PREFILE(var S: string; var P: Integer); begin end;", "PreFileHandler=prefile")))
        << good.Errors.Text();
    // Items(0) is the single option set that engine writes.
    EXPECT_EQ(good.FileOptions->Items(0)->PreFileSlot.Kind, hkScript);

    TCompressor byValue;
    // Taking S by value fails the load with exactly one ecIncorrectParameters error.
    EXPECT_FALSE(byValue.LoadDataFile(engine(
        "procedure PREFILE(S: string; var P: Integer); begin end;", "PreFileHandler=prefile")));
    ASSERT_EQ(byValue.Errors.Count(), 1);
    EXPECT_EQ(byValue.Errors.Items(0).Code, ecIncorrectParameters);
}

TEST_F(ScriptHostTest, LongerSourceIsParsedWhole) {
    TCompressor c;
    ASSERT_TRUE(c.LoadDataFile(engine("procedure Grow(var S: string; var P: Integer);"
                                      "begin S := S + '<b>more</b><i>and more</i>'; end;",
                                      "PreFileHandler=Grow")));
    // The nodes are made from the grown text, not cut at the 8 characters of "<p>x</p>", so both
    // appended tags reach the output.
    EXPECT_EQ(compress(c, "<p>x</p>"), "<p>x</p><b>more</b><i>and more</i>");
}

// A file's nodes view its text. Handlers get the text by value (a pre-file
// procedure, which runs before any node is made, by reference): one that
// changes its copy, in place and by growing it, and runs a content routine
// on it leaves the nodes as they were: the file comes out as the text
// compressed in memory.
TEST_F(ScriptHostTest, HandlersChangingTheirTextLeaveParsedNodesAlone) {
    // The handler takes S by value. It overwrites every character before P with 'z', appends a
    // space, and calls the content routine only while P is below 40, which holds only for tags
    // near the start of the page.
    const std::string script = "procedure Post(S: string; var P: Integer);\n"
                               "var I: Integer;\n"
                               "begin for I := 1 to P - 1 do S[I] := 'z'; S := S + ' ';\n"
                               "  if P < 40 then _JScript; end;";
    std::string page;
    // Twenty paragraphs make the page long enough that most tags lie past position 40.
    for (int i = 0; i < 20; ++i)
        page += "<p class=\"paragraph-" + std::to_string(i) + "\">a longer text   here</p>";
    TCompressor inMemory;
    ASSERT_TRUE(inMemory.LoadDataFile(engine(script, "posttaghandler=Post")))
        << inMemory.LoadFailure << inMemory.Errors.Text();
    ASSERT_TRUE(inMemory.Errors.Empty()) << inMemory.Errors.Text();
    const std::string expected = compress(inMemory, page);
    // No "zzz" in the output shows that writing to the copy did not reach the nodes.
    EXPECT_EQ(expected.find("zzz"), std::string::npos) << expected;

    std::ofstream(dir / "page.html", std::ios::binary) << page;
    TCompressor toFile;
    ASSERT_TRUE(toFile.LoadDataFile(engine(script, "posttaghandler=Post")));
    // The same compression done from file to file must give exactly the in-memory result.
    toFile.CompressFile((dir / "page.html").string(), (dir / "out.html").string());
    EXPECT_EQ(ReadWholeFile((dir / "out.html").string()), expected);
}

TEST_F(ScriptHostTest, PostParseDeletingTheFirstNode) {
    TCompressor c;
    ASSERT_TRUE(c.LoadDataFile(
        engine("procedure Drop; begin NodeClass.Delete; end;", "PostParseHandler=Drop")));
    // Deleting in the post-parse handler removes the first node, so FirstNode moves on to the text
    // "b".
    c.ParseSource("<a>b<c>", 0);
    std::string out;
    c.WriteOutput(out);
    EXPECT_EQ(out, "b<c>");
    // The dump shows the text node "b" followed by the tag "c".
    EXPECT_EQ(testing::DumpNodes(c.FirstNode), "X:b|T:c");
}

// Each case uses a fresh compressor. It checks the output and the first error text, then checks
// with CheckLinks that the list's links agree. Finally, Clear must free every node made, measured
// by LiveNodeCount. The cases cover several refusals: deleting when no node exists yet, deleting
// the tag being parsed, and deleting or moving back during output. They also cover moving Pos
// back, which trips Infinite Loop Protection and stops the output at "ab", and an endless loop,
// which the step limit stops. Moving Pos past the end ends the parse quietly, and a post-tag walk
// back to the start is accepted.
TEST_F(ScriptHostTest, ScriptsCannotBreakTheParse) {
    struct Case {
        const char* Script;
        const char* Set;
        const char* In;
        const char* Out;
        const char* Error; // part of the first error message
    };
    const Case cases[] = {
        {"procedure P(var S: string; var Pos: Integer); begin NodeClass.Delete; end;",
         "PreFileHandler=P", "<b>x</b>", "<b>x</b>", "start of the text"},
        {"function T(S: string; var Pos: Integer): Boolean;"
         "begin NodeClass.Delete; Result := False; end;",
         "pretaghandler=T InTagOnPreTag=true", "<b <x>>y", "<b <x>>y", "tag being parsed"},
        {"function T(S: string; var Pos: Integer): Boolean;"
         "begin Pos := Pos - 1; Result := True; end;",
         "pretaghandler=T", "ab<c>", "ab", "Infinite Loop Protection"},
        {"function T(S: string; var Pos: Integer): Boolean;"
         "begin Pos := Length(S) + 5; Result := False; end;",
         "pretaghandler=T", "ab<c>d", "ab", ""},
        {"procedure P(S: string; var Pos: Integer);"
         "begin while NodeClass.PreviousNode do ; UpdateCurrentNode; end;",
         "posttaghandler=P", "<a>b<c>d", "<a>b<c>d", ""},
        {"procedure P(S: string; var Pos: Integer); begin while True do ; end;", "posttaghandler=P",
         "<a>b<c>d", "<a>b<c>d", "Step limit"},
        {"procedure O; begin NodeClass.Delete; end;", "", "<a>b", "<a>b",
         "while the output is written"},
        {"procedure O; begin NodeClass.PreviousNode; UpdateCurrentNode; end;", "", "x<a>b", "x<a>b",
         "moved the output back"},
    };
    for (const Case& k : cases) {
        TCompressor c;
        // An empty Set marks the output cases: only those give tag "a" the OnOutputTag procedure
        // O.
        const std::string tags = std::string(k.Set).empty()
                                     ? "<tag name=__default><tag name=a OnOutputTag=O>"
                                     : "<tag name=__default>";
        ASSERT_TRUE(c.LoadDataFile(engine(k.Script, k.Set, tags))) << k.Script << c.Errors.Text();
        const std::int64_t before = LiveNodeCount();
        EXPECT_EQ(compress(c, k.In), k.Out) << k.Script;
        // An empty Error means the case must report nothing at all.
        if (*k.Error == '\0') {
            EXPECT_EQ(c.Errors.Text(), "") << k.Script;
        } else {
            EXPECT_NE(c.Errors.Text().find(k.Error), std::string::npos)
                << k.Script << ": " << c.Errors.Text();
        }
        EXPECT_EQ(testing::CheckLinks(c.FirstNode), "");
        c.Clear();
        // LE rather than EQ, since Clear may also free nodes left from before the count was taken.
        EXPECT_LE(LiveNodeCount(), before);
    }
}

TEST_F(ScriptHostTest, FailedCompileKeepsThePreviousScript) {
    TCompressor c;
    ASSERT_TRUE(c.LoadDataFile(
        engine("procedure P(S: string; var Pos: Integer); begin NodeClass.Name := 'B'; end;",
               "posttaghandler=P")));
    EXPECT_FALSE(c.CompileScript("procedure Broken; begin Foo; end;"));
    ASSERT_FALSE(c.Errors.Empty());
    EXPECT_EQ(c.Errors.Items(0).Code, ecCompilerMessage);
    EXPECT_EQ(c.Errors.Items(0).Line, 1);
    c.ClearErrors();
    // The earlier post-tag handler still renames b to B.
    EXPECT_EQ(compress(c, "<b>x"), "<B>x");
}

TEST_F(ScriptHostTest, RuntimeFailureIsReportedAndCompressionGoesOn) {
    TCompressor c;
    ASSERT_TRUE(c.LoadDataFile(engine("procedure P(S: string; var Pos: Integer);\nvar I: Integer;\n"
                                      "begin\n  I := 0;\n  I := 10 div I;\nend;",
                                      "posttaghandler=P")));
    // The division fails on every tag, yet the output equals the input.
    EXPECT_EQ(compress(c, "<b>x</b>"), "<b>x</b>");
    ASSERT_EQ(c.Errors.Count(), 2);
    EXPECT_EQ(c.Errors.Items(0).Code, ecScriptError);
    // Position (5,3) is the fifth script line, "  I := 10 div I;", where the statement starts
    // after two spaces. Only the first of the two messages is checked.
    EXPECT_EQ(c.Errors.Strings(0), "[Script Error] (5,3): P: Division by zero");
}

TEST_F(ScriptHostTest, TagOptionViews) {
    TCompressor c;
    // The script changes the stored option of "b" through NodeClass.Option. On each call it also
    // builds a TTagOptionClass of its own, and the test expects that to raise no error.
    ASSERT_TRUE(c.LoadDataFile(
        engine("procedure P(S: string; var Pos: Integer);\n"
               "var O: TTagOptionClass;\n"
               "begin\n"
               "  if NodeClass.Name = 'b' then\n"
               "    NodeClass.Option.ReplaceWith := 'strong';\n"
               "  O := TTagOptionClass.Create;\n"
               "  if not O.Available then O.PackString := 1;\n"
               "  if O.Available and (O.PackString = 1) and (O.Name = '') then\n"
               "    O.NewTagOptions;\n"
               "end;",
               "posttaghandler=P", "<tag name=b container=true><tag name=__default>")));
    // Writing through the option of "b" changes it for every later tag.
    EXPECT_EQ(compress(c, "<b>x</b><b>y</b>"), "<strong>x</strong><strong>y</strong>");
    // A second compression still gives strong, so the change outlives the call that made it.
    EXPECT_EQ(compress(c, "<b>z</b>"), "<strong>z</strong>");
    EXPECT_EQ(c.Errors.Text(), "");
}

TEST_F(ScriptHostTest, RenamedOptionIsFoundUnderItsNewName) {
    TCompressor c;
    // Renaming the option that a node found moves it to the new name in the set.
    ASSERT_TRUE(c.LoadDataFile(engine("procedure P(S: string; var Pos: Integer);\n"
                                      "begin\n"
                                      "  if NodeClass.Name = 'b' then\n"
                                      "    NodeClass.Option.Name := 'c';\n"
                                      "end;",
                                      "posttaghandler=P",
                                      "<tag name=b container=true replacewith=strong>"
                                      "<tag name=z><tag name=__default>")));
    EXPECT_EQ(compress(c, "<b>x</b>"), "<strong>x</strong>");
    // The option now answers to "c"; "b" has none of its own any more.
    EXPECT_EQ(compress(c, "<c>y</c><b>z</b>"), "<strong>y</strong><b>z</b>");
    EXPECT_EQ(c.Errors.Text(), "");
}

// The attrs rule derives an option that replaces b with i whenever attribute x is present.
TEST_F(ScriptHostTest, WritingThroughADerivedOptionChangesOnlyItsTag) {
    TCompressor c;
    // On the attribute node whose value is '2', PreviousNode steps back to its tag, and the
    // ReplaceWith write then reaches only that tag's derived option.
    ASSERT_TRUE(c.LoadDataFile(
        engine("procedure P(S: string; var Pos: Integer);\n"
               "begin\n"
               "  if (NodeClass.NodeType = ntAttribute) and (NodeClass.Value = '2') then\n"
               "  begin\n"
               "    NodeClass.PreviousNode;\n"
               "    NodeClass.Option.ReplaceWith := 'u';\n"
               "  end;\n"
               "end;",
               "posttaghandler=P",
               "<tag name=b><attrs name=x ReplaceWith=i Container=true>"
               "<attr name=x matchname=true matchvalue=mvNone>"
               "<tag name=__default>")));
    // The three tags derive their option from the same rule; only the
    // second one's is changed.
    EXPECT_EQ(compress(c, "<b x=1>a</b><b x=2>b</b><b x=3>c</b>"),
              "<i x=1>a</i><u x=2>b</u><i x=3>c</i>");
    EXPECT_EQ(c.Errors.Text(), "");
}

TEST_F(ScriptHostTest, ContentRoutinesFromAScript) {
    TCompressor c;
    // The routine leaves content that starts with "<!--" alone and runs _JScript on any other
    // content.
    ASSERT_TRUE(
        c.LoadDataFile(engine("procedure Content(S: string; var Pos: Integer);\n"
                              "begin\n"
                              "  if SameTextLI(S, '<!--', Pos, 1, 4) then Exit;\n"
                              "  _JScript;\n"
                              "end;",
                              "", "<tag name=__default><tag name=script OnParseContent=Content>")));
    // The spaces around "=" and before ";" are removed, but the leading space after <script> is
    // kept.
    EXPECT_EQ(compress(c, "<script> var a = 1 ; </script>"), "<script> var a=1;</script>");
}

} // namespace
} // namespace tessaly
