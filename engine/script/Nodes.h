// Nodes: the expression and statement nodes of the executable tree.
//
// Each node does one typed thing (add two integers, read a local string,
// call a script procedure, run a while loop) with everything it needs
// resolved by the compiler: slots, types, procedures and callback numbers.
// Range checks, nil checks and division checks happen here and fail with a
// RuntimeError at the running statement.
#pragma once

#include "engine/script/ExecTree.h"
#include "engine/script/Program.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace tessaly::script {

// Strings and arrays may not grow beyond this (a runaway script could
// otherwise take all memory).
constexpr std::size_t MaxStringLength = std::size_t(1) << 28;
constexpr std::size_t MaxArrayLength = std::size_t(1) << 22; // cells of one array or record

void CheckStringLength(Context& C, std::size_t Length);
// The live object of a class-typed cell; fails on nil and freed objects.
ObjectRef* LiveObject(Context& C, const Value& Cell);
// Evaluates an argument into the parameter cell of a call.
void EvalArg(Context& C, Expr* E, const Param& P, Value& Cell);
// Moves a value of type T from a cell that is about to be released.
void MoveValue(const Type* T, Value& From, Value& Out);

// A call frame for the length of one call: pushed on construction, popped
// and the caller's context restored on destruction, also when the call fails.
// Extra cells after the procedure's own are the caller's to use.
class CallFrame {
  public:
    CallFrame(Context& C, const Procedure& P, std::size_t Extra = 0);
    ~CallFrame();
    CallFrame(const CallFrame&) = delete;
    CallFrame& operator=(const CallFrame&) = delete;

    // Runs P once its parameter cells are filled; a function's result goes to Out.
    void Invoke(const Procedure& P, Value& Out);

    Value* Frame;

  private:
    Context& c;
    std::size_t size;
    Value* locals;
    const Procedure* proc;
    std::int32_t pos;
};

// --- Constants and variables ---

struct ConstExpr : Expr {
    using Expr::Expr;
    std::int64_t Int(Context&) override { return V.I; }
    double Float(Context&) override { return V.F; }
    std::string Str(Context&) override { return V.S; }
    void Get(Context& C, Value& Out) override { CopyValue(C, T, V, Out); }
    const std::string* StrPtr(Context&) override {
        return T->Kind == TypeKind::String ? &V.S : nullptr;
    }
    // Constants are never assigned to (the compiler refuses it); sets are
    // read through this without a copy.
    Value* Ref(Context&) override { return &V; }
    bool IsConstant() const override { return true; }
    bool ReadsParametersOnly(std::int32_t) const override { return true; }
    Value V;
};

// A variable cell reached through Access::Cell (local, global, or the cell a
// by-reference parameter points at).
template <class Access> struct VarExpr : Expr {
    VarExpr(const Type* T, std::int32_t Slot) : Expr(T), Slot(Slot) {}
    std::int64_t Int(Context& C) override { return Access::Cell(C, Slot).I; }
    double Float(Context& C) override { return Access::Cell(C, Slot).F; }
    std::string Str(Context& C) override { return Access::Cell(C, Slot).S; }
    void Get(Context& C, Value& Out) override { CopyValue(C, T, Access::Cell(C, Slot), Out); }
    Value* Ref(Context& C) override { return &Access::Cell(C, Slot); }
    void BindRef(Context& C, Value& Cell) override { Access::Bind(C, Slot, Cell); }
    const std::string* StrPtr(Context& C) override { return &Access::Cell(C, Slot).S; }
    bool ReadsParametersOnly(std::int32_t ParamCount) const override {
        return Access::IsFrameCell && Slot < ParamCount;
    }
    std::int32_t Slot;
};

