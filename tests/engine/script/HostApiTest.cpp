// The script library seen from its host: registration of declarations by
// text, compile results, binding of callbacks and variables, calls with
// by-value and by-reference arguments, failures, limits and stopping.
#include "engine/script/Compiler.h"
#include "engine/script/Executor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace tessaly::script {
namespace {

// A miniature node list standing in for the engine's.
struct FakeNode {
    // NodeType follows the order of TNODETYPE: 0 is ntTag and 1 is ntText, which PostTag compares
    // against.
    std::string Name;
    std::string Value;
    int NodeType = 0;
};

// Current -1 means "before the first node": node() then returns nullptr, and the first NextNode
// moves to index 0.
struct FakeNodeClass {
    std::vector<FakeNode> Nodes;
    int Current = -1;
    FakeNode* node() { return Current >= 0 ? &Nodes[static_cast<std::size_t>(Current)] : nullptr; }
};

// Several tests share this registry. Routines, enumeration, pointer type, classes and variables
// are declared only as text; callbacks and host objects are bound later on each Executor.
// Declaring a routine here does not bind it; an unbound one fails at call time with NotBound.
HostRegistry engineRegistry() {
    HostRegistry host;
    for (const char* heading : {
             "FUNCTION COMPARETEXTLI(CONST S1, S2: STRING; I1, I2, MAXLEN: INTEGER): INTEGER;",
             "FUNCTION SAMETEXTLI(CONST S1, S2: STRING; I1, I2, MAXLEN: INTEGER): BOOLEAN;",
             "FUNCTION COMPARETEXT(CONST S1, S2: STRING): INTEGER;",
             "PROCEDURE _FCSS;",
             "PROCEDURE UpdateCurrentNode;",
             "PROCEDURE UpdateCurrentPos(Position: Integer);",
             "PROCEDURE WRITELN(S: STRING);",
         })
        host.AddRoutine(heading);
    // The enumeration's ordinals are the integers the getters and setters exchange; ntComment is
    // 3, as EveryKindOfProperty checks.
    host.AddType("TNODETYPE", "(ntTag, ntText, ntAttribute, ntComment, ntCustom)");
    // An opaque pointer type: scripts may store, compare and assign nil to it, but not forge one
    // (ScriptsCannotForgePointers).
    host.AddPointerType("PTagOption");
    // This class declares CREATE, so scripts may construct it. TNodeClass below declares none,
    // which NoObjectsOfHostClassesWithoutTheirConstructor relies on.
    host.AddClass("TTagOptionClass")
        .AddMethod("CONSTRUCTOR CREATE")
        .AddMethod("PROCEDURE NEWTAGOPTIONS")
        .AddProperty("TagOption", "PTagOption")
        .AddProperty("Name", "string")
        .AddProperty("DeleteTag", "Boolean")
        .AddProperty("RemoveQuote", "Integer")
        .AddProperty("Available", "Boolean", PropertyAccess::ReadOnly);
    host.AddClass("TNodeClass")
        .AddMethod("FUNCTION NEXTNODE: BOOLEAN")
        .AddMethod("FUNCTION PREVIOUSNODE: BOOLEAN")
        .AddMethod("PROCEDURE ADD")
        .AddMethod("PROCEDURE DELETE")
        .AddProperty("OPTION", "TTagOptionClass", PropertyAccess::ReadOnly)
        .AddProperty("NODETYPE", "TNODETYPE")
        .AddProperty("NAME", "STRING")
        .AddProperty("VALUE", "STRING")
        .AddProperty("EMPTYELEMENT", "BOOLEAN");
    host.AddClass("TStringWriter")
        .AddMethod("FUNCTION SEEK(OFFSET: INTEGER; ORIGIN: WORD): LONGINT")
        .AddMethod("PROCEDURE WRITESTRING(SOURCE:STRING)")
        .AddProperty("POSITION", "Integer")
        .AddProperty("DATASTRING", "string");
    host.AddClass("TApplication");
    // Host variables are only typed here. BindVariable later ties each one to a host pointer,
    // which callbacks get back through HostCall::Self.
    host.AddVariable("NodeClass", "TNodeClass");
    host.AddVariable("StringWriter", "TStringWriter");
    host.AddVariable("Application", "TApplication");
    return host;
}

const char* handlerScript = R"(
function PreTag(S: string; var Position: Integer): Boolean;
begin
  Result := SameTextLI(S, '<!--', Position, 1, 4);
  if Result then
    Position := Position + 4;
end;

procedure PostTag(const S: string; var Position: Integer);
begin
  while NodeClass.NextNode do
    if NodeClass.NodeType = ntText then
      NodeClass.Value := UpperCase(NodeClass.Value);
end;

procedure PreFile(var S: string; var Position: Integer);
begin
  S := StringReplace(S, 'old', 'new', [rfReplaceAll]);
  UpdateCurrentPos(Position + 1);
end;

procedure PostFile;
begin
  StringWriter.WriteString(NodeClass.Name);
end;

procedure Refuse;
begin
  _FCSS;
end;

procedure Empty;
begin
end;
)";

