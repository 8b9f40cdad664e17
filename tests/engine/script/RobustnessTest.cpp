// The compiler and executor never crash on hostile input: random token soup,
// deep nesting, huge literals and scripts that run away.
#include "engine/script/Compiler.h"
#include "engine/script/Executor.h"

#include <gtest/gtest.h>

#include <random>
#include <string_view>

namespace tessaly::script {
namespace {

const char* const pieces[] = {
    "begin",  "end",     "end.",     ";",         ":=",          "(",      ")",       "[",
    "]",      ",",       ".",        "..",        ":",           "=",      "<>",      "+",
    "-",      "*",       "/",        "div",       "mod",         "and",    "or",      "not",
    "if",     "then",    "else",     "while",     "do",          "for",    "to",      "downto",
    "repeat", "until",   "case",     "of",        "try",         "except", "finally", "raise",
    "var",    "const",   "type",     "procedure", "function",    "record", "array",   "set",
    "with",   "nil",     "X",        "Y",         "S",           "I",      "Result",  "Exit",
    "Break",  "Integer", "string",   "Boolean",   "TStringList", "Create", "Free",    "Length",
    "Copy",   "Format",  "IntToStr", "Inc",       "1",           "0",      "$FF",     "1.5",
    "'a'",    "'text'",  "#13",      "{c}",       "//x\n",       "(*c*)",  "\n",      " ",
    "@",      "^",       "in",       "is",        "as",          "out",    "forward",
};

TEST(Robustness, TokenSoupNeverCrashes) {
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(1, 60);
    HostRegistry host;
    host.AddRoutine("PROCEDURE WRITELN(S: STRING);");
    int compiled = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string source;
        int n = length(random);
        for (int i = 0; i < n; ++i) {
            source += pieces[piece(random)];
            source += ' ';
        }
        CompileResult r = Compile(source, host);
        if (!r.Success) {
            ASSERT_FALSE(r.Messages.empty()) << source;
            EXPECT_EQ(r.Messages.back().Kind, MessageKind::Error) << source;
            continue;
        }
        ++compiled;
        Executor executor(r.Compiled);
        executor.SetStepLimit(10'000);
        executor.RunMain();
    }
    // A sprinkle of the soup is valid; those ran too.
    EXPECT_GT(compiled, 0);
}

TEST(Robustness, SoupInsideAValidFrame) {
    // Statement soup inside a procedure reaches the statement and
    // expression parsers more often than free soup.
    std::mt19937 random(777);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    for (int round = 0; round < 3000; ++round) {
        std::string body;
        for (int i = 0; i < 12; ++i)
            body += std::string(pieces[piece(random)]) + " ";
        std::string source = "var X, Y, I: Integer; S: string;\nbegin\n  X := " + body + ";\nend.";
        CompileResult r = Compile(source, {});
        if (r.Success) {
            Executor executor(r.Compiled);
            executor.SetStepLimit(10'000);
            executor.RunMain();
        }
    }
}

// Every construct that nests (expressions, statements, types) is bounded by
// the same limit instead of by the stack.
TEST(Robustness, DeepNestingIsAnError) {
    const auto repeat = [](std::string_view Part, int Times) {
        std::string out;
        for (int i = 0; i < Times; ++i)
            out += Part;
        return out;
    };
    const std::string cases[] = {
        "var X: Integer; begin X := " + repeat("(", 100000) + "1" + repeat(")", 100000) + "; end.",
        repeat("begin ", 50000),
        "var B: Boolean; begin B := " + repeat("not ", 50000) + "True; end.",
        "type T = " + repeat("array[0..1] of ", 200000) + "Integer; begin end.",
        "type T = " + repeat("record A: ", 100000) + "Integer" + repeat("; end", 100000) +
            "; begin end.",
    };
    for (const std::string& source : cases) {
        CompileResult r = Compile(source, {});
        ASSERT_FALSE(r.Success) << source.substr(0, 40);
        EXPECT_EQ(r.Messages.back().Message, "Nesting too deep") << source.substr(0, 40);
    }
}

TEST(Robustness, NestingWithinTheLimitCompilesAndRuns) {
    std::string source = "var X: Integer; begin X := " + std::string(150, '(') + "1" +
                         std::string(150, ')') + "; end.";
    CompileResult r = Compile(source, {});
    ASSERT_TRUE(r.Success) << r.Messages.back().Text;
    EXPECT_TRUE(Executor(r.Compiled).RunMain().Success);
}

// Recursion whose every level evaluates a deeply nested expression uses far
// more machine stack per call than usual; it ends as a failed call, not a
// stack overflow, even when the call-depth bound is raised.
TEST(Robustness, DeepRecursionThroughNestedExpressions) {
    std::string nested = "N";
    for (int i = 0; i < 120; ++i)
        nested = "(" + nested + " + F(N - 1) * 0)";
    std::string source =
        "function F(N: Integer): Integer;\nbegin\n  if N > 0 then Result := " + nested +
        " else Result := 0;\nend;";
    CompileResult r = Compile(source, {});
    ASSERT_TRUE(r.Success) << r.Messages.back().Text;
    Executor executor(r.Compiled);
    executor.SetMaxCallDepth(1'000'000);
    std::vector<Argument> args{Argument::Integer(1'000'000)};
    CallResult result = executor.Call(0, args);
    EXPECT_EQ(result.Code, ErrorCode::CallDepth) << result.ErrorText();
}

TEST(Robustness, RunawayMemoryIsARuntimeError) {
    CompileResult r = Compile(R"(
        var S: string; D: array of Integer;
        procedure Grow; begin S := 'x'; while True do S := S + S; end;
        procedure Big; begin SetLength(D, 2000000000); end;
        procedure Pad; begin S := StringOfChar('x', 2000000000); end;
        procedure Deep(N: Integer);
        var A: array[1..1000000] of Integer;
        begin A[1] := N; Deep(N + 1); end;
        procedure Churn;
        var I: Integer; E: array of Integer;
        begin for I := 1 to 6 do SetLength(E, 2000000 + I); end;)",
                              {});
    ASSERT_TRUE(r.Success) << r.Messages.back().Text;
    Executor executor(r.Compiled);
    for (int p = 0; p < 3; ++p) {
        CallResult result = executor.Call(p);
        EXPECT_EQ(result.Code, ErrorCode::OutOfMemory) << p << " " << result.ErrorText();
    }
    // Recursion with big local arrays runs into the limit of all arrays.
    std::vector<Argument> level{Argument::Integer(0)};
    CallResult deep = executor.Call(executor.FindProcedure("DEEP"), level);
    EXPECT_EQ(deep.Code, ErrorCode::OutOfMemory) << deep.ErrorText();
    // Memory given back counts again: arrays made and dropped in a loop.
    CallResult churn = executor.Call(executor.FindProcedure("CHURN"));
    EXPECT_TRUE(churn.Success) << churn.ErrorText();
}

} // namespace
} // namespace tessaly::script
