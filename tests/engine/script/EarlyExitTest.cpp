// Procedures that begin with a test ending the call ("Result := False; if
// S[P + 1] <> '!' then Exit;"): which ones the compiler marks, and that a
// call comes out the same whether the test holds, does not hold or fails,
// within the step budget and when stopped.
#include "engine/script/Compiler.h"
#include "engine/script/Executor.h"

#include <gtest/gtest.h>

namespace tessaly::script {
namespace {

// Declares one host function, PEEK, so that one case can use a host call in its condition.
HostRegistry peekRegistry() {
    HostRegistry host;
    host.AddRoutine("FUNCTION PEEK: STRING;");
    return host;
}

// Marked cases test only parameters before Exit, optionally after "Result := False". Each unmarked
// case differs by one thing. These are a set test, a host call, a global or local variable, a var
// string, or a value string changed after the test. The others are a string result, an else
// branch, and Result set from an expression.
TEST(EarlyExit, MarkedOnlyForTestsOfParametersThatEndTheCall) {
    struct Case {
        const char* Source;
        bool Marked;
    };
    const Case cases[] = {
        {"function F(S: string; var P: Integer): Boolean;\n"
         "begin Result := False; if S[P + 1] <> '!' then Exit; Result := True; end;",
         true},
        {"procedure F(const S: string; P: Integer); begin if (P > 3) and (S = 'x') then Exit; end;",
         true},
        {"procedure F(P: Integer); begin if P > 3 then begin Exit; end; P := 1; end;", true},
        {"function F(P: Byte): Integer; begin if not (P in [1, 2]) then Exit; end;", false},
        {"function F(S: string): Boolean; begin if Peek = S then Exit; end;", false},
        {"var G: Integer;\nprocedure F(P: Integer); begin if G > P then Exit; end;", false},
        {"procedure F(var S: string); begin if S = '' then Exit; end;", false},
        {"procedure F(S: string); begin if S = '' then Exit; S := S + 'x'; end;", false},
        {"function F(P: Integer): string; begin if P > 0 then Exit; end;", false},
        {"procedure F(P: Integer); begin if P > 3 then Exit else P := 1; end;", false},
        {"function F(P: Integer): Boolean;\nvar L: Integer;\n"
         "begin if L > P then Exit; end;",
         false},
        {"function F(P: Integer): Boolean; begin Result := P > 1; if P > 3 then Exit; end;", false},
    };
    for (const Case& c : cases) {
        CompileResult r = Compile(c.Source, peekRegistry());
        // On failure, the last compiler message is printed next to the source.
        ASSERT_TRUE(r.Success) << c.Source << "\n" << r.Messages.back().Text;
        // The marking is the optional Exit field of the compiled procedure; has_value() tells
        // whether it is set.
        Executor executor(r.Compiled);
        EXPECT_EQ(executor.ProcedureAt(executor.FindProcedure("F"))->Exit.has_value(), c.Marked)
            << c.Source;
    }
}

TEST(EarlyExit, CallsComeOutTheSame) {
    CompileResult compiled = Compile(R"(function F(S: string; var P: Integer): Boolean;
begin
  Result := False;
  if S[P + 1] <> '!' then Exit;
  P := P + 2;
  Result := True;
end;
function G(P: Integer; C: Char): Integer;
begin
  Result := 7;
  if C = 'x' then Exit;
  Result := P;
end;)",
                                     {});
    ASSERT_TRUE(compiled.Success) << compiled.Messages.back().Text;
    Executor executor(compiled.Compiled);
    const int f = executor.FindProcedure("F");
    // Asserting the mark first makes sure the cases below really take the marked path.
    ASSERT_TRUE(executor.ProcedureAt(f)->Exit.has_value());

    // Position is P after the call, and Line is 0 when the call reports no error.
    struct Case {
        const char* Text;
        std::int64_t StepLimit;
        ErrorCode Code;
        std::int64_t Result;
        std::int32_t Position;
        std::int32_t Line;
    };
    const Case cases[] = {
        {"abc", 1000, ErrorCode::None, 0, 1, 0},     // the test holds
        {"a!c", 1000, ErrorCode::None, 1, 3, 0},     // it does not
        {"a", 1000, ErrorCode::RangeError, 0, 1, 4}, // it fails: where the body fails
        {"abc", 4, ErrorCode::None, 0, 1, 0},        // the steps up to the Exit
        {"abc", 3, ErrorCode::StepLimit, 0, 1, 4},   // one step short
        {"a!c", 4, ErrorCode::StepLimit, 0, 1, 6},   // the rest of the body counts
    };
    for (const Case& c : cases) {
        // One executor serves every case, so the limit is set again each time.
        executor.SetStepLimit(c.StepLimit);
        std::string text = c.Text;
        std::int32_t position = 1;
        CallResult r;
        // Passing false sends the text by value; position is passed by reference and receives P.
        executor.CallWithText(f, text, false, position, r);
        EXPECT_EQ(r.Code, c.Code) << c.Text << " " << c.StepLimit << ": " << r.ErrorText();
        EXPECT_EQ(r.Int, c.Result) << c.Text << " " << c.StepLimit;
        EXPECT_EQ(position, c.Position) << c.Text << " " << c.StepLimit;
        EXPECT_EQ(r.Line, c.Line) << c.Text << " " << c.StepLimit;
        // S is a value parameter, so the caller's text never changes.
        EXPECT_EQ(text, c.Text);
    }
    // Restoring the default keeps the calls below from running under the last case's budget of 4
    // steps.
    executor.SetStepLimit(Executor::DefaultStepLimit);