class HostApi : public ::testing::Test {
  protected:
    // Each test compiles the script again and gets a fresh executor, node list, output string and
    // position.
    void SetUp() override {
        result = Compile(handlerScript, engineRegistry());
        ASSERT_TRUE(result.Success) << (result.Messages.empty() ? "" : result.Messages[0].Text);
        executor = std::make_unique<Executor>(result.Compiled);
        // The list is tag "p", text "hello", tag "b", text "world", in that order.
        nodes.Nodes = {{"p", "", 0}, {"", "hello", 1}, {"b", "", 0}, {"", "world", 1}};
        bindNodeClass();
        // The name is bound in capitals although it was declared as "NodeClass", so variable names
        // match without regard to case.
        ASSERT_TRUE(executor->BindVariable("NODECLASS", &nodes));
        // The writer is bound to a plain std::string, which the WRITESTRING callback appends to
        // through Self.
        ASSERT_TRUE(executor->BindVariable("StringWriter", &written));
        // I1 and I2 are 1-based, so 1 is subtracted. The comparison ignores case and is false when
        // either range runs past its string. PreTag with "a<!-- x -->" and Position 2 compares
        // "<!--" with "<!--"; with Position 1 it compares "a<!-" and fails.
        ASSERT_TRUE(executor->BindRoutine("SAMETEXTLI", [](HostCall& C) {
            const std::string& a = C.Str(0);
            const std::string& b = C.Str(1);
            auto i1 = static_cast<std::size_t>(C.Int(2) - 1);
            auto i2 = static_cast<std::size_t>(C.Int(3) - 1);
            auto n = static_cast<std::size_t>(C.Int(4));
            bool same = i1 + n <= a.size() && i2 + n <= b.size();
            for (std::size_t k = 0; same && k < n; ++k)
                same = std::toupper(static_cast<unsigned char>(a[i1 + k])) ==
                       std::toupper(static_cast<unsigned char>(b[i2 + k]));
            C.ReturnBool(same);
        }));
        // Records the position the script passes so tests can read it from the fixture.
        ASSERT_TRUE(executor->BindRoutine(
            "UpdateCurrentPos", [this](HostCall& C) { position = static_cast<int>(C.Int(0)); }));
        // Raising from a callback makes the script call fail with HostError and this message.
        ASSERT_TRUE(executor->BindRoutine("_FCSS", [](HostCall& C) { C.Raise("CSS refused"); }));
    }

