// Which handler runs when, and what the compressor takes back from it, shown
// with a compressor whose handler calls are test doubles.
#include "engine/compress/Compressor.h"
#include "tests/engine/compress/CompressTestSupport.h"
#include "tests/support/NodeDump.h"

#include <gtest/gtest.h>

#include <functional>

namespace tessaly {
namespace {

using testing::AddSet;
using testing::CheckLinks;
using testing::Compress;
using testing::DumpNodes;

// Records every handler call ("source 2 at 3": RunSourceProcedure of
// procedure 2 with Position 3) and runs the behaviour a test gives it.
class TDoubleCompressor : public TCompressor {
  public:
    // One entry per handler call, in call order. Tests compare the whole vector, and deleteFirst
    // also appends a node dump here, so entries interleave with what handlers record.
    std::vector<std::string> Calls;
    // Behaviours a test plugs in. When one is empty, its Run method falls back: Procedure returns
    // CurrentNode unchanged, PreTagFunction declines, and the other two do nothing.
    std::function<TNode*(TDoubleCompressor&)> Procedure;
    std::function<void(TDoubleCompressor&)> SourceProcedure;
    std::function<bool(TDoubleCompressor&)> PreTagFunction;
    std::function<void(TDoubleCompressor&)> BuiltIn;

    TNode* RunProcedure(std::int32_t Number, bool ReportFailure) override {
        // Adds " quiet" when ReportFailure is false and names the cursor node, e.g. "procedure 6
        // on c" for the comment node of "<!--c-->".
        Calls.push_back("procedure " + std::to_string(Number) + (ReportFailure ? "" : " quiet") +
                        " on " + (CurrentNode != nullptr ? CurrentNode->Name : "none"));
        // Whatever is returned is what the compressor takes back as the cursor, so returning
        // CurrentNode leaves it where the compressor put it.
        return Procedure ? Procedure(*this) : CurrentNode;
    }
    void RunSourceProcedure(std::int32_t Number) override {
        // Position is recorded before the behaviour runs, so the entry shows where the compressor
        // stood when it called, not where the handler leaves it.
        Calls.push_back("source " + std::to_string(Number) + " at " + std::to_string(Position));
        if (SourceProcedure)
            SourceProcedure(*this);
    }
    bool RunPreTagFunction(std::int32_t Number) override {
        Calls.push_back("pretag " + std::to_string(Number) + " at " + std::to_string(Position));
        // A false result means the construct was not taken, and parsing goes on as usual.
        return PreTagFunction ? PreTagFunction(*this) : false;
    }
    // Lets script-slot handlers run; WithoutScriptOrRoutinesNothingRuns uses a plain TCompressor
    // instead.
    bool ScriptCanRun() const override { return true; }
    void RunBuiltIn(TBuiltInRoutine Routine) override {
        // The routine is printed as its number: the tests expect brScriptHandler as 0, brJScript
        // as 1, brFJScript as 4 and brFCSS as 6.
        Calls.push_back("builtin " + std::to_string(Routine) + " at " + std::to_string(Position));
        if (BuiltIn)
            BuiltIn(*this);
    }

