/*
 * Tests the content routines that the data file content.tse attaches to elements and to whole
 * files. Each case loads that file into a fresh compressor, picks the option set matching a file
 * name and compresses the input. It then compares the output and the codes of the recorded errors.
 * The cases cover script and style minifying, "<!--" wrappers, verbatim elements, css, js and vbs
 * files, and failures that leave the code unchanged. Two further tests check that a file routine
 * yields one node and that a handler named only in code is bound with BindHandlers.
 */
#include "engine/compress/Compressor.h"
#include "tests/engine/compress/CompressTestSupport.h"
#include "tests/support/NodeDump.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tessaly {
namespace {

// Built from the TESSALY_SOURCE_DIR macro, so the path does not depend on the working directory.
const std::string contentEngine =
    std::string(TESSALY_SOURCE_DIR) + "/tests/data/engine/content.tse";

struct RoutineCase {
    const char* Name;
    // Matched against the set wildcards, so "a.html", "s.css", "s.js" and "s.vbs" each select a
    // different set.
    const char* File; // chooses the option set
    const char* Input;
    const char* Output;
    const char* Errors; // codes of the recorded errors, e.g. "8"
};

// Joins the error codes in list order with commas and gives "" when the list is empty. A single
// error with code 8 gives "8".
std::string codes(const TErrorList& errors) {
    std::string out;
    for (int i = 0; i < errors.Count(); ++i)
        out += (out.empty() ? "" : ",") + std::to_string(errors.Items(i).Code);
    return out;
}

TEST(ContentRoutines, ElementsAndFiles) {
    const RoutineCase cases[] = {
        {"empty script makes no node", "a.html", "<script></script>", "<script></script>", ""},
        {"script minified", "a.html", "<script>\n  var a = 1 ;\n  f( a );\n</script>",
         "<script>var a=1;f(a);</script>", ""},
        {"end tag case ignored", "a.html", "<SCRIPT>a = 1</script>x", "<SCRIPT>a=1</script>x", ""},
        {"end tag prefix closes", "a.html", "<script>a = 1</scriptx>", "<script>a=1</scriptx>", ""},
        {"markup in script untouched", "a.html", "<script>if (a < b && c > d) x = '<p>';</script>",
         "<script>if(a<b&&c>d)x='<p>';</script>", ""},
        {"hidden script wrapped", "a.html",
         "<script><!-- hide from old browsers\nvar a = 1;\n//--></script>",
         "<script><!--\nvar a=1;//--></script>", ""},
        {"one-line comment script handed on whole", "a.html", "<script><!-- x() --> y = 1</script>",
         "<script></script>", ""},
        {"style minified, break style none", "a.html",
         "<style>\n p { margin : 0 auto ; }\n a{b:c}\n</style>",
         "<style>p{margin:0 auto}a{b:c}</style>", ""},
        {"style without comment keeps its last brace", "a.html", "<style>.a{b:c}</style>",
         "<style>.a{b:c}</style>", ""},
        // Style code in a comment is wrapped without a "//-->" closer (CSS has
        // no "//" comment); the "-->" of the input follows it.
        {"style inside comment", "a.html", "<style><!--\n.a { b : c }\n--></style>",
         "<style><!--\n.a{b:c}--></style>", ""},
        {"style code right before the comment end", "a.html", "<style><!--a{b:c}--></style>",
         "<style><!--\na{b:c}--></style>", ""},
        {"style rules after the comment end", "a.html", "<style><!-- a{b:c} --> d{e:f}</style>",
         "<style><!--\n a{b:c}--> d{e:f}</style>", ""},
        {"style comment without an end keeps a child combinator", "a.html",
         "<style><!-- a > b { c : d }</style>", "<style><!--\n a> b{c:d}</style>", ""},
        // Only a "<!--" that opens the code hides it; one further on is code.
        {"style code before a comment opener", "a.html",
         "<style>a { b : c }\n<!-- d{e:f} --></style>", "<style>a{b:c}<!-- d{e:f}--></style>", ""},
        {"script code before a comment line", "a.html",
         "<script>if (a) {\n<!-- note -->\nb();\n}</script>", "<script>if(a){b();}</script>", ""},
        {"comment opener inside a string", "a.html", "<script>x(\"<!--\");\ny( 1 );</script>",
         "<script>x(\"<!--\");y(1);</script>", ""},
        {"verbatim routine", "a.html", "<xmp>  a <b>  </xmp>", "<xmp>  a <b>  </xmp>", ""},
        {"unclosed script runs to the end", "a.html", "<p>x<script>var a = 1;",
         "<p>x<script>var a=1;", ""},
        {"a \"<\" right before the end tag", "a.html", "<script>x = a <</script>y",
         "<script>x=a<</script>y", ""},
        {"end tag cut off at the end of the text", "a.html", "<script>a = 1 </scrip",
         "<script>a=1</scrip", ""},
        {"css failure keeps the code", "a.html", "<style>a{b:`c`}</style>",
         "<style>a{b:`c`}</style>", "8"},
        {"css file", "s.css", "  /* c */ a { color : red ; }\n b{x:1}", " a{color:red}\nb{x:1}",
         ""},
        {"css file in comment", "s.css", "<!-- a{x:1} -->", "<!--\n a{x:1}\n-->", ""},
        {"js file", "s.js", "\n\nvar x = 1;  // one\nvar y = 2;\n", "var x=1;var y=2;", ""},
        {"js file in comment", "s.js", "<!-- hide\nf( 1 );\n//-->", "<!--\nf(1);//-->", ""},
        {"vbs file", "s.vbs", "Dim a , b\r\n\r\nx = a + b   ' sum\r\n", "Dim a,b\r\nx=a+b\r", ""},
        {"vbs failure keeps the code", "s.vbs", "a = b @ c", "a = b @ c", "10"},
    };
    // A new compressor per case keeps errors and option state from leaking into the next case,
    // since Errors accumulates across parses.
    for (const RoutineCase& c : cases) {
        TCompressor compressor;
        ASSERT_TRUE(compressor.LoadDataFile(contentEngine)) << compressor.LoadFailure;
        // A negative result means no set matched the name, which the next assertion rejects.
        const std::int32_t set = compressor.FileOptions->FindOptionSet(c.File);
        ASSERT_GE(set, 0) << c.File;
        EXPECT_EQ(testing::Compress(compressor, c.Input, set), c.Output) << c.Name;
        // Only the failing css and vbs cases record an error, and in both the input is written
        // back unchanged.
        EXPECT_EQ(codes(compressor.Errors), c.Errors) << c.Name;
    }
}

TEST(ContentRoutines, FileRoutineMakesOneContentNode) {
    TCompressor compressor;
    ASSERT_TRUE(compressor.LoadDataFile(contentEngine));
    // The css set treats the whole text as content, so even "<p> </p>" is not parsed as tags and
    // the dump holds a single node.
    compressor.ParseSource("a { b : c } <p> </p>", compressor.FileOptions->FindOptionSet("x.css"));
    EXPECT_EQ(testing::DumpNodes(compressor.FirstNode), "U:a{b:c}\n<p></p>");
}

// The option gives the handler only by name in OnParseContent, with no slot set, so BindHandlers
// runs after the set is added and before the first parse.
TEST(ContentRoutines, VBScriptElementInsideComment) {
    TCompressor compressor;
    TTagOption script;
    script.Name = "script";
    script.OnParseContent = "_VBScript";
    testing::AddSet(compressor, {script});
    compressor.BindHandlers();
    // Without "<!--" the whole code is minified.
    EXPECT_EQ(testing::Compress(compressor, "<script>If a <> b Then\r\nc = 1\r\nEnd If</script>"),
              "<script>If a<>b Then\r\nc=1\r\nEnd If</script>");
    // With it, the code ends right before the last "-->", which follows as
    // text; without a "-->" a ">" in the code does not end it.
    EXPECT_EQ(testing::Compress(compressor, "<script><!--\r\nx = 1\r\n--></script>"),
              "<script>x=1\r\n--></script>");
    // With no "-->", the ">" in "a > b" stays part of the code, and the leading "<!--" is dropped
    // from the output.
    EXPECT_EQ(testing::Compress(compressor, "<script><!--\r\nIf a > b Then c = 1</script>"),
              "<script>If a>b Then c=1</script>");
}

} // namespace
} // namespace tessaly