    // Self is the pointer given to BindVariable, here &nodes. NEXTNODE returns false at the end
    // without moving Current. The getters fall back to 0 or "" when there is no current node, and
    // the VALUE setter does nothing then.
    void bindNodeClass() {
        auto self = [](HostCall& C) { return static_cast<FakeNodeClass*>(C.Self()); };
        executor->BindMethod("TNodeClass", "NEXTNODE", [self](HostCall& C) {
            FakeNodeClass* n = self(C);
            bool more = n->Current + 1 < static_cast<int>(n->Nodes.size());
            if (more)
                ++n->Current;
            C.ReturnBool(more);
        });
        executor->BindGetter("TNodeClass", "NODETYPE", [self](HostCall& C) {
            C.ReturnInt(self(C)->node() ? self(C)->node()->NodeType : 0);
        });
        executor->BindGetter("TNodeClass", "NAME", [self](HostCall& C) {
            C.ReturnStr(self(C)->node() ? self(C)->node()->Name : "");
        });
        executor->BindGetter("TNodeClass", "VALUE", [self](HostCall& C) {
            C.ReturnStr(self(C)->node() ? self(C)->node()->Value : "");
        });
        executor->BindSetter("TNodeClass", "VALUE", [self](HostCall& C) {
            if (FakeNode* n = self(C)->node())
                n->Value = C.Str(0);
        });
        executor->BindMethod("TStringWriter", "WRITESTRING",
                             [](HostCall& C) { *static_cast<std::string*>(C.Self()) += C.Str(0); });
    }

    // The compile result is kept so that tests can read its exports and build more executors from
    // the same program.
    CompileResult result;
    std::unique_ptr<Executor> executor;
    FakeNodeClass nodes;
    std::string written;
    int position = 0;
};

// A declaration lists the result type, or "0" for a procedure, then one entry per parameter. Value
// and const strings show as "@STRING" and var parameters with "!". Integer parameters appear as
// LONGINT.
TEST_F(HostApi, ExportsEveryProcedureWithItsDeclaration) {
    std::vector<std::pair<std::string, std::string>> exports;
    for (const ProcedureExport& e : result.Procedures)
        exports.emplace_back(e.Name, e.Declaration);
    std::vector<std::pair<std::string, std::string>> expected{
        {"PRETAG", "BOOLEAN @STRING !LONGINT"},
        {"POSTTAG", "0 @STRING !LONGINT"},
        {"PREFILE", "0 !STRING !LONGINT"},
        {"POSTFILE", "0"},
        {"REFUSE", "0"},
        {"EMPTY", "0"}};
    EXPECT_EQ(exports, expected);
    EXPECT_TRUE(result.Messages.empty());
}

TEST_F(HostApi, CallsWithReferenceArgumentsAndResult) {
    int pretag = executor->FindProcedure("PRETAG");
    ASSERT_GE(pretag, 0);
    // FindProcedure ignores case and returns -1 for a name it does not know.
    EXPECT_EQ(executor->FindProcedure("pretag"), pretag);
    EXPECT_EQ(executor->FindProcedure("MISSING"), -1);

    // The position is passed by reference, so args[1].Int holds P after the call. From 2, a match
    // at "<!--" moves it by 4 to 6, and True comes back as 1. From 1 there is no match, and P
    // stays 1.
    std::vector<Argument> args{Argument::String("a<!-- x -->"), Argument::Integer(2, true)};
    CallResult r = executor->Call(pretag, args);
    ASSERT_TRUE(r.Success) << r.ErrorText();
    EXPECT_EQ(r.Int, 1);
    EXPECT_EQ(args[1].Int, 6);

    args[1].Int = 1;
    r = executor->Call(pretag, args);
    ASSERT_TRUE(r.Success);
    EXPECT_EQ(r.Int, 0);
    EXPECT_EQ(args[1].Int, 1);

    // PreFile's S is a var parameter, so the replaced text comes back in file[0]. UpdateCurrentPos
    // receives Position + 1, which is 2.
    std::vector<Argument> file{Argument::String("old and old", true), Argument::Integer(1, true)};
    r = executor->Call(executor->FindProcedure("PREFILE"), file);
    ASSERT_TRUE(r.Success) << r.ErrorText();
    EXPECT_EQ(file[0].Str, "new and new");
    EXPECT_EQ(position, 2);
}