struct LocalAccess {
    static constexpr bool IsFrameCell = true;
    static Value& Cell(Context& C, std::int32_t Slot) { return C.Locals[Slot]; }
    static void Bind(Context& C, std::int32_t Slot, Value& Cell) { Cell.Ref = &C.Locals[Slot]; }
};
struct GlobalAccess {
    static constexpr bool IsFrameCell = false;
    static Value& Cell(Context& C, std::int32_t Slot) { return C.Globals[Slot]; }
    static void Bind(Context& C, std::int32_t Slot, Value& Cell) { Cell.Ref = &C.Globals[Slot]; }
};
struct RefParamAccess {
    static constexpr bool IsFrameCell = true;
    static Value& Cell(Context& C, std::int32_t Slot) { return *C.Locals[Slot].Ref; }
    static void Bind(Context& C, std::int32_t Slot, Value& Cell) {
        Cell.Ref = C.Locals[Slot].Ref;
        Cell.Obj = C.Locals[Slot].Obj;
    }
};
// A string parameter borrowed from the caller: reached like a by-reference
// parameter, but never changed.
struct BorrowAccess : RefParamAccess {};
using LocalVar = VarExpr<LocalAccess>;
using GlobalVar = VarExpr<GlobalAccess>;
using RefParamVar = VarExpr<RefParamAccess>;
using BorrowedVar = VarExpr<BorrowAccess>;

// A field of a record, or an element of a static or dynamic array. With an
// addressable base the cell is reached in place; otherwise the base value is
// computed and the part read from it.
struct PartExpr : Expr {
    PartExpr(const Type* T, Expr* Base, Expr* Index, std::int32_t Field, std::int64_t Low)
        : Expr(T), Base(Base), Index(Index), Field(Field), Low(Low) {}
    std::int64_t Int(Context& C) override;
    double Float(Context& C) override;
    std::string Str(Context& C) override;
    void Get(Context& C, Value& Out) override;
    Value* Ref(Context& C) override;
    void BindRef(Context& C, Value& Cell) override;

    Expr* Base;
    Expr* Index;        // arrays; nullptr for record fields
    std::int32_t Field; // records
    std::int64_t Low;   // arrays: the lowest index
    bool Addressable = false;

  private:
    // The part's cell inside the base value Cell.
    Value& part(Context& C, Value& Cell);
    // The part's cell inside the base variable, which Container is set to.
    Value& locate(Context& C, Value*& Container);
    // Calls Read with the part's cell, reached in place or in a computed base.
    template <class F> auto read(Context& C, F Read);
};

// S[I] of a string: the character as an ordinal.
struct StrCharExpr : Expr {
    StrCharExpr(const Type* T, Expr* S, Expr* Index) : Expr(T), S(S), Index(Index) {}
    std::int64_t Int(Context& C) override;
    bool ReadsParametersOnly(std::int32_t N) const override {
        return S->ReadsParametersOnly(N) && Index->ReadsParametersOnly(N);
    }
    Expr* S;
    Expr* Index;
};

// --- Operators ---

template <class Op> struct IntBinary : Expr {
    IntBinary(const Type* T, Expr* L, Expr* R) : Expr(T), L(L), R(R) {}
    std::int64_t Int(Context& C) override {
        std::int64_t a = L->Int(C);
        return Op::Apply(C, a, R->Int(C));
    }
    bool ReadsParametersOnly(std::int32_t N) const override {
        return L->ReadsParametersOnly(N) && R->ReadsParametersOnly(N);
    }
    Expr* L;
    Expr* R;
};

// The same with a constant right operand ("I + 1", "C <> '!'").
template <class Op> struct IntConstBinary : Expr {
    IntConstBinary(const Type* T, Expr* L, std::int64_t K) : Expr(T), L(L), K(K) {}
    std::int64_t Int(Context& C) override { return Op::Apply(C, L->Int(C), K); }
    bool ReadsParametersOnly(std::int32_t N) const override { return L->ReadsParametersOnly(N); }
    Expr* L;
    std::int64_t K;
};

// IntBinary<Op>, or IntConstBinary<Op> when R is a constant.
template <class Op, class Maker> Expr* MakeIntBinary(Maker& M, const Type* T, Expr* L, Expr* R) {
    if (auto* k = dynamic_cast<ConstExpr*>(R))
        return M.template Make<IntConstBinary<Op>>(T, L, k->V.I);
    return M.template Make<IntBinary<Op>>(T, L, R);
}