    // Argument records and value parameters take the same way.
    std::vector<Argument> args{Argument::Integer(5), Argument::Integer('x')};
    EXPECT_EQ(executor.Call(executor.FindProcedure("G"), args).Int, 7);
    args[1].Int = 'y';
    EXPECT_EQ(executor.Call(executor.FindProcedure("G"), args).Int, 5);

    // A stopped executor fails every call, also one that would leave early.
    executor.Stop();
    // Even the "abc" call, which would exit at once, reports Stopped. The line reported is 2, the
    // begin line, so no statement of the body ran.
    std::string text = "abc";
    std::int32_t position = 1;
    CallResult r;
    executor.CallWithText(f, text, false, position, r);
    EXPECT_EQ(r.Code, ErrorCode::Stopped);
    EXPECT_EQ(r.Line, 2);
}

// Tests of one character ("S[P + 1] <> '!'") are made from the text and
// position alone; calls with text come out as calls with argument records,
// which bind the arguments, for every position in and around the text.
TEST(EarlyExit, CharacterTestsComeOutAsBoundCalls) {
    // CharTest says whether the Exit mark also holds a one-character test. Only the cases
    // comparing S at P plus a constant with a literal have one. A fixed index, or a character test
    // joined with a test of P, leaves the procedure marked without a character test.
    struct Case {
        const char* Source;
        bool CharTest;
    };
    const Case cases[] = {
        {"function F(S: string; var P: Integer): Boolean;\n"
         "begin Result := False; if S[P + 1] <> '!' then Exit; Result := True; end;",
         true},
        {"function F(const S: string; var P: Integer): Integer;\n"
         "begin Result := 4; if S[P] = '<' then Exit; Result := P; end;",
         true},
        {"function F(S: string; var P: Integer): Boolean;\n"
         "begin Result := True; if S[P + 2] = 'b' then Exit; Result := False; end;",
         true},
        {"function F(S: string; var P: Integer): Boolean;\n"
         "begin Result := True; if S[1] = 'b' then Exit; Result := False; end;",
         false},
        {"function F(S: string; var P: Integer): Boolean;\n"
         "begin Result := True; if (P > 1) and (S[P] = 'b') then Exit; Result := False; end;",
         false},
    };
    for (const Case& c : cases) {
        CompileResult compiled = Compile(c.Source, {});
        ASSERT_TRUE(compiled.Success) << c.Source << "\n" << compiled.Messages.back().Text;
        Executor executor(compiled.Compiled);
        const int f = executor.FindProcedure("F");
        const Procedure* procedure = executor.ProcedureAt(f);
        // Every case here must be marked; a character test is an extra on top of the mark.
        ASSERT_TRUE(procedure->Exit.has_value()) << c.Source;
        EXPECT_EQ(procedure->Exit->Char.has_value(), c.CharTest) << c.Source;
        // The texts put '<', '!' and 'b' at different places, so each test both holds and fails.
        // The starts run from -1 to size + 2, so indexes fall outside the text on both sides. For
        // "a", P goes from -1 to 3, and S[P + 2] then reads index 5.
        for (const std::string text : {"", "a", "<a!b", "!<b", "ab<"}) {
            for (std::int32_t start = -1; start <= static_cast<std::int32_t>(text.size()) + 2;
                 ++start) {
                std::string withText = text;
                std::int32_t position = start;
                CallResult quick;
                // The same call is made twice: once with text and position, and once with argument
                // records where the position is passed by reference. Code, result, success, the
                // final position and the untouched text must all match, out-of-range failures
                // included.
                executor.CallWithText(f, withText, false, position, quick);
                std::vector<Argument> args{Argument::String(text), Argument::Integer(start, true)};
                const CallResult bound = executor.Call(f, args);
                // The label holds the first 40 characters of the source, the text and the start,
                // so a failure names its case.
                const std::string at = std::string(c.Source).substr(0, 40) + " \"" + text +
                                       "\" at " + std::to_string(start);
                EXPECT_EQ(quick.Code, bound.Code) << at;
                EXPECT_EQ(quick.Int, bound.Int) << at;
                EXPECT_EQ(quick.Success, bound.Success) << at;
                EXPECT_EQ(position, args[1].Int) << at;
                EXPECT_EQ(withText, text) << at;
            }
        }
    }
}

} // namespace
} // namespace tessaly::script