TEST_F(HostApi, HostObjectsThroughMethodsAndProperties) {
    std::vector<Argument> args{Argument::String("x"), Argument::Integer(1, true)};
    // PostTag walks every node through NEXTNODE. Only the two text nodes are upper-cased; tag
    // nodes keep their empty values.
    CallResult r = executor->Call(executor->FindProcedure("POSTTAG"), args);
    ASSERT_TRUE(r.Success) << r.ErrorText();
    EXPECT_EQ(nodes.Nodes[1].Value, "HELLO");
    EXPECT_EQ(nodes.Nodes[3].Value, "WORLD");
    EXPECT_EQ(nodes.Nodes[0].Value, "");

    // Pointing Current at "b" makes NodeClass.Name return "b", which PostFile writes to the bound
    // string.
    nodes.Current = 2;
    r = executor->Call(executor->FindProcedure("POSTFILE"));
    ASSERT_TRUE(r.Success) << r.ErrorText();
    EXPECT_EQ(written, "b");
}

TEST_F(HostApi, FailuresReportCodeMessageAndLocation) {
    // Procedure keeps the name as written in the source, "Refuse"; line and column point at the
    // _FCSS call.
    CallResult r = executor->Call(executor->FindProcedure("REFUSE"));
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(r.Code, ErrorCode::HostError);
    EXPECT_EQ(r.Message, "CSS refused");
    EXPECT_EQ(r.Procedure, "Refuse");
    EXPECT_EQ(r.Line, 29);
    EXPECT_EQ(r.Column, 3);

    // A routine the host declared but never bound.
    Executor unbound(result.Compiled);
    r = unbound.Call(unbound.FindProcedure("REFUSE"));
    EXPECT_EQ(r.Code, ErrorCode::NotBound);
    EXPECT_EQ(r.Message, "Host routine '_FCSS' is not bound");

    // Arguments that do not fit the heading, and unknown numbers.
    std::vector<Argument> wrong{Argument::Integer(1), Argument::Integer(1, true)};
    r = executor->Call(executor->FindProcedure("PRETAG"), wrong);
    EXPECT_EQ(r.Code, ErrorCode::ParameterMismatch);
    std::vector<Argument> byValue{Argument::String("s"), Argument::Integer(1)};
    r = executor->Call(executor->FindProcedure("PRETAG"), byValue);
    EXPECT_EQ(r.Code, ErrorCode::ParameterMismatch);
    EXPECT_EQ(executor->Call(99).Code, ErrorCode::UnknownProcedure);

    // Nil host variables are a run-time error, not a crash.
    executor->BindVariable("NodeClass", nullptr);
    std::vector<Argument> args{Argument::String("x"), Argument::Integer(1, true)};
    r = executor->Call(executor->FindProcedure("POSTTAG"), args);
    EXPECT_EQ(r.Code, ErrorCode::NilAccess);
    EXPECT_EQ(r.Line, 11);
}