inline std::int64_t wrapAdd(std::int64_t A, std::int64_t B) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(A) + static_cast<std::uint64_t>(B));
}

struct AddOp {
    static std::int64_t Apply(Context&, std::int64_t A, std::int64_t B) { return wrapAdd(A, B); }
};
struct SubOp {
    static std::int64_t Apply(Context&, std::int64_t A, std::int64_t B) {
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(A) -
                                         static_cast<std::uint64_t>(B));
    }
};
struct MulOp {
    static std::int64_t Apply(Context&, std::int64_t A, std::int64_t B) {
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(A) *
                                         static_cast<std::uint64_t>(B));
    }
};
struct DivOp {
    static std::int64_t Apply(Context& C, std::int64_t A, std::int64_t B) {
        if (B == 0)
            C.Fail(ErrorCode::DivisionByZero, "Division by zero");
        if (B == -1)
            return SubOp::Apply(C, 0, A);
        return A / B;
    }
};
struct ModOp {
    static std::int64_t Apply(Context& C, std::int64_t A, std::int64_t B) {
        if (B == 0)
            C.Fail(ErrorCode::DivisionByZero, "Division by zero");
        if (B == -1)
            return 0;
        return A % B;
    }
};
struct AndOp {
    static std::int64_t Apply(Context&, std::int64_t A, std::int64_t B) { return A & B; }
};
struct OrOp {
    static std::int64_t Apply(Context&, std::int64_t A, std::int64_t B) { return A | B; }
};
struct XorOp {
    static std::int64_t Apply(Context&, std::int64_t A, std::int64_t B) { return A ^ B; }
};
struct EqOp {
    static std::int64_t Apply(Context&, std::int64_t A, std::int64_t B) { return A == B; }
};
struct NeOp {
    static std::int64_t Apply(Context&, std::int64_t A, std::int64_t B) { return A != B; }
};
struct LtOp {
    static std::int64_t Apply(Context&, std::int64_t A, std::int64_t B) { return A < B; }
};
struct LeOp {
    static std::int64_t Apply(Context&, std::int64_t A, std::int64_t B) { return A <= B; }
};
struct GtOp {
    static std::int64_t Apply(Context&, std::int64_t A, std::int64_t B) { return A > B; }
};
struct GeOp {
    static std::int64_t Apply(Context&, std::int64_t A, std::int64_t B) { return A >= B; }
};

// shl and shr work on the width of the operand type (32 or 64 bits).
struct ShiftExpr : Expr {
    ShiftExpr(const Type* T, Expr* L, Expr* R, bool Left, bool Wide)
        : Expr(T), L(L), R(R), Left(Left), Wide(Wide) {}
    std::int64_t Int(Context& C) override;
    Expr* L;
    Expr* R;
    bool Left;
    bool Wide;
};

enum class CompareOp : std::uint8_t { Eq, Ne, Lt, Le, Gt, Ge };

template <class V> bool Compare(CompareOp Op, const V& A, const V& B) {
    switch (Op) {
    case CompareOp::Eq:
        return A == B;
    case CompareOp::Ne:
        return !(A == B);
    case CompareOp::Lt:
        return A < B;
    case CompareOp::Le:
        return !(B < A);
    case CompareOp::Gt:
        return B < A;
    default:
        return !(A < B);
    }
}

struct FloatBinary : Expr {
    enum class Op : std::uint8_t { Add, Sub, Mul, Div };
    FloatBinary(const Type* T, Expr* L, Expr* R, Op O) : Expr(T), L(L), R(R), O(O) {}
    double Float(Context& C) override;
    Expr* L;
    Expr* R;
    Op O;
};

struct FloatCompare : Expr {
    FloatCompare(const Type* T, Expr* L, Expr* R, CompareOp O) : Expr(T), L(L), R(R), O(O) {}
    std::int64_t Int(Context& C) override {
        double a = L->Float(C);
        return Compare(O, a, R->Float(C));
    }
    Expr* L;
    Expr* R;
    CompareOp O;
};

