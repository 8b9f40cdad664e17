// ExecTree: the executable form of a compiled script and its run-time
// context.
//
// The compiler resolves every name, slot and type and builds a tree of typed
// nodes: expressions return their value through the accessor of their static
// type (Int for ordinals, Float, Str, or Get for any value), variables hand
// out the address of their cell (Ref), and statements report how control
// leaves them. Nothing is looked up by name at run time. The tree is
// immutable once built, so one program can run on many threads, each with its
// own Context.
#pragma once

#include "engine/script/HostCall.h"
#include "engine/script/RuntimeError.h"
#include "engine/script/Types.h"
#include "engine/script/Value.h"

#include <atomic>
#include <memory>
#include <vector>

namespace tessaly::script {

struct Procedure;
struct Program;

// Cells of the call frames. Storage comes in chunks that never move, so a
// by-reference parameter can point into a caller's frame. Every cell that is
// not part of a frame is empty (zero, empty string, no object).
class FrameStack {
  public:
    // Count empty cells on top of the stack.
    Value* Push(std::size_t Count) {
        if (static_cast<std::size_t>(limit - top) < Count)
            return pushChunk(Count);
        Value* frame = top;
        top += Count;
        return frame;
    }
    // Empties the cells of the frame pushed last and gives them back.
    void Pop(Value* Frame, std::size_t Count) {
        if (Count == 0)
            return;
        for (std::size_t i = 0; i < Count; ++i)
            clear(Frame[i]);
        if (Frame + Count == top && Frame >= chunkStart)
            top = Frame;
        else
            popChunk(Frame);
    }

  private:
    struct Chunk {
        std::unique_ptr<Value[]> Cells;
        std::size_t Size = 0;
    };
    static void clear(Value& Cell) {
        Cell.I = 0;
        // Small strings keep their buffer for the next frame; big ones go.
        if (Cell.S.capacity() > 256)
            std::string().swap(Cell.S);
        else
            Cell.S.clear();
        if (Cell.Obj)
            Cell.Obj.reset();
    }
    // Push and Pop when the frame starts another chunk or leaves one.
    Value* pushChunk(std::size_t Count);
    void popChunk(Value* Frame);
    void enter(std::size_t Chunk);

    std::vector<Chunk> chunks;
    std::size_t current = 0;
    // The current chunk: its first cell, the first free cell, its end.
    Value* chunkStart = nullptr;
    Value* top = nullptr;
    Value* limit = nullptr;
};

constexpr std::uintptr_t MaxStackBytes = std::uintptr_t(4) << 20;

struct Context {
    Value* Locals = nullptr;
    Value* Globals = nullptr;
    const Program* Prog = nullptr;
    HostFunction* Callbacks = nullptr;
    FrameStack* Stack = nullptr;
    const std::atomic<bool>* StopFlag = nullptr;

    const Procedure* Proc = nullptr; // the running procedure
    std::int32_t Pos = 0;            // offset of the running statement
    std::int64_t Budget = 0;         // statements until the next check
    std::int64_t StepsLeft = 0;      // the rest of the call's step budget
    int Depth = 0;
    int MaxDepth = 0;
    // Address near the bottom of the machine stack the call started on; calls
    // fail before their nesting takes more than MaxStackBytes of it.
    std::uintptr_t StackBase = 0;
    // Cells of all arrays and records the executor holds, and their limit.
    std::int64_t* LiveCells = nullptr;
    std::int64_t MaxCells = 0;
    // The exception being handled (inside an except block).
    const RuntimeError* Handling = nullptr;
    std::uint64_t RandomState = 0x9E3779B97F4A7C15ull; // for Random

    // Runs out the statement budget: checks the stop flag and the step limit.
    void Tick();
    [[noreturn]] void Fail(ErrorCode Code, std::string Message) const;
    // Adds the current location to an error that has none.
    void Locate(RuntimeError& E) const;
};

struct Expr {
    explicit Expr(const Type* T) : T(T) {}
    virtual ~Expr() = default;
    Expr(const Expr&) = delete;
    Expr& operator=(const Expr&) = delete;

    // Ordinals: integers, Boolean (0/1), Char (0..255), enumerations.
    virtual std::int64_t Int(Context& C);
    virtual double Float(Context& C);
    virtual std::string Str(Context& C);
    // Any value, written into Out (fresh for aggregates: never shared).
    virtual void Get(Context& C, Value& Out);
    // The cell of a variable, or nullptr when the expression is not one.
    virtual Value* Ref(Context&) { return nullptr; }
    // Binds a by-reference parameter cell: Ref and, where the variable lives
    // inside an array or record, the container to keep alive.
    virtual void BindRef(Context& C, Value& Cell) { Cell.Ref = Ref(C); }
    // A string variable's own text, to read without a copy; nullptr if the
    // expression is not a plain string variable.
    virtual const std::string* StrPtr(Context&) { return nullptr; }
    virtual bool IsConstant() const { return false; }
    // True when evaluating the expression changes nothing, calls nothing and
    // reads nothing but constants and the cells of the first ParamCount
    // parameters, so that it may be evaluated before a call and again in it.
    virtual bool ReadsParametersOnly(std::int32_t) const { return false; }

    const Type* T;
    bool Assignable = false; // a variable the script may assign or pass by reference
    std::int32_t Pos = 0;
};

enum class Flow : std::uint8_t { Normal, Break, Continue, Exit };

struct Stmt {
    virtual ~Stmt() = default;
    Stmt() = default;
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Flow Run(Context& C) {
        C.Pos = Pos;
        if (--C.Budget < 0)
            C.Tick();
        return Exec(C);
    }
    virtual Flow Exec(Context& C) = 0;

    std::int32_t Pos = 0;
};

// Reads a string operand without copying when it is a variable.
class StrOperand {
  public:
    const std::string& Get(Expr* E, Context& C) {
        if (const std::string* p = E->StrPtr(C))
            return *p;
        temp = E->Str(C);
        return temp;
    }

  private:
    std::string temp;
};

// A new record or array of Count cells, counted against the executor's
// limit (fails with OutOfMemory beyond it).
std::shared_ptr<Aggregate> NewAggregate(Context& C, std::size_t Count);
// Fills a cell with the initial value of a type: empty records and static
// arrays get their cells, everything else is zero, empty or nil.
void InitValue(Context& C, const Type* T, Value& Cell);
// Copies a value of type T into Out; records, static arrays and sets are
// copied deeply, objects and dynamic arrays shared.
void CopyValue(Context& C, const Type* T, const Value& From, Value& Out);

} // namespace tessaly::script