// Properties of every kind a host class offers: enumeration, Boolean,
// Integer, string, a host class and an opaque pointer; constructors of host
// classes; host variables compared and passed around.
TEST(HostApiProperties, EveryKindOfProperty) {
    // Local structs stand for host objects. OptionWrapper is what TTagOptionClass callbacks
    // receive as Self, and its Current pointer is what the TagOption property reads and writes.
    struct Option {
        std::string Name;
        bool DeleteTag = false;
        std::int64_t RemoveQuote = 0;
    };
    struct OptionWrapper {
        Option* Current = nullptr;
    };
    struct Node {
        int Type = 0;
        OptionWrapper Wrapper;
    };
    // shared is reached through the node's wrapper; other is reached only through the wrapper that
    // CREATE returns.
    Option shared{"p"};
    Option other{"div"};
    Node node;
    node.Wrapper.Current = &shared;

    // NodeType 0 (ntTag) becomes ntComment (3), DeleteTag flips to true and RemoveQuote goes from
    // 0 to 2. Result starts as "p"; TagOption set to nil adds " none", and restoring P adds "
    // back". The created object adds " div", giving "p none back div".
    CompileResult r = Compile(R"(
        function Run: string;
        var
          P: PTagOption;
          O: TTagOptionClass;
        begin
          if NodeClass.NodeType = ntTag then
            NodeClass.NodeType := ntComment;
          O := NodeClass.Option;
          O.DeleteTag := not O.DeleteTag;
          O.RemoveQuote := O.RemoveQuote + 2;
          P := O.TagOption;
          Result := O.Name;
          O.TagOption := nil;
          if not O.Available then Result := Result + ' none';
          O.TagOption := P;
          if O.Available and (O.TagOption = P) then Result := Result + ' back';
          O := TTagOptionClass.Create;
          Result := Result + ' ' + O.Name;
        end;)",
                              engineRegistry());
    ASSERT_TRUE(r.Success) << r.Messages.back().Text;
    Executor executor(r.Compiled);
    executor.BindVariable("NodeClass", &node);
    executor.BindGetter("TNodeClass", "NODETYPE",
                        [](HostCall& C) { C.ReturnInt(static_cast<Node*>(C.Self())->Type); });
    executor.BindSetter("TNodeClass", "NODETYPE", [](HostCall& C) {
        static_cast<Node*>(C.Self())->Type = static_cast<int>(C.Int(0));
    });
    // Returning the wrapper's address makes it the Self of every TTagOptionClass callback that the
    // script calls on O.
    executor.BindGetter("TNodeClass", "OPTION", [](HostCall& C) {
        C.ReturnObject(&static_cast<Node*>(C.Self())->Wrapper);
    });
    // The NAME getter checks for null. DELETETAG and REMOVEQUOTE do not, since the script uses
    // them only while Current points to shared.
    auto option = [](HostCall& C) { return static_cast<OptionWrapper*>(C.Self())->Current; };
    executor.BindGetter("TTagOptionClass", "NAME",
                        [option](HostCall& C) { C.ReturnStr(option(C) ? option(C)->Name : ""); });
    executor.BindGetter("TTagOptionClass", "DELETETAG",
                        [option](HostCall& C) { C.ReturnBool(option(C)->DeleteTag); });
    executor.BindSetter("TTagOptionClass", "DELETETAG",
                        [option](HostCall& C) { option(C)->DeleteTag = C.Bool(0); });
    executor.BindGetter("TTagOptionClass", "REMOVEQUOTE",
                        [option](HostCall& C) { C.ReturnInt(option(C)->RemoveQuote); });
    executor.BindSetter("TTagOptionClass", "REMOVEQUOTE",
                        [option](HostCall& C) { option(C)->RemoveQuote = C.Int(0); });
    executor.BindGetter("TTagOptionClass", "TAGOPTION",
                        [option](HostCall& C) { C.ReturnPointer(option(C)); });
    // The pointer the script stored is cast back to Option*. A script nil arrives as nullptr,
    // which is why AVAILABLE then yields the " none".
    executor.BindSetter("TTagOptionClass", "TAGOPTION", [](HostCall& C) {
        static_cast<OptionWrapper*>(C.Self())->Current = static_cast<Option*>(C.Pointer(0));
    });
    executor.BindGetter("TTagOptionClass", "AVAILABLE",
                        [option](HostCall& C) { C.ReturnBool(option(C) != nullptr); });
    // created must outlive the call, as the CREATE callback hands out its address.
    OptionWrapper created{&other};
    executor.BindMethod("TTagOptionClass", "CREATE",
                        [&created](HostCall& C) { C.ReturnObject(&created); });

    CallResult result = executor.Call(executor.FindProcedure("RUN"));
    ASSERT_TRUE(result.Success) << result.ErrorText();
    EXPECT_EQ(result.Str, "p none back div");
    EXPECT_EQ(node.Type, 3);
    EXPECT_TRUE(shared.DeleteTag);
    EXPECT_EQ(shared.RemoveQuote, 2);
}

// A cast from an integer, a cast to an integer, and pointer arithmetic must each fail to compile.
TEST(HostApiProperties, ScriptsCannotForgePointers) {
    for (const char* script : {"var P: PTagOption; begin P := PTagOption(1234); end.",
                               "var P: PTagOption; I: Integer; begin I := Integer(P); end.",
                               "var P: PTagOption; begin P := P + 1; end."}) {
        CompileResult r = Compile(script, engineRegistry());
        EXPECT_FALSE(r.Success) << script;
    }
}

