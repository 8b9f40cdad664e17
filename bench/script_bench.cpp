// Script language benchmark: statements per second of tight loops, calls
// per second of an empty handler, of a handler scanning a string with Copy,
// Pos and comparisons, and of a host routine call with integer arguments.
//
// Usage: bench_script [rounds]
#include "bench/BenchSupport.h"
#include "engine/script/Compiler.h"
#include "engine/script/Executor.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace tessaly::script;

namespace {

// Compiled once in main; each routine is looked up by its name in upper case, and Twice and
// SameTextLI resolve to the host routines declared before Compile.
const char* script = R"(
function Loop(N: Integer): Integer;
var
  I, X: Integer;
begin
  X := 0;
  for I := 1 to N do
    X := X + I;
  Result := X;
end;

function WhileLoop(N: Integer): Integer;
var
  I, X: Integer;
begin
  I := 0;
  X := 0;
  while I < N do
  begin
    I := I + 1;
    if I mod 3 = 0 then
      X := X + 1;
  end;
  Result := X;
end;

procedure Empty;
begin
end;

function Handler(S: string; var Position: Integer): Boolean;
var
  I, Count: Integer;
begin
  Count := 0;
  for I := 1 to Length(S) do
    if Copy(S, I, 1) = '<' then
      Inc(Count);
  Result := (Pos('<!--', S) > 0) and (Count > 2);
  Position := Position + Count;
end;

function PreTag(S: string; var Position: Integer): Boolean;
begin
  Result := (S[Position] = '<') and SameTextLI(S, '<!--', Position, 1, 4);
end;

function HostCalls(N: Integer): Integer;
var
  I: Integer;
begin
  Result := 0;
  for I := 1 to N do
    Result := Result + Twice(I, 1);
end;
)";

// Count / Seconds / 1e6 prints millions per second: 50,000,000 statements in 2 s prints 25.0.
void report(const char* What, double Count, double Seconds, const char* Unit) {
    std::printf("%-44s %10.1f million %s/s  (%.3f s)\n", What, Count / Seconds / 1e6, Unit,
                Seconds);
}

} // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number, so the max keeps at least one round.
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    HostRegistry host;
    // These declarations must be registered before Compile so that the script's calls to Twice and
    // SameTextLI compile; BindRoutine later binds them by the same names.
    host.AddRoutine("FUNCTION TWICE(A, B: INTEGER): INTEGER;");
    host.AddRoutine("FUNCTION SAMETEXTLI(CONST S1, S2: STRING; I1, I2, MAXLEN: INTEGER): BOOLEAN;");
    CompileResult compiled = Compile(script, host);
    if (!compiled.Success) {
        std::fprintf(stderr, "%s\n", compiled.Messages.at(0).Text.c_str());
        return 1;
    }
    Executor executor(compiled.Compiled);
    // The largest step limit keeps the executor from stopping the 50-million-iteration loop.
    executor.SetStepLimit(INT64_MAX);
    executor.BindRoutine("TWICE", [](HostCall& C) { C.ReturnInt(C.Int(0) * 2 + C.Int(1)); });
    executor.BindRoutine("SAMETEXTLI", [](HostCall& C) {
        const std::string& a = C.Str(0);
        const std::string& b = C.Str(1);
        // Script positions count from 1, so both are moved down by one; the size checks run before
        // compare.
        auto i1 = static_cast<std::size_t>(C.Int(2) - 1);
        auto i2 = static_cast<std::size_t>(C.Int(3) - 1);
        auto n = static_cast<std::size_t>(C.Int(4));
        C.ReturnBool(i1 + n <= a.size() && i2 + n <= b.size() && a.compare(i1, n, b, i2, n) == 0);
    });

    for (int round = 0; round < rounds; ++round) {
        std::printf("round %d\n", round + 1);
        const std::int32_t n = 50'000'000;
        std::vector<Argument> args{Argument::Integer(n)};
        tessaly::bench::Stopwatch forWatch;
        CallResult r = executor.Call(executor.FindProcedure("LOOP"), args);
        // One statement per iteration: X := X + I.
        report("for loop, X := X + I", n, forWatch.Seconds(), "statements");
        // The time is printed first; a failed call still ends the program with status 1.
        if (!r.Success)
            return 1;

        const std::int32_t m = 20'000'000;
        args = {Argument::Integer(m)};
        tessaly::bench::Stopwatch whileWatch;
        // Each iteration runs I := I + 1 and the if, and X := X + 1 on one in three: 20,000,000 ×
        // 2⅓ ≈ 46.7 million statements.
        executor.Call(executor.FindProcedure("WHILELOOP"), args);
        // Two or three statements per iteration: I := I + 1; if; X := X + 1.
        report("while loop with if and mod", m * (2.0 + 1.0 / 3.0), whileWatch.Seconds(),
               "statements");

        const int calls = 5'000'000;
        // The routine is looked up once, so lookup cost stays out of the 5,000,000 timed calls.
        int empty = executor.FindProcedure("EMPTY");
        tessaly::bench::Stopwatch emptyWatch;
        for (int i = 0; i < calls; ++i)
            executor.Call(empty);
        double seconds = emptyWatch.Seconds();
        report("calls of an empty handler", calls, seconds, "calls");
        // 0.5 s over 5,000,000 calls prints 100.0 ns.
        std::printf("%-44s %10.1f ns per call\n", "", seconds / calls * 1e9);

        std::string page;
        // Each copy is 44 characters with five '<', so the page is 440 characters with 50 of them;
        // Handler returns true because Count is above 2 and the page contains '<!--'.
        for (int i = 0; i < 10; ++i)
            page += "<p class=x>text <b>bold</b><!-- note --></p>";
        int handler = executor.FindProcedure("HANDLER");
        const int handlerCalls = 20'000;
        std::vector<Argument> handlerArgs{Argument::String(page), Argument::Integer(1, true)};
        tessaly::bench::Stopwatch handlerWatch;
        for (int i = 0; i < handlerCalls; ++i) {
            // Reset before each call, since Handler adds Count to its var parameter and every call
            // must start from the same position.
            handlerArgs[1].Int = 1;
            executor.Call(handler, handlerArgs);
        }
        seconds = handlerWatch.Seconds();
        std::printf("%-44s %10.0f calls/s (%zu-character string)\n",
                    "handler: loop with Copy, Pos, compare", handlerCalls / seconds, page.size());

        // A pre-tag handler is called once per tag with the whole page.
        std::string big;
        // 228 copies of the 440-character page give 100,320 characters, the first length of at
        // least 100,000.
        while (big.size() < 100'000)
            big += page;
        int preTag = executor.FindProcedure("PRETAG");
        const int preTagCalls = 2'000'000;
        std::vector<Argument> preTagArgs{Argument::String(std::move(big)),
                                         Argument::Integer(1, true)};
        tessaly::bench::Stopwatch preTagWatch;
        for (int i = 0; i < preTagCalls; ++i) {
            // Positions cycle from 1 to 100,000, all inside the 100,320-character string, so
            // S[Position] never reads past its end.
            preTagArgs[1].Int = 1 + i % 100'000;
            executor.Call(preTag, preTagArgs);
        }
        report("pre-tag handler calls on a 100 KB page", preTagCalls, preTagWatch.Seconds(),
               "calls");

        const std::int32_t h = 10'000'000;
        args = {Argument::Integer(h)};
        tessaly::bench::Stopwatch hostWatch;
        executor.Call(executor.FindProcedure("HOSTCALLS"), args);
        report("host routine calls with integer arguments", h, hostWatch.Seconds(), "calls");
    }
    return 0;
}
