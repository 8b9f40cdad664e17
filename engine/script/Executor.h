// Executor: runs a compiled Program.
//
// An executor holds the run-time state of one program (global variables, the
// callbacks the host bound, the frame stack) and runs its procedures on the
// calling thread. Calls are made by procedure number with integer and string
// arguments, by value or by reference; a failed call reports a code, a
// message and where it happened, and never throws. Each call gets a step
// budget and a call-depth bound, so a runaway script ends as a failed call.
// Stop() may be called from any thread. Executors share nothing: many can
// run the same Program at once on different threads.
#pragma once

#include "engine/script/HostCall.h"
#include "engine/script/Program.h"

#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::script {

struct Argument {
    enum class Kind : std::uint8_t { Integer, String };
    Kind Type = Kind::Integer;
    bool ByRef = false;
    std::int32_t Int = 0;
    std::string Str;

    static Argument Integer(std::int32_t V, bool ByRef = false) {
        return {Kind::Integer, ByRef, V, {}};
    }
    static Argument String(std::string V, bool ByRef = false) {
        return {Kind::String, ByRef, 0, std::move(V)};
    }
};

// The arguments of one call from the host as the executor binds them.
class CallArguments;

struct CallResult {
    bool Success = false;
    ErrorCode Code = ErrorCode::None;
    std::string Message;
    // Where a failed call stopped: procedure name (as declared), line and
    // column (1-based) and 0-based position in the script.
    std::string Procedure;
    std::int32_t Line = 0;
    std::int32_t Column = 0;
    std::int32_t Position = -1;
    // The value of a function: ordinals in Int, strings in Str.
    std::int64_t Int = 0;
    std::string Str;

    // The code's text and the message: "Division by zero", "Exception: Bad tag".
    std::string ErrorText() const;
};

class Executor {
  public:
    static constexpr std::int64_t DefaultStepLimit = 50'000'000;
    static constexpr int DefaultMaxCallDepth = 1000;
    // Cells of all arrays and records together (a cell is some 48 bytes).
    static constexpr std::int64_t DefaultMaxCells = std::int64_t(1) << 23;

    explicit Executor(std::shared_ptr<const Program> Compiled);

    // Binding by name (case is ignored); false when the program has no such
    // entry. Getters and setters are a class's property accessors.
    bool BindRoutine(std::string_view Name, HostFunction Fn);
    bool BindMethod(std::string_view Class, std::string_view Name, HostFunction Fn);
    bool BindGetter(std::string_view Class, std::string_view Property, HostFunction Fn);
    bool BindSetter(std::string_view Class, std::string_view Property, HostFunction Fn);
    // A host variable (declared by the host) := the host object or pointer,
    // or nil.
    bool BindVariable(std::string_view Name, void* Object);

    // The number of a procedure by name (case is ignored), or -1.
    int FindProcedure(std::string_view Name) const;
    const Procedure* ProcedureAt(int Number) const;

    // Calls procedure Number. By-reference arguments get the values the
    // procedure left in them.
    CallResult Call(int Number, std::span<Argument> Args = {});
    // The same call with its outcome written into Result (every field set
    // anew), for hosts that call handlers often and keep one result.
    void Call(int Number, std::span<Argument> Args, CallResult& Result);
    // The same call for a procedure with the parameters (S: string; var
    // Position: Integer), S by value or, with TextByRef, by reference: the
    // host's Text and Position serve as the arguments, so that the text is
    // lent to the call instead of moved into an argument record.
    void CallWithText(int Number, std::string& Text, bool TextByRef, std::int32_t& Position,
                      CallResult& Result);
    // Runs the main block; a script without one succeeds doing nothing.
    CallResult RunMain();
    // While a call runs (for the host's callbacks): the text of its string
    // argument Index as the call holds it now, which for a reference
    // parameter includes the script's changes; nullptr when there is no
    // such argument or no call runs.
    std::string* ArgumentText(std::size_t Index);

    // Makes the running call, and every later one, fail with Stopped until
    // ClearStop(). Safe from any thread.
    void Stop() { stopFlag.store(true, std::memory_order_relaxed); }
    void ClearStop() { stopFlag.store(false, std::memory_order_relaxed); }

    // Statements one call may run; at least 1.
    void SetStepLimit(std::int64_t Steps) { stepLimit = Steps < 1 ? 1 : Steps; }
    void SetMaxCallDepth(int Depth) { maxDepth = Depth < 1 ? 1 : Depth; }
    void SetMaxCells(std::int64_t Cells) { maxCells = Cells; }

    const Program& Compiled() const { return *prog; }
    // The program, for another executor of the same program.
    std::shared_ptr<const Program> SharedProgram() const { return prog; }

  private:
    bool bind(CallbackKind Kind, std::string_view Class, std::string_view Name, HostFunction Fn);
    // Runs P with its arguments bound and given back by Args (a CallArguments).
    template <class Arguments> void run(const Procedure& P, Arguments& Args, CallResult& R);
    // True (with the outcome in R) when P's early exit holds for Args: the
    // call ends as the body would end it there, without a frame.
    template <class Arguments> bool exitsEarly(const Procedure& P, Arguments& Args, CallResult& R);
    // The early exit of P as a test of one character of Text (P.Exit->Char
    // set), made without binding the arguments: true when it holds.
    bool exitsOnCharacter(const Procedure& P, const std::string& Text, std::int32_t Position) const;

    std::shared_ptr<const Program> prog;
    std::int64_t liveCells = 0; // before globals: their records count down into it
    std::vector<Value> globals;
    std::vector<HostFunction> callbacks;
    FrameStack stack;
    // What every call's context starts from.
    Context prepared;
    // The parameter cells an early exit is tested with (and the cells of
    // their arguments after them): two per parameter of the procedure with
    // the most parameters that has one. Only parameter and argument cells
    // that need no clearing are put there.
    std::vector<Value> exitCells;
    std::atomic<bool> stopFlag{false};
    std::int64_t stepLimit = DefaultStepLimit;
    int maxDepth = DefaultMaxCallDepth;
    std::int64_t maxCells = DefaultMaxCells;
    std::uint64_t randomState = 0x9E3779B97F4A7C15ull;
    // The arguments of the call that runs, for ArgumentText.
    CallArguments* activeArgs = nullptr;
};

} // namespace tessaly::script