// The host's string arguments come back unchanged whether the procedure
// changes its own copy, only reads it (and gets it lent), or fails.
TEST(HostApiStrings, ValueArgumentsComeBackUnchanged) {
    CompileResult r = Compile(R"(
        var Seen: string;
        procedure Change(S: string; var P: Integer); begin S := S + 'x'; P := Length(S); end;
        function Len(S: string): Integer; begin Result := Length(S); Seen := S; end;
        procedure Boom(S: string); begin StrToInt(S); end;
        procedure Host(S: string); begin Lend(S, 'literal'); end;)",
                              [] {
                                  HostRegistry host;
                                  host.AddRoutine("PROCEDURE LEND(A, B: STRING);");
                                  return host;
                              }());
    ASSERT_TRUE(r.Success) << r.Messages.back().Text;
    Executor executor(r.Compiled);
    std::string page(100000, 'a');

    // Change appends to its own copy: P becomes 100001, yet the host's 100000 characters come back
    // as they were.
    std::vector<Argument> change{Argument::String(page), Argument::Integer(0, true)};
    ASSERT_TRUE(executor.Call(executor.FindProcedure("CHANGE"), change).Success);
    EXPECT_EQ(change[0].Str, page);
    EXPECT_EQ(change[1].Int, 100001);

    std::vector<Argument> len{Argument::String(page)};
    // Two calls in a row: Len also stores S in the global Seen, and the host's argument still
    // comes back unchanged each time.
    for (int i = 0; i < 2; ++i) {
        CallResult result = executor.Call(executor.FindProcedure("LEN"), len);
        ASSERT_TRUE(result.Success);
        EXPECT_EQ(result.Int, 100000);
        EXPECT_EQ(len[0].Str, page);
    }

    // StrToInt fails with ConversionError, and the argument is unchanged after the failed call.
    std::vector<Argument> boom{Argument::String("not a number")};
    EXPECT_EQ(executor.Call(executor.FindProcedure("BOOM"), boom).Code, ErrorCode::ConversionError);
    EXPECT_EQ(boom[0].Str, "not a number");

    std::vector<std::string> received;
    // LEND is bound only now, after other calls on this executor. Its SetStr on a value argument
    // must not reach host[0].
    executor.BindRoutine("LEND", [&received](HostCall& C) {
        received.push_back(C.Str(0));
        received.push_back(C.Str(1));
        C.SetStr(0, "ignored: value arguments cannot be changed");
    });
    std::vector<Argument> host{Argument::String("page")};
    ASSERT_TRUE(executor.Call(executor.FindProcedure("HOST"), host).Success);
    EXPECT_EQ(received, (std::vector<std::string>{"page", "literal"}));
    EXPECT_EQ(host[0].Str, "page");
}