struct StrCompare : Expr {
    StrCompare(const Type* T, Expr* L, Expr* R, CompareOp O) : Expr(T), L(L), R(R), O(O) {}
    std::int64_t Int(Context& C) override;
    bool ReadsParametersOnly(std::int32_t N) const override {
        return L->ReadsParametersOnly(N) && R->ReadsParametersOnly(N);
    }
    Expr* L;
    Expr* R;
    CompareOp O;
};

struct StrConcat : Expr {
    StrConcat(const Type* T, std::vector<Expr*> Parts) : Expr(T), Parts(std::move(Parts)) {}
    std::string Str(Context& C) override;
    std::vector<Expr*> Parts;
};

// "and" and "or" on Booleans, evaluated left to right with short-circuit.
struct BoolLogic : Expr {
    BoolLogic(const Type* T, Expr* L, Expr* R, bool IsAnd) : Expr(T), L(L), R(R), IsAnd(IsAnd) {}
    std::int64_t Int(Context& C) override {
        bool a = L->Int(C) != 0;
        if (IsAnd ? !a : a)
            return a;
        return R->Int(C) != 0;
    }
    bool ReadsParametersOnly(std::int32_t N) const override {
        return L->ReadsParametersOnly(N) && R->ReadsParametersOnly(N);
    }
    Expr* L;
    Expr* R;
    bool IsAnd;
};

struct UnaryExpr : Expr {
    enum class Op : std::uint8_t { NegInt, NegFloat, NotBool, NotInt, IntToFloat, CharToStr };
    UnaryExpr(const Type* T, Expr* A, Op O) : Expr(T), A(A), O(O) {}
    std::int64_t Int(Context& C) override;
    double Float(Context& C) override;
    std::string Str(Context& C) override;
    bool ReadsParametersOnly(std::int32_t N) const override { return A->ReadsParametersOnly(N); }
    Expr* A;
    Op O;
};

// Integer(x), Char(n), Byte(x), an enumeration from its ordinal: ordinal to
// ordinal with the target's width.
struct OrdinalCast : Expr {
    OrdinalCast(const Type* T, Expr* A) : Expr(T), A(A) {}
    std::int64_t Int(Context& C) override;
    bool ReadsParametersOnly(std::int32_t N) const override { return A->ReadsParametersOnly(N); }
    Expr* A;
};

// --- Sets ---

struct SetConstructor : Expr {
    SetConstructor(const Type* T, std::vector<std::pair<Expr*, Expr*>> Ranges)
        : Expr(T), Ranges(std::move(Ranges)) {}
    void Get(Context& C, Value& Out) override;
    std::vector<std::pair<Expr*, Expr*>> Ranges; // second is nullptr for a single element
};

struct InExpr : Expr {
    InExpr(const Type* T, Expr* Element, Expr* Set) : Expr(T), Element(Element), Set(Set) {}
    std::int64_t Int(Context& C) override;
    Expr* Element;
    Expr* Set;
};

struct SetBinary : Expr {
    enum class Op : std::uint8_t { Union, Difference, Intersection, Eq, Ne, Le, Ge };
    SetBinary(const Type* T, Expr* L, Expr* R, Op O) : Expr(T), L(L), R(R), O(O) {}
    void Get(Context& C, Value& Out) override;
    std::int64_t Int(Context& C) override;
    Expr* L;
    Expr* R;
    Op O;
};

// Compares two object references, pointers or procedure values.
struct IdentityCompare : Expr {
    IdentityCompare(const Type* T, Expr* L, Expr* R, bool Equal)
        : Expr(T), L(L), R(R), Equal(Equal) {}
    std::int64_t Int(Context& C) override;
    Expr* L;
    Expr* R;
    bool Equal;
};

