// Program: a compiled script, ready to run.
//
// Holds the types, the procedures with their executable trees, the global
// variables and the table of host callback slots that an executor binds by
// name. A Program is immutable after compiling and may be shared by any
// number of executors on any threads.
#pragma once

#include "engine/script/ExecTree.h"
#include "engine/script/Types.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaly::script {

// The test a procedure's body begins with when, holding, it ends the call
// with nothing done: an optional "Result := <constant>" and then "if <Cond>
// then Exit", where Cond reads only constants and parameters. The executor
// tries it before it sets up a call (see Executor), so a handler that leaves
// most calls at once costs little.
struct EarlyExit {
    Expr* Cond = nullptr;
    std::int64_t Result = 0; // the function's result when Cond holds
    std::int32_t Steps = 0;  // statements the body runs up to the Exit
    // Cond when it compares one character of a string parameter, at an
    // integer parameter plus a constant, with a constant ("S[Position + 1]
    // <> '!'"): a caller holding the arguments makes the test without
    // binding them.
    struct CharTest {
        std::int32_t Text = 0;  // the string parameter
        std::int32_t Index = 0; // the integer parameter
        std::int64_t Offset = 0;
        std::int64_t Char = 0;
        bool Equal = false; // "=" rather than "<>"
    };
    std::optional<CharTest> Char;
};

struct Procedure {
    std::string Name;     // upper case
    std::string Spelling; // as declared
    Signature Sig;
    std::int32_t FrameSize = 0;
    std::int32_t ResultSlot = -1;                            // functions: the cell of Result
    std::vector<std::pair<std::int32_t, const Type*>> Inits; // locals needing a fresh aggregate
    Stmt* Body = nullptr;
    // String value parameters the body never changes: bound to the caller's
    // string instead of a copy of it.
    std::vector<bool> Borrow;
    // Only for procedures whose parameters are ordinals or borrowed strings
    // and whose result, if any, is an ordinal.
    std::optional<EarlyExit> Exit;
    bool Defined = false;     // false while only declared forward
    std::int32_t DeclPos = 0; // offset of the name in the heading
};

enum class CallbackKind : std::uint8_t { Routine, Method, Getter, Setter };

// One host entry point that the executor binds: a routine, or a method or
// property accessor of a class.
struct CallbackSlot {
    CallbackKind Kind = CallbackKind::Routine;
    std::string ClassName; // upper case; empty for routines
    std::string Name;      // upper case
    Signature Sig;         // as the callback sees its arguments
    bool BuiltIn = false;  // bound by the executor itself (TStringList and friends)
};

struct GlobalVariable {
    std::string Name; // upper case
    const Type* T = nullptr;
    bool Host = false; // declared by the host, bound to a host object
};

struct Program {
    TypeTable Types;
    std::vector<std::unique_ptr<Procedure>> Procedures; // index = procedure number
    std::unique_ptr<Procedure> Main;                    // nullptr without a main block
    std::deque<CallbackSlot> Callbacks; // a deque: nodes keep pointers to the signatures
    std::vector<GlobalVariable> Globals;
    std::vector<std::int32_t> LineStarts; // offsets where each line begins

    // Owners of the tree nodes.
    std::vector<std::unique_ptr<Expr>> ExprNodes;
    std::vector<std::unique_ptr<Stmt>> StmtNodes;

    // Line and column (1-based) of a 0-based offset.
    void LineColumn(std::int32_t Offset, std::int32_t& Line, std::int32_t& Column) const;
};

} // namespace tessaly::script