// CallWithText passes the host's own text and position: the text comes back
// unchanged from a by-value S whether the procedure reads it (lent), changes
// its copy or fails; a reference S and the position take the procedure's
// values only after a successful call. Host routines see the text the call
// holds.
TEST(HostApiStrings, CallWithText) {
    CompileResult r = Compile(R"(
        function Read(S: string; var P: Integer): Boolean;
        begin P := P + Length(S); Result := Peek = S; end;
        function Copy(S: string; var P: Integer): Boolean;
        begin S := S + '!'; P := Length(S); Result := Peek = 'page'; end;
        procedure Change(var S: string; var P: Integer); begin S := S + '!'; P := 0; end;
        procedure Fail(var S: string; var P: Integer); begin S := ''; P := 7; StrToInt(S); end;
        procedure Short(S: string); begin end;
        procedure ByValue(S: string; P: Integer); begin end;)",
                              [] {
                                  HostRegistry host;
                                  host.AddRoutine("FUNCTION PEEK: STRING;");
                                  return host;
                              }());
    ASSERT_TRUE(r.Success) << r.Messages.back().Text;
    Executor executor(r.Compiled);
    // ArgumentText(0) is the text of the call in progress. PEEK returns "none" when there is none.
    executor.BindRoutine("PEEK", [&executor](HostCall& C) {
        const std::string* text = executor.ArgumentText(0);
        C.ReturnStr(text != nullptr ? *text : "none");
    });
    struct Case {
        const char* Procedure;
        bool TextByRef;
        ErrorCode Code;
        std::int64_t Result;
        const char* Text;
        std::int32_t Position;
    };
    // READ: P becomes 10 + 4 = 14 and Peek equals S. COPY: P is 5, and Peek still sees "page"
    // after the procedure changed its copy. CHANGE returns "page!" and 0. FAIL keeps the host's
    // "page" and 10 because the call failed. The last three do not fit: a text by reference for a
    // value S, no P, or a P by value.
    const Case cases[] = {
        {"READ", false, ErrorCode::None, 1, "page", 14},
        {"COPY", false, ErrorCode::None, 1, "page", 5},
        {"CHANGE", true, ErrorCode::None, 0, "page!", 0},
        {"FAIL", true, ErrorCode::ConversionError, 0, "page", 10},
        {"READ", true, ErrorCode::ParameterMismatch, 0, "page", 10},
        {"SHORT", false, ErrorCode::ParameterMismatch, 0, "page", 10},
        {"BYVALUE", false, ErrorCode::ParameterMismatch, 0, "page", 10},
    };
    for (const Case& c : cases) {
        std::string text = "page";
        std::int32_t position = 10;
        CallResult result;
        executor.CallWithText(executor.FindProcedure(c.Procedure), text, c.TextByRef, position,
                              result);
        EXPECT_EQ(result.Success, c.Code == ErrorCode::None) << c.Procedure;
        EXPECT_EQ(result.Code, c.Code) << c.Procedure;
        EXPECT_EQ(result.Int, c.Result) << c.Procedure;
        EXPECT_EQ(text, c.Text) << c.Procedure;
        EXPECT_EQ(position, c.Position) << c.Procedure;
    }
    // Outside a call there is no argument text, so ArgumentText returns nullptr.
    EXPECT_EQ(executor.ArgumentText(0), nullptr);
}

TEST(HostApiLimits, StopFromAnotherThreadAndStepLimit) {
    HostRegistry host;
    CompileResult result = Compile("procedure Spin; begin while True do ; end;", host);
    ASSERT_TRUE(result.Success);
    Executor executor(result.Compiled);
    // With no real step limit, only Stop can end the endless loop; the other thread calls it after
    // 50 ms.
    executor.SetStepLimit(INT64_MAX);
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        executor.Stop();
    });
    CallResult r = executor.Call(0);
    stopper.join();
    EXPECT_EQ(r.Code, ErrorCode::Stopped);
    // Stop stays in force, so the next call fails at once until ClearStop is called.
    EXPECT_EQ(executor.Call(0).Code, ErrorCode::Stopped);

    executor.ClearStop();
    // Once the stop is cleared, a budget of 1000 steps ends the same loop with StepLimit, reported
    // in Spin.
    executor.SetStepLimit(1000);
    r = executor.Call(0);
    EXPECT_EQ(r.Code, ErrorCode::StepLimit);
    EXPECT_EQ(r.Procedure, "Spin");
}

TEST(HostApiLimits, DefaultStepBudgetStopsARunawayHandler) {
    CompileResult result =
        Compile("procedure Spin; var I: Integer; begin repeat Inc(I) until I < 0; end;", {});
    ASSERT_TRUE(result.Success);
    Executor executor(result.Compiled);
    auto start = std::chrono::steady_clock::now();
    CallResult r = executor.Call(0);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.Code, ErrorCode::StepLimit);
    EXPECT_LT(seconds, 60.0); // far below the time a hang would take, also under sanitizers
}

TEST(HostApiMessages, PositionsCountLineBreaksAsTheyStand) {
    // Column is 1-based. Position is a zero-based offset that counts "\r" and "\n" as one
    // character each: "begin\r\n" plus two spaces puts X at 9.
    std::string source = "begin\r\n  X := 1;\r\nend.";
    CompileResult r = Compile(source, {});
    ASSERT_FALSE(r.Success);
    ASSERT_EQ(r.Messages.size(), 1u);
    EXPECT_EQ(r.Messages[0].Kind, MessageKind::Error);
    EXPECT_EQ(r.Messages[0].Line, 2);
    EXPECT_EQ(r.Messages[0].Column, 3);
    EXPECT_EQ(r.Messages[0].Position, 9);
    EXPECT_EQ(r.Messages[0].Text, "[Error] (2:3): Unknown identifier 'X'");
    EXPECT_EQ(r.Messages[0].Message, "Unknown identifier 'X'");
    // A failed compile yields no program and no exported procedures.
    EXPECT_EQ(r.Compiled, nullptr);
    EXPECT_TRUE(r.Procedures.empty());
}