struct IsAsExpr : Expr {
    IsAsExpr(const Type* T, Expr* Obj, const ClassInfo* Class, bool IsTest)
        : Expr(T), Obj(Obj), Class(Class), IsTest(IsTest) {}
    std::int64_t Int(Context& C) override;
    void Get(Context& C, Value& Out) override;
    Expr* Obj;
    const ClassInfo* Class;
    bool IsTest;
};

// --- Calls ---

struct ScriptCall : Expr {
    ScriptCall(const Type* T, const Procedure* Proc, std::vector<Expr*> Args)
        : Expr(T), Proc(Proc), Args(std::move(Args)) {}
    void Get(Context& C, Value& Out) override;
    std::int64_t Int(Context& C) override;
    std::string Str(Context& C) override;
    const Procedure* Proc;
    std::vector<Expr*> Args;
    // Arguments the callee may borrow in place when it never changes them:
    // constants, the caller's own locals and borrowed parameters, in a call
    // without by-reference arguments (so nothing else can change them).
    std::vector<bool> CanShare;
};

// Calls the procedure a procedural value holds (its number plus one; 0 is nil).
struct ProcValueCall : Expr {
    ProcValueCall(const Type* T, Expr* Target, std::vector<Expr*> Args)
        : Expr(T), Target(Target), Args(std::move(Args)) {}
    void Get(Context& C, Value& Out) override;
    Expr* Target;
    std::vector<Expr*> Args;
};

// A host routine, a method or a property accessor of a class.
struct HostCallExpr : Expr {
    HostCallExpr(const Type* T, std::int32_t Slot, Expr* Self, std::vector<Expr*> Args,
                 const Signature* Sig);
    void Get(Context& C, Value& Out) override;
    std::int64_t Int(Context& C) override;
    std::string Str(Context& C) override;
    std::int32_t Slot;
    Expr* Self; // nullptr for routines and constructors
    std::vector<Expr*> Args;
    const Signature* Sig;
    const ClassInfo* CreatesClass = nullptr; // constructors: the class created
    // Arguments passed as references: by-reference parameters, and string
    // variables and constants lent to the host instead of copied (only in
    // calls without by-reference parameters, where the host cannot change
    // them behind the script's back).
    std::uint64_t RefMask = 0;
};

// A standard routine implemented in C++.
using NativeFn = void (*)(Context& C, Expr* const* Args, Value& Out);
struct NativeCall : Expr {
    NativeCall(const Type* T, NativeFn Fn, std::vector<Expr*> Args)
        : Expr(T), Fn(Fn), Args(std::move(Args)) {}
    std::int64_t Int(Context& C) override {
        Value v;
        Fn(C, Args.data(), v);
        return v.I;
    }
    double Float(Context& C) override {
        Value v;
        Fn(C, Args.data(), v);
        return v.F;
    }
    std::string Str(Context& C) override {
        Value v;
        Fn(C, Args.data(), v);
        return std::move(v.S);
    }
    void Get(Context& C, Value& Out) override { Fn(C, Args.data(), Out); }
    NativeFn Fn;
    std::vector<Expr*> Args;
};

// --- Statements ---

struct EmptyStmt : Stmt {
    Flow Exec(Context&) override { return Flow::Normal; }
};

struct CallStmt : Stmt {
    explicit CallStmt(Expr* E) : E(E) {}
    Flow Exec(Context& C) override {
        Value discard;
        E->Get(C, discard);
        return Flow::Normal;
    }
    Expr* E;
};

// Assignment of an integer to a local 32-bit variable: the commonest
// statement of all, in one node.
struct AssignLocalInt32 : Stmt {
    AssignLocalInt32(std::int32_t Slot, Expr* Source) : Slot(Slot), Source(Source) {}
    Flow Exec(Context& C) override {
        C.Locals[Slot].I = static_cast<std::int32_t>(Source->Int(C));
        return Flow::Normal;
    }
    std::int32_t Slot;
    Expr* Source;
};