    // What handlers do: append a custom node after CurrentNode ...
    void AppendCustom(std::string Text) {
        TNode* n = NewNode();
        n->SetNodeType(ntCustom);
        n->Name = std::move(Text);
        // The node is placed after the cursor through AppendAfterCursor; DumpNodes shows it with
        // the prefix U.
        AppendAfterCursor(CurrentNode, n);
    }
    // ... holding the source from Position up to End, then stand on End.
    void ConsumeUpTo(std::string_view End, std::string Before = "", std::string After = "") {
        // Position is 1-based, so Position 1 is byte 0 of Source.
        const std::size_t start = static_cast<std::size_t>(Position - 1);
        std::size_t end = Source.find(End, start);
        // Without End, the rest of the text is consumed, as in the pre-file routine test, whose
        // end marker never occurs.
        if (end == std::string::npos)
            end = Source.size();
        // End itself is not part of the node; callers that want it, like serverCode, pass it as
        // After.
        AppendCustom(Before + Source.substr(start, end - start) + After);
        // Position ends on End's first byte, 1-based. For "<p><% x %></p>" from Position 4, "%>"
        // is found at byte 8, so the node holds "<% x %>" and Position becomes 9.
        Position = static_cast<std::int32_t>(end) + 1;
    }
};

// A script pre-file procedure runs once at Position 1 before parsing. Whatever it leaves in Source
// is what gets parsed, so the output is the replaced text, not the input.
TEST(HandlerDispatch, PreFileProcedureMayRewriteTheWholeText) {
    TDoubleCompressor c;
    TTagOptionList& set = AddSet(c, {}, true, true);
    set.PreFileHandler = "PreFile";
    set.PreFileSlot = HandlerSlot::Script(1);
    c.SourceProcedure = [](TDoubleCompressor& d) {
        d.Source = "<b>a much longer text</b>";
        // Size is set together with Source; the expected output shows that the whole new, longer
        // text is read.
        d.Size = static_cast<std::int32_t>(d.Source.size());
    };
    EXPECT_EQ(Compress(c, "<i>x</i>"), "<b>a much longer text</b>");
    EXPECT_EQ(c.Calls, std::vector<std::string>{"source 1 at 1"});
}

// A built-in pre-file routine can turn the entire text into one custom node; the output keeps the
// spaces around x as they were.
TEST(HandlerDispatch, PreFileRoutineMayTakeTheWholeText) {
    TDoubleCompressor c;
    TTagOptionList& set = AddSet(c, {}, true, true);
    set.PreFileHandler = "_FCSS";
    set.PreFileSlot = HandlerSlot::BuiltIn(brFCSS);
    c.BuiltIn = [](TDoubleCompressor& d) { d.ConsumeUpTo("\x01"); };
    EXPECT_EQ(Compress(c, "<p> x </p>"), "<p> x </p>");
    EXPECT_EQ(DumpNodes(c.FirstNode), "U:<p> x </p>");
    EXPECT_EQ(c.Calls, std::vector<std::string>{"builtin 6 at 1"});
}

// An OnParseTag procedure runs just after the tag name, at Position 3 for "<x", and may move
// Position to skip the rest of the tag.
TEST(HandlerDispatch, OnParseTagTakesOverTheRestOfTheTag) {
    TDoubleCompressor c;
    TTagOptionList& set = AddSet(
        c,
        {TTagOption{.Name = "x", .OnParseTag = "ParseX", .OnParseTagSlot = HandlerSlot::Script(2)}},
        true, true);
    set.PostTagHandler = "PostTag";
    set.PostTagSlot = HandlerSlot::Script(9);
    c.SourceProcedure = [](TDoubleCompressor& d) {
        // Calls.back() is the entry RunSourceProcedure just pushed, which tells this call apart
        // from the post-tag call sharing the behaviour. The '>' is byte 10, so Position 12 lands
        // on "rest", past both attributes.
        if (d.Calls.back() == "source 2 at 3")
            d.Position = static_cast<std::int32_t>(d.Source.find('>')) + 2;
    };
    EXPECT_EQ(Compress(c, "<x a='1' b>rest<y>"), "<x>rest<y>");
    // No attribute nodes follow x because the handler skipped them; the post-tag entry "at 18"
    // stands on the last byte, the '>' of "<y>".
    EXPECT_EQ(DumpNodes(c.FirstNode), "T:x|X:rest|T:y");
    // The post-tag handler runs only for the tag the parser finished.
    EXPECT_EQ(c.Calls, (std::vector<std::string>{"source 2 at 3", "source 9 at 18"}));
}

// An OnParseContent handler, from a tag option or from a matching attribute rule, starts on the
// first content byte: "<script type=x>" has 15 bytes, so 16.
TEST(HandlerDispatch, OnParseContentStartsAfterTheTag) {
    TDoubleCompressor c;
    AddSet(c,
           {TTagOption{.Name = "script",
                       .OnParseContent = "_JScript",
                       .OnParseContentSlot = HandlerSlot::BuiltIn(brJScript)},
            TTagOption{.Name = "div",
                       .AttrOptions = {TAttrOption{
                           .OnParseContent = "_ScriptHandler",
                           .Conditions = {TAttrCondition{
                               .Name = "raw", .MatchName = true, .BooleanOperation = boAnd}},
                           .OnParseContentSlot = HandlerSlot::BuiltIn(brScriptHandler)}}}},
           true, true);
    // Each handler takes the content up to the first "</" and brackets it, so "a<b>c" becomes one
    // custom node and <b> is never parsed as a tag.
    c.BuiltIn = [](TDoubleCompressor& d) { d.ConsumeUpTo("</", "[", "]"); };
    EXPECT_EQ(Compress(c, "<script type=x>var a = 1;</script><div raw>a<b>c</div><div>d</div>"),
              "<script type=x>[var a = 1;]</script><div raw>[a<b>c]</div><div>d</div>");
    // "<script type=x>var a = 1;</script>" is 34 bytes and "<div raw>" 9 more, so the div handler
    // starts at 44. The plain div matches no rule and gets no call.
    EXPECT_EQ(c.Calls, (std::vector<std::string>{"builtin 1 at 16", "builtin 0 at 44"}));
    // The inserted custom nodes must leave the list's links consistent.
    EXPECT_EQ(CheckLinks(c.FirstNode), "");
}

// Post-tag calls stand on each tag's closing '>': 3 for "<a>", 10 for "<b x=1>", 14 for "</b>" and
// 26 for "</a>". The comment "<!--c-->", whose '>' is at 22, gets none.
TEST(HandlerDispatch, PostTagRunsAfterEveryTag) {
    TDoubleCompressor c;
    TTagOptionList& set = AddSet(c, {TTagOption{.Name = "a"}});
    set.PostTagHandler = "PostTag";
    set.PostTagSlot = HandlerSlot::Script(5);
    Compress(c, "<a><b x=1></b><!--c--></a>");
    EXPECT_EQ(c.Calls, (std::vector<std::string>{"source 5 at 3", "source 5 at 10",
                                                 "source 5 at 14", "source 5 at 26"}));
}

// A pre-tag function that deals with server-side code "<% ... %>".
bool serverCode(TDoubleCompressor& d) {
    // Declines unless the two bytes at the 1-based Position are "<%", so ordinary tags are parsed
    // as usual.
    if (d.Source.compare(static_cast<std::size_t>(d.Position - 1), 2, "<%") != 0)
        return false;
    d.ConsumeUpTo("%>", "", "%>");
    // ConsumeUpTo stops on "%>", so stepping 2 moves past it, to 11 in "<p><% x %></p>".
    d.Position += 2;
    return true;
}

// The function is asked at each tag start: at 1 for "<p>", at 4 where it takes "<% x %>", and at
// 11 for "</p>". The taken text becomes a custom node between the tags.
TEST(HandlerDispatch, PreTagFunctionMayTakeAConstruct) {
    TDoubleCompressor c;
    TTagOptionList& set = AddSet(c, {}, true, true);
    set.PreTagHandler = "PreTag";
    set.PreTagSlot = HandlerSlot::Script(3);
    c.PreTagFunction = serverCode;
    EXPECT_EQ(Compress(c, "<p><% x %></p>"), "<p><% x %></p>");
    EXPECT_EQ(DumpNodes(c.FirstNode), "T:p|U:<% x %>|T:/p");
    EXPECT_EQ(c.Calls,
              (std::vector<std::string>{"pretag 3 at 1", "pretag 3 at 4", "pretag 3 at 11"}));
}

// A built-in routine in the pre-tag slot is called at 1 and 5, but RunBuiltIn returns nothing, so
// parsing goes on unchanged.
TEST(HandlerDispatch, PreTagRoutineNeverTakesTheTag) {
    TDoubleCompressor c;
    TTagOptionList& set = AddSet(c, {}, true, true);
    set.PreTagHandler = "_ScriptHandler";
    set.PreTagSlot = HandlerSlot::BuiltIn(brScriptHandler);
    EXPECT_EQ(Compress(c, "<p>a</p>"), "<p>a</p>");
    EXPECT_EQ(c.Calls, (std::vector<std::string>{"builtin 0 at 1", "builtin 0 at 5"}));
}

// InTagOnPreTag decides whether the pre-tag function is also asked at a '<' met among a tag's
// attributes.
TEST(HandlerDispatch, PreTagFunctionInsideATagOnlyWhenAsked) {
    for (const bool inTag : {false, true}) {
        TDoubleCompressor c;
        TTagOptionList& set = AddSet(c, {}, true, true);
        set.PreTagHandler = "PreTag";
        set.PreTagSlot = HandlerSlot::Script(3);
        set.InTagOnPreTag = inTag;
        c.PreTagFunction = serverCode;
        c.ParseSource("<a <%=x%> href=y>", 0);
        if (inTag) {
            // Asked at 4, the function takes "<%=x%>" as a custom node, and href=y stays an
            // attribute of a.
            EXPECT_EQ(DumpNodes(c.FirstNode), "T:a|U:<%=x%>|A:href=y");
            EXPECT_EQ(c.Calls, (std::vector<std::string>{"pretag 3 at 1", "pretag 3 at 4"}));
        } else {
            // Not asked, the attribute reader takes "<%=x%" as one attribute and the tag ends at
            // the '>' of "%>", leaving the rest as text.
            EXPECT_EQ(DumpNodes(c.FirstNode), "T:a|A:<%=x%|X: href=y>");
            EXPECT_EQ(c.Calls, std::vector<std::string>{"pretag 3 at 1"});
        }
    }
}

// A list procedure that records the list it sees and deletes its first node.
TNode* deleteFirst(TDoubleCompressor& d) {
    // The dump follows RunProcedure's own entry, so it shows the list as the procedure received
    // it.
    d.Calls.push_back(DumpNodes(d.FirstNode));
    TNode* first = d.CurrentNode;
    TNode* next = first->Next;
    // The cursor node is unlinked and freed; returning its successor hands back a live cursor.
    UnlinkAndFree(first);
    return next;
}

// A post-parse procedure sees the list as parsed, with the cursor on its first node. A
// post-optimize procedure runs after the rule pass, when the comment is already gone.
TEST(HandlerDispatch, PostParseAndPostOptimizeProceduresSeeTheWholeList) {
    for (const bool postParse : {true, false}) {
        TDoubleCompressor c;
        TTagOptionList& set = AddSet(c, {}, true, true);
        if (postParse) {
            set.PostParseHandler = "PostParse";
            set.PostParseSlot = HandlerSlot::Script(6);
        } else {
            set.PostOptimizeHandler = "PostOptimize";
            set.PostOptimizeSlot = HandlerSlot::Script(7);
        }
        c.Procedure = deleteFirst;
        // Counting live nodes before the run and after Clear shows that they balance after the
        // procedure's own freeing.
        const auto before = LiveNodeCount();
        const std::string out = Compress(c, "<!--c--><p>a</p>");
        if (postParse) {
            // Before the rule pass: the comment is still there and goes now.
            EXPECT_EQ(out, "<p>a</p>");
            EXPECT_EQ(c.Calls, (std::vector<std::string>{"procedure 6 on c", "C:c|T:p|X:a|T:/p"}));
        } else {
            // Deleting the first node after optimizing removes <p> itself, leaving "a</p>".
            EXPECT_EQ(out, "a</p>");
            EXPECT_EQ(c.Calls, (std::vector<std::string>{"procedure 7 on p", "T:p|X:a|T:/p"}));
        }
        EXPECT_EQ(CheckLinks(c.FirstNode), "");
        c.Clear();
        EXPECT_EQ(LiveNodeCount(), before);
    }
}

// The node a list procedure returns becomes CurrentNode, but FirstNode does not follow it.
TEST(HandlerDispatch, ListStartsWhereTheScriptCursorsListStarts) {
    TDoubleCompressor c;
    TTagOptionList& set = AddSet(c, {}, true, true);
    set.PostParseHandler = "PostParse";
    set.PostParseSlot = HandlerSlot::Script(6);
    // The cursor ends in the middle of the list: the list keeps its start.
    c.Procedure = [](TDoubleCompressor& d) { return d.CurrentNode->Next->Next; };
    EXPECT_EQ(Compress(c, "<p>a</p>"), "<p>a</p>");

    // A procedure that empties the list leaves its cursor on no node.
    c.Procedure = [](TDoubleCompressor& d) -> TNode* {
        ReleaseAll(d.FirstNode);
        return nullptr;
    };
    // With the list released and nullptr returned, the output is empty and both FirstNode and
    // CurrentNode end up null.
    EXPECT_EQ(Compress(c, "<p>a</p>"), "");
    EXPECT_EQ(c.FirstNode, nullptr);
    EXPECT_EQ(c.CurrentNode, nullptr);
}

// Built-in list routines are called at Position 9, one past the 8 bytes of "<p>a</p>", post-parse
// (6) before post-optimize (4), and the output is untouched.
TEST(HandlerDispatch, ListRoutinesRunWithoutMovingTheList) {
    TDoubleCompressor c;
    TTagOptionList& set = AddSet(c, {}, true, true);
    set.PostParseHandler = "_FCSS";
    set.PostParseSlot = HandlerSlot::BuiltIn(brFCSS);
    set.PostOptimizeHandler = "_FJScript";
    set.PostOptimizeSlot = HandlerSlot::BuiltIn(brFJScript);
    EXPECT_EQ(Compress(c, "<p>a</p>"), "<p>a</p>");
    EXPECT_EQ(c.Calls, (std::vector<std::string>{"builtin 6 at 9", "builtin 4 at 9"}));
}

// An OnOutputTag procedure replaces writing the tag start. Here it writes "[X]" and returns the
// last attribute node, so the writer resumes with the content.
TEST(HandlerDispatch, OnOutputTagWritesTheTagItself) {
    TDoubleCompressor c;
    AddSet(
        c,
        {TTagOption{.Name = "x", .OnOutputTag = "OutX", .OnOutputTagSlot = HandlerSlot::Script(8)}},
        true, true);
    c.Procedure = [](TDoubleCompressor& d) {
        d.Writer.WriteString("[X]");
        // Steps over attribute nodes; for the bare second <x> the cursor stays on the tag.
        while (d.CurrentNode->Next != nullptr && d.CurrentNode->Next->NodeType() == ntAttribute)
            d.CurrentNode = d.CurrentNode->Next;
        return d.CurrentNode;
    };
    EXPECT_EQ(Compress(c, "<x a=1 b=2>t</x><x>u"), "[X]t</x>[X]u");
    EXPECT_EQ(c.Calls, (std::vector<std::string>{"procedure 8 on x", "procedure 8 on x"}));

    // A procedure that does not move CurrentNode lets the writer go on with
    // the tag's attributes.
    c.Procedure = nullptr;
    // Returned unchanged, the cursor is the tag node, so only "<x" is skipped and the writer goes
    // on with the attributes and '>'.
    EXPECT_EQ(Compress(c, "<x a=1 b=2>t</x>"), " a=1 b=2>t</x>");
}

// A post-file procedure runs after writing and can add output; WriteOutput reports the length it
// leaves.
TEST(HandlerDispatch, PostFileProcedureResultIsAllItLeaves) {
    TDoubleCompressor c;
    TTagOptionList& set = AddSet(c, {}, true, true);
    set.PostFileHandler = "PostFile";
    set.PostFileSlot = HandlerSlot::Script(10);
    c.Procedure = [](TDoubleCompressor& d) {
        d.Writer.WriteString("  ");
        return d.CurrentNode;
    };
    std::string out;
    c.ParseSource("<p>x</p>x ", 0);
    // The 10 input bytes plus the two spaces the procedure writes give 12; the input's trailing
    // space is kept.
    EXPECT_EQ(c.WriteOutput(out), 12);
    EXPECT_EQ(out, "<p>x</p>x   ");

    // A post-file routine leaves the trimmed length.
    set.PostFileHandler = "_FCSS";
    set.PostFileSlot = HandlerSlot::BuiltIn(brFCSS);
    // The built-in routine leaves the output without its trailing space. Calls still holds the
    // earlier entries, so only the last is checked: at 11, one past the 10-byte input.
    EXPECT_EQ(Compress(c, "<p>x</p>x "), "<p>x</p>x");
    EXPECT_EQ(c.Calls.back(), "builtin 6 at 11");
}

// A handler runs only when it has both a name and a bound slot, so the bound but unnamed slots
// here give no call.
TEST(HandlerDispatch, NameDecidesWhetherAHandlerIsPresent) {
    const HandlerSlot bound = HandlerSlot::Script(1);
    TDoubleCompressor c;
    TTagOptionList& set = AddSet(c,
                                 {TTagOption{.Name = "p",
                                             .OnOutputTagSlot = bound,
                                             .OnParseTagSlot = bound,
                                             .OnParseContentSlot = bound}},
                                 true, true);
    set.PostTagSlot = set.PreFileSlot = set.PostFileSlot = set.PostOptimizeSlot =
        set.PostParseSlot = bound;
    EXPECT_EQ(Compress(c, "<p a=1>x</p>"), "<p a=1>x</p>");
    EXPECT_TRUE(c.Calls.empty());

    // Named but bound to nothing: nothing runs.
    TDoubleCompressor named;
    TTagOptionList& namedSet =
        AddSet(named, {TTagOption{.Name = "p", .OnParseContent = "Content"}}, true, true);
    namedSet.PreFileHandler = namedSet.PostTagHandler = namedSet.PostParseHandler =
        namedSet.PostOptimizeHandler = namedSet.PostFileHandler = "Missing";
    // Names with default, unbound slots give no call either; the trailing space is still removed
    // by ordinary compression.
    EXPECT_EQ(Compress(named, "<p a=1>x</p> "), "<p a=1>x</p>");
    EXPECT_TRUE(named.Calls.empty());
}

TEST(HandlerDispatch, WithoutScriptOrRoutinesNothingRuns) {
    // The base TCompressor, with names and slots set for many handlers and InTagOnPreTag on, still
    // yields the normally compressed text and records no errors.
    TCompressor c;
    TTagOptionList& set = AddSet(c,
                                 {TTagOption{.Name = "p",
                                             .OnParseContent = "_CSS",
                                             .OnParseContentSlot = HandlerSlot::BuiltIn(brCSS)}},
                                 true, true);
    set.PreFileHandler = set.PostTagHandler = set.PostParseHandler = set.PostOptimizeHandler =
        set.PostFileHandler = set.PreTagHandler = "Handler";
    set.PreFileSlot = set.PostTagSlot = set.PostParseSlot = set.PostOptimizeSlot =
        set.PostFileSlot = set.PreTagSlot = HandlerSlot::Script(1);
    set.InTagOnPreTag = true;
    EXPECT_EQ(Compress(c, "<p a=1 <b>x</p> "), "<p a=1 <b>x</p>");
    EXPECT_TRUE(c.Errors.Empty());
}

} // namespace
} // namespace tessaly