TEST(HostApiMessages, WritelnExistsOnlyWhenTheHostDeclaresIt) {
    const char* script = "begin WRITELN('x'); end.";
    // WRITELN is not built in: without the host's declaration, the call is an unknown identifier.
    EXPECT_FALSE(Compile(script, {}).Success);
    HostRegistry host;
    host.AddRoutine("PROCEDURE WRITELN(S: STRING);");
    EXPECT_TRUE(Compile(script, host).Success);
}

// A host class without its own constructor cannot be made by a script: the
// inherited TObject.Create would hand its callbacks an object they do not
// know. Nor can host classes derive from the built-in string lists.
TEST(HostApiMessages, NoObjectsOfHostClassesWithoutTheirConstructor) {
    // The message names the class in capitals.
    CompileResult r =
        Compile("var N: TNodeClass; begin N := TNodeClass.Create; end.", engineRegistry());
    ASSERT_FALSE(r.Success);
    EXPECT_EQ(r.Messages.back().Message, "Class 'TNODECLASS' has no constructor");

    HostRegistry host;
    // Deriving a host class from TStringList is rejected even when the script itself is empty.
    host.AddClass("TMyList", "TStringList");
    EXPECT_FALSE(Compile("begin end.", host).Success);
}

TEST(HostApiMessages, MistakesInHostDeclarationsAreCompileErrors) {
    HostRegistry host;
    // The error is found inside the host's own heading, and the test looks for it as a substring
    // of the first message.
    host.AddRoutine("PROCEDURE BROKEN(S: NOSUCHTYPE);");
    CompileResult r = Compile("begin end.", host);
    ASSERT_FALSE(r.Success);
    EXPECT_NE(r.Messages[0].Message.find("Unknown identifier 'NOSUCHTYPE'"), std::string::npos)
        << r.Messages[0].Message;
}

TEST(HostApiThreads, ExecutorsShareOneProgram) {
    CompileResult result = Compile(R"(
        function Count(S: string): Integer;
        var I: Integer;
        begin
          Result := 0;
          for I := 1 to Length(S) do
            if S[I] = 'a' then Inc(Result);
        end;)",
                                   {});
    ASSERT_TRUE(result.Success);
    std::vector<std::thread> threads;
    // Each thread owns its executor and writes only its own slot of totals. With t + 1 'a's plus
    // "bab", Count returns t + 2, so 200 calls give 200 * (t + 2).
    std::vector<std::int64_t> totals(4);
    for (std::size_t t = 0; t < totals.size(); ++t)
        threads.emplace_back([&, t] {
            Executor executor(result.Compiled);
            for (int k = 0; k < 200; ++k) {
                std::vector<Argument> args{Argument::String(std::string(t + 1, 'a') + "bab")};
                totals[t] += executor.Call(0, args).Int;
            }
        });
    for (auto& thread : threads)
        thread.join();
    for (std::size_t t = 0; t < totals.size(); ++t)
        EXPECT_EQ(totals[t], 200 * static_cast<std::int64_t>(t + 2));
}

TEST(HostApiRun, MainBlockAndGlobalsPersistBetweenCalls) {
    CompileResult result = Compile(R"(
        var Calls: Integer;
        function Next: Integer; begin Inc(Calls); Result := Calls; end;
        begin Calls := 100; end.)",
                                   {});
    ASSERT_TRUE(result.Success);
    Executor executor(result.Compiled);
    // Calls starts at 0, so the first call returns 1. RunMain does not run on its own; after it
    // sets 100, the global keeps that value, and the next call returns 101.
    EXPECT_EQ(executor.Call(0).Int, 1);
    ASSERT_TRUE(executor.RunMain().Success);
    EXPECT_EQ(executor.Call(0).Int, 101);
}

} // namespace
} // namespace tessaly::script