// Assignment to a local Boolean, Char or enumeration (Result := False).
struct AssignLocalOrdinal : Stmt {
    AssignLocalOrdinal(std::int32_t Slot, Expr* Source) : Slot(Slot), Source(Source) {}
    Flow Exec(Context& C) override {
        C.Locals[Slot].I = Source->Int(C);
        return Flow::Normal;
    }
    std::int32_t Slot;
    Expr* Source;
};

struct AssignStmt : Stmt {
    AssignStmt(Expr* Target, Expr* Source) : Target(Target), Source(Source) {}
    Flow Exec(Context& C) override;
    Expr* Target;
    Expr* Source;
};

// S := S + A + B: appends in place instead of building a new string.
struct AppendStmt : Stmt {
    AppendStmt(Expr* Target, std::vector<Expr*> Parts) : Target(Target), Parts(std::move(Parts)) {}
    Flow Exec(Context& C) override;
    Expr* Target;
    std::vector<Expr*> Parts;
};

struct AssignStrChar : Stmt {
    AssignStrChar(Expr* Target, Expr* Index, Expr* Source)
        : Target(Target), Index(Index), Source(Source) {}
    Flow Exec(Context& C) override;
    Expr* Target;
    Expr* Index;
    Expr* Source;
};

struct BlockStmt : Stmt {
    Flow Exec(Context& C) override {
        for (Stmt* s : Body) {
            Flow f = s->Run(C);
            if (f != Flow::Normal)
                return f;
        }
        return Flow::Normal;
    }
    std::vector<Stmt*> Body;
};

struct IfStmt : Stmt {
    Flow Exec(Context& C) override {
        if (Cond->Int(C))
            return Then->Run(C);
        return Else ? Else->Run(C) : Flow::Normal;
    }
    Expr* Cond = nullptr;
    Stmt* Then = nullptr;
    Stmt* Else = nullptr;
};

struct WhileStmt : Stmt {
    Flow Exec(Context& C) override;
    Expr* Cond = nullptr;
    Stmt* Body = nullptr;
};

struct RepeatStmt : Stmt {
    Flow Exec(Context& C) override;
    Stmt* Body = nullptr;
    Expr* Cond = nullptr;
};

struct ForStmt : Stmt {
    Flow Exec(Context& C) override;
    Expr* Var = nullptr;
    Expr* From = nullptr;
    Expr* To = nullptr;
    Stmt* Body = nullptr;
    bool Down = false;
};

struct CaseStmt : Stmt {
    struct Branch {
        std::vector<std::pair<std::int64_t, std::int64_t>> Ranges;
        std::vector<std::pair<std::string, std::string>> TextRanges;
        Stmt* Body = nullptr;
    };
    Flow Exec(Context& C) override;
    Expr* Selector = nullptr;
    bool IsString = false;
    std::vector<Branch> Branches;
    Stmt* Else = nullptr;
};

struct JumpStmt : Stmt {
    explicit JumpStmt(Flow F) : F(F) {}
    Flow Exec(Context&) override { return F; }
    Flow F;
};

struct TryExceptStmt : Stmt {
    Flow Exec(Context& C) override;
    Stmt* Body = nullptr;
    Stmt* Handler = nullptr;
    std::int32_t ExceptionSlot = -1; // "on E: Exception do": the local cell of E
    const ClassInfo* ExceptionClass = nullptr;
};

struct TryFinallyStmt : Stmt {
    Flow Exec(Context& C) override;
    Stmt* Body = nullptr;
    Stmt* Finally = nullptr;
};

// raise with an exception object, or a bare raise inside a handler.
struct RaiseStmt : Stmt {
    Flow Exec(Context& C) override;
    Expr* Object = nullptr;
};

// with on an object: the object is computed once into a hidden local cell.
struct WithStmt : Stmt {
    Flow Exec(Context& C) override {
        Object->Get(C, C.Locals[Slot]);
        return Body->Run(C);
    }
    Expr* Object = nullptr;
    std::int32_t Slot = 0;
    Stmt* Body = nullptr;
};

// The exception object of the built-in class Exception.
struct ExceptionObject {
    std::string ClassName;
    std::string Message;
};

} // namespace tessaly::script
