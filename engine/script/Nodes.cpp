/*
 * Evaluates the tree of expression and statement nodes that a compiled script becomes. Expressions
 * answer through typed entry points (Int, Float, Str, and Get into a Value). When they name
 * storage they also offer Ref, StrPtr or BindRef, so reads, appends and by-reference arguments
 * work on the variable's own cell instead of a copy. Statements return a Flow that loops, try
 * blocks and calls pass upward. Script calls push a CallFrame that saves and restores the
 * Context's Locals, Proc and Pos; host calls build a HostCall over scratch cells and turn host
 * exceptions into RuntimeErrors, which try statements catch.
 */
#include "engine/script/Nodes.h"

#include <cstring>
#include <optional>

namespace tessaly::script {

// Checked before a string grows by concatenation or append, so an over-long result fails as
// OutOfMemory before the string is extended.
void CheckStringLength(Context& C, std::size_t Length) {
    if (Length > MaxStringLength)
        C.Fail(ErrorCode::OutOfMemory, "String too long");
}

// Returns the wrapper of a class-typed cell, failing with NilAccess for nil and for an object
// already freed, so callers can use its Ptr directly.
ObjectRef* LiveObject(Context& C, const Value& Cell) {
    auto* o = static_cast<ObjectRef*>(Cell.Obj.get());
    if (!o)
        C.Fail(ErrorCode::NilAccess, "Access to a nil object");
    if (o->Freed)
        C.Fail(ErrorCode::NilAccess, "Access to a freed object");
    return o;
}

// Fills one parameter cell. A by-reference parameter is bound to the caller's storage, and an
// Integer is wrapped to the parameter's own width. Other ordinals, floats and strings are copied
// by kind, and every other kind goes through Get.
void EvalArg(Context& C, Expr* E, const Param& P, Value& Cell) {
    if (P.ByRef()) {
        E->BindRef(C, Cell);
        return;
    }
    switch (P.T->Kind) {
    case TypeKind::Integer:
        Cell.I = WrapInteger(P.T, E->Int(C));
        break;
    case TypeKind::Boolean:
    case TypeKind::Char:
    case TypeKind::Enum:
        Cell.I = E->Int(C);
        break;
    case TypeKind::Float:
        Cell.F = E->Float(C);
        break;
    case TypeKind::String:
        Cell.S = E->Str(C);
        break;
    default:
        E->Get(C, Cell);
        break;
    }
}

// Moves a value between cells according to the type's kind: strings and shared objects are moved
// out of From, so From must not be read afterwards, and other kinds are copied.
void MoveValue(const Type* T, Value& From, Value& Out) {
    switch (T->Kind) {
    case TypeKind::String:
        Out.S = std::move(From.S);
        break;
    case TypeKind::Float:
        Out.F = From.F;
        break;
    case TypeKind::Record:
    case TypeKind::Array:
    case TypeKind::Set:
    case TypeKind::Class:
    case TypeKind::DynArray:
        Out.Obj = std::move(From.Obj);
        break;
    default:
        Out.I = From.I;
        break;
    }
}

// --- Parts of records and arrays ---

Value& PartExpr::part(Context& C, Value& Cell) {
    // Returns a record field when there is no Index, else an array element. The offset is worked
    // out in unsigned arithmetic so a far-off index cannot overflow: with Low 1, index 0 gives at
    // -1 and index 3 gives 2, and anything outside 0..count-1 fails with RangeError.
    auto* agg = static_cast<Aggregate*>(Cell.Obj.get());
    if (!Index)
        return agg->Items[static_cast<std::size_t>(Field)];
    std::int64_t i = Index->Int(C);
    // A cell with no aggregate counts as empty, so any index into it fails with RangeError.
    std::size_t count = agg ? agg->Items.size() : 0;
    std::int64_t at =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(i) - static_cast<std::uint64_t>(Low));
    if (at < 0 || static_cast<std::uint64_t>(at) >= count)
        C.Fail(ErrorCode::RangeError, "Index out of range (" + std::to_string(i) + ")");
    return agg->Items[static_cast<std::size_t>(at)];
}

template <class F> auto PartExpr::read(Context& C, F Read) {
    // An addressable part is read in place from its container; otherwise the base is evaluated
    // into a temporary that stays alive while Read uses the element.
    if (Addressable) {
        Value* container;
        return Read(locate(C, container));
    }
    Value base;
    Base->Get(C, base);
    return Read(part(C, base));
}

std::int64_t PartExpr::Int(Context& C) {
    return read(C, [](Value& V) { return V.I; });
}
double PartExpr::Float(Context& C) {
    return read(C, [](Value& V) { return V.F; });
}
std::string PartExpr::Str(Context& C) {
    return read(C, [](Value& V) { return V.S; });
}
void PartExpr::Get(Context& C, Value& Out) {
    read(C, [&](Value& V) { CopyValue(C, T, V, Out); });
}

// nullptr tells callers that the part has no storage of its own, and they fall back to Get.
Value* PartExpr::Ref(Context& C) {
    if (!Addressable)
        return nullptr;
    Value* container;
    return &locate(C, container);
}

// Binds a by-reference argument, so writes through Cell.Ref land in the element itself.
void PartExpr::BindRef(Context& C, Value& Cell) {
    Value* container;
    Cell.Ref = &locate(C, container);
    // Keep the record or array that holds the cell alive during the call.
    Cell.Obj = container->Obj;
}

// Finds the storage of a field or element and reports, through Container, the cell that holds its
// aggregate, which BindRef keeps alive.
Value& PartExpr::locate(Context& C, Value*& Container) {
    if (Index) {
        // The index first: evaluating it may change the base.
        std::int64_t i = Index->Int(C);
        Container = Base->Ref(C);
        auto* agg = static_cast<Aggregate*>(Container->Obj.get());
        std::size_t count = agg ? agg->Items.size() : 0;
        // Uses the same unsigned offset and bounds rule as part.
        std::int64_t at = static_cast<std::int64_t>(static_cast<std::uint64_t>(i) -
                                                    static_cast<std::uint64_t>(Low));
        if (at < 0 || static_cast<std::uint64_t>(at) >= count)
            C.Fail(ErrorCode::RangeError, "Index out of range (" + std::to_string(i) + ")");
        return agg->Items[static_cast<std::size_t>(at)];
    }
    Container = Base->Ref(C);
    return part(C, *Container);
}

namespace {
[[noreturn]] void indexOutOfRange(Context& C, std::int64_t I) {
    C.Fail(ErrorCode::RangeError, "Index out of range (" + std::to_string(I) + ")");
}

// Strings are 1-based: for 'abc', I 1 gives 'a' and I 3 gives 'c', while 0 or 4 fails; the byte is
// returned in 0..255.
inline std::int64_t charAt(Context& C, const std::string& Text, std::int64_t I) {
    if (I < 1 || static_cast<std::uint64_t>(I) > Text.size())
        indexOutOfRange(C, I);
    return static_cast<unsigned char>(Text[static_cast<std::size_t>(I - 1)]);
}
} // namespace

std::int64_t StrCharExpr::Int(Context& C) {
    // The index is evaluated first, before any pointer to the string is taken.
    std::int64_t i = Index->Int(C);
    // A variable is read in place; anything else is computed.
    if (const std::string* text = S->StrPtr(C))
        return charAt(C, *text, i);
    return charAt(C, S->Str(C), i);
}

// --- Operators ---

std::int64_t ShiftExpr::Int(Context& C) {
    std::int64_t a = L->Int(C);
    std::int64_t n = R->Int(C);
    // Wide shifts use all 64 bits, with the count taken mod 64.
    if (Wide) {
        auto u = static_cast<std::uint64_t>(a);
        return static_cast<std::int64_t>(Left ? u << (n & 63) : u >> (n & 63));
    }
    // Otherwise the value is cut to 32 bits, shifted without sign and sign-extended. 1 shl 33
    // gives 2 because the count is taken mod 32, and -1 shr 1 gives 2147483647 because zeros are
    // shifted in.
    auto u = static_cast<std::uint32_t>(a);
    return static_cast<std::int32_t>(Left ? u << (n & 31) : u >> (n & 31));
}

double FloatBinary::Float(Context& C) {
    double a = L->Float(C);
    double b = R->Float(C);
    switch (O) {
    case Op::Add:
        return a + b;
    case Op::Sub:
        return a - b;
    case Op::Mul:
        return a * b;
    // Any operator other than Add, Sub and Mul is division; a zero divisor, including -0.0, fails
    // instead of giving an infinity or NaN.
    default:
        if (b == 0)
            C.Fail(ErrorCode::DivisionByZero, "Division by zero");
        return a / b;
    }
}

std::int64_t StrCompare::Int(Context& C) {
    // Each side has its own StrOperand, so the reference x to the left text stays valid while the
    // right side is evaluated; the left side is evaluated first.
    StrOperand a, b;
    const std::string& x = a.Get(L, C);
    return Compare(O, x, b.Get(R, C));
}

std::string StrConcat::Str(Context& C) {
    std::string out;
    // One StrOperand serves every part because each part's text is appended before the next Get
    // replaces it.
    StrOperand part;
    for (Expr* e : Parts) {
        const std::string& s = part.Get(e, C);
        // The combined length is checked before each append, so the limit fails before the string
        // grows past it.
        CheckStringLength(C, out.size() + s.size());
        out += s;
    }
    return out;
}

std::int64_t UnaryExpr::Int(Context& C) {
    switch (O) {
    case Op::NegInt:
        return SubOp::Apply(C, 0, A->Int(C));
    // NOT on a Boolean gives 1 or 0; NOT on an integer flips every bit, so NOT 0 is -1.
    case Op::NotBool:
        return A->Int(C) == 0;
    case Op::NotInt:
        return ~A->Int(C);
    // Other operators have no integer form here and give 0.
    default:
        return 0;
    }
}

double UnaryExpr::Float(Context& C) {
    if (O == Op::NegFloat)
        return -A->Float(C);
    // Any operator other than NegFloat converts an integer operand to a float.
    return static_cast<double>(A->Int(C));
}

std::string UnaryExpr::Str(Context& C) {
    // Turns an ordinal into a one-character string of its low byte, for example 65 into 'A'.
    return std::string(1, static_cast<char>(A->Int(C)));
}

// Converts to the target ordinal type. Integer wraps to the target's width, and Char keeps the low
// byte, so 321 gives 65. Boolean becomes 0 or 1, and other kinds such as enums keep the value
// unchanged.
std::int64_t OrdinalCast::Int(Context& C) {
    std::int64_t v = A->Int(C);
    switch (T->Kind) {
    case TypeKind::Integer:
        return WrapInteger(T, v);
    case TypeKind::Char:
        return static_cast<std::uint8_t>(v);
    case TypeKind::Boolean:
        return v != 0;
    default:
        return v;
    }
}

// --- Sets ---

namespace {
// Used for a set cell that holds no object, so such a set reads as empty.
const SetValue emptySet;

// Reads a set in place when the expression has storage, else into Temp, which the caller must keep
// alive as long as it uses the returned reference.
const SetValue& setOf(Context& C, Expr* E, Value& Temp) {
    Value* cell = E->Ref(C);
    if (!cell) {
        E->Get(C, Temp);
        cell = &Temp;
    }
    return cell->Obj ? *static_cast<const SetValue*>(cell->Obj.get()) : emptySet;
}
} // namespace

void SetConstructor::Get(Context& C, Value& Out) {
    auto set = std::make_shared<SetValue>();
    // Both ends of each range are checked before any bit is set: [5..3] is empty but still
    // checked, and [0..300] fails on 300.
    for (auto& [first, last] : Ranges) {
        std::int64_t a = first->Int(C);
        std::int64_t b = last ? last->Int(C) : a;
        for (std::int64_t v : {a, b})
            if (v < 0 || v > 255)
                C.Fail(ErrorCode::RangeError,
                       "Set element out of range (" + std::to_string(v) + ")");
        for (std::int64_t v = a; v <= b; ++v)
            set->Bits.set(static_cast<std::size_t>(v));
    }
    Out.Obj = std::move(set);
}

std::int64_t InExpr::Int(Context& C) {
    // The element is evaluated before the set; a value outside 0..255 is never a member, so 300 in
    // S is false rather than an error.
    std::int64_t v = Element->Int(C);
    Value temp;
    const SetValue& set = setOf(C, Set, temp);
    return v >= 0 && v <= 255 && set.Bits.test(static_cast<std::size_t>(v));
}

void SetBinary::Get(Context& C, Value& Out) {
    Value ta, tb;
    const SetValue& a = setOf(C, L, ta);
    const SetValue& b = setOf(C, R, tb);
    auto out = std::make_shared<SetValue>();
    // Difference keeps the left bits not in the right; any other operator is intersection.
    switch (O) {
    case Op::Union:
        out->Bits = a.Bits | b.Bits;
        break;
    case Op::Difference:
        out->Bits = a.Bits & ~b.Bits;
        break;
    default:
        out->Bits = a.Bits & b.Bits;
        break;
    }
    Out.Obj = std::move(out);
}

std::int64_t SetBinary::Int(Context& C) {
    Value ta, tb;
    const SetValue& a = setOf(C, L, ta);
    const SetValue& b = setOf(C, R, tb);
    switch (O) {
    case Op::Eq:
        return a.Bits == b.Bits;
    case Op::Ne:
        return a.Bits != b.Bits;
    // Le is the subset test (a has no element missing from b); the default branch is the superset
    // test.
    case Op::Le:
        return (a.Bits & ~b.Bits).none();
    default:
        return (b.Bits & ~a.Bits).none();
    }
}

std::int64_t IdentityCompare::Int(Context& C) {
    Value a, b;
    L->Get(C, a);
    R->Get(C, b);
    bool same;
    // Class values compare by host object when the wrapper has one, else by the wrapper itself.
    // Two wrappers of one host object are therefore the same, and nil equals only nil. Dynamic
    // arrays compare by shared storage, and other kinds by the integer field.
    if (L->T->Kind == TypeKind::Class || R->T->Kind == TypeKind::Class) {
        auto* x = static_cast<ObjectRef*>(a.Obj.get());
        auto* y = static_cast<ObjectRef*>(b.Obj.get());
        void* px = x ? (x->Ptr ? x->Ptr : x) : nullptr;
        void* py = y ? (y->Ptr ? y->Ptr : y) : nullptr;
        same = px == py;
    } else if (L->T->Kind == TypeKind::DynArray || R->T->Kind == TypeKind::DynArray) {
        same = a.Obj == b.Obj;
    } else {
        same = a.I == b.I;
    }
    // Equal selects between '=' and '<>'.
    return same == Equal;
}

std::int64_t IsAsExpr::Int(Context& C) {
    Value v;
    Obj->Get(C, v);
    auto* o = static_cast<ObjectRef*>(v.Obj.get());
    // 'is' is false for nil and for freed objects, never an error.
    return o && !o->Freed && o->Class->InheritsFrom(Class);
}

void IsAsExpr::Get(Context& C, Value& Out) {
    if (IsTest) {
        Out.I = Int(C);
        return;
    }
    // 'as' lets nil through unchanged and fails with TypeError when the object's class does not
    // derive from Class.
    Obj->Get(C, Out);
    auto* o = static_cast<ObjectRef*>(Out.Obj.get());
    if (o && !o->Class->InheritsFrom(Class))
        C.Fail(ErrorCode::TypeError, "Invalid class typecast");
}

// --- Calls ---

CallFrame::CallFrame(Context& C, const Procedure& P, std::size_t Extra)
    : c(C), size(static_cast<std::size_t>(P.FrameSize) + Extra), locals(C.Locals), proc(C.Proc),
      pos(C.Pos) {
    // Reserves FrameSize plus Extra cells on the script stack. The caller's Locals, Proc and Pos
    // were saved above, and the destructor puts them back, including when a run-time error unwinds
    // through the call.
    Frame = C.Stack->Push(size);
    ++C.Depth;
}

// Restores the caller's state and releases the cells in the opposite order to the constructor.
CallFrame::~CallFrame() {
    c.Locals = locals;
    c.Proc = proc;
    c.Pos = pos;
    --c.Depth;
    c.Stack->Pop(Frame, size);
}

void CallFrame::Invoke(const Procedure& P, Value& Out) {
    char marker;
    auto here = reinterpret_cast<std::uintptr_t>(&marker);
    // Two limits apply: the script call depth, and the native stack used so far, counted as the
    // distance from StackBase down to a local's address. Either one ends the run with CallDepth
    // before the body starts.
    if (c.Depth > c.MaxDepth || (c.StackBase > here && c.StackBase - here > MaxStackBytes))
        c.Fail(ErrorCode::CallDepth, "Calls nested too deeply (endless recursion?)");
    // Locals are initialised here, after the arguments have filled their cells.
    for (auto& [slot, type] : P.Inits)
        InitValue(c, type, Frame[slot]);
    // Locals switch to the new frame only now, so the argument expressions were evaluated against
    // the caller's variables.
    c.Locals = Frame;
    c.Proc = &P;
    P.Body->Run(c);
    if (P.ResultSlot < 0)
        return;
    // The result is taken out of the frame before the destructor pops it: ordinals are copied,
    // other kinds moved.
    if (P.Sig.Result->IsOrdinal())
        Out.I = Frame[P.ResultSlot].I;
    else
        MoveValue(P.Sig.Result, Frame[P.ResultSlot], Out);
}

namespace {

// Fills the parameter cells from Args, then runs the body. A Borrow parameter gets the caller's
// string by reference when CanShare allows it for that argument. Otherwise the string is computed
// into the cell and Ref points at the cell itself, so the body reads both cases through Ref.
void callProcedure(Context& C, const Procedure& P, Expr* const* Args,
                   const std::vector<bool>* CanShare, Value& Out) {
    CallFrame frame(C, P);
    for (std::size_t i = 0; i < P.Sig.Params.size(); ++i) {
        Value& cell = frame.Frame[i];
        if (P.Borrow[i]) {
            // CanShare is null for calls through a procedure value, so those never share.
            if (CanShare && (*CanShare)[i]) {
                Args[i]->BindRef(C, cell);
            } else {
                cell.S = Args[i]->Str(C);
                cell.Ref = &cell;
            }
        } else {
            EvalArg(C, Args[i], P.Sig.Params[i], cell);
        }
    }
    frame.Invoke(P, Out);
}

} // namespace

void ScriptCall::Get(Context& C, Value& Out) {
    callProcedure(C, *Proc, Args.data(), &CanShare, Out);
}

// Same call as Get, keeping only the integer of the result.
std::int64_t ScriptCall::Int(Context& C) {
    Value v;
    callProcedure(C, *Proc, Args.data(), &CanShare, v);
    return v.I;
}

std::string ScriptCall::Str(Context& C) {
    Value v;
    callProcedure(C, *Proc, Args.data(), &CanShare, v);
    return std::move(v.S);
}

void ProcValueCall::Get(Context& C, Value& Out) {
    // A procedure value is a 1-based number into the program's procedures, with 0 meaning nil: 3
    // calls Procedures[2], and 0, a negative number or one too large fails as a nil call.
    std::int64_t number = Target->Int(C);
    if (number <= 0 || static_cast<std::size_t>(number) > C.Prog->Procedures.size())
        C.Fail(ErrorCode::NilAccess, "Call of a nil procedure value");
    callProcedure(C, *C.Prog->Procedures[static_cast<std::size_t>(number - 1)], Args.data(),
                  nullptr, Out);
}

HostCallExpr::HostCallExpr(const Type* T, std::int32_t Slot, Expr* Self, std::vector<Expr*> Args,
                           const Signature* Sig)
    : Expr(T), Slot(Slot), Self(Self), Args(std::move(Args)), Sig(Sig) {
    // Bit i of RefMask marks argument i as bound rather than evaluated. Only the first 64
    // arguments have bits; past that, HostCall and the argument loop find by-reference parameters
    // through the signature.
    bool anyByRef = false;
    for (std::size_t i = 0; i < Sig->Params.size(); ++i)
        if (Sig->Params[i].ByRef()) {
            anyByRef = true;
            if (i < 64)
                RefMask |= std::uint64_t(1) << i;
        }
    // String lending is only considered when no parameter is by-reference.
    if (anyByRef)
        return;
    for (std::size_t i = 0; i < this->Args.size() && i < 64; ++i) {
        Expr* a = this->Args[i];
        // A string argument is lent only when it is a local, global or borrowed variable or a
        // constant, and the parameter is also a string; the host then reads the caller's string in
        // place.
        bool lendable = a->T->Kind == TypeKind::String &&
                        Sig->Params[i].T->Kind == TypeKind::String &&
                        (dynamic_cast<LocalVar*>(a) || dynamic_cast<GlobalVar*>(a) ||
                         dynamic_cast<BorrowedVar*>(a) || a->IsConstant());
        if (lendable)
            RefMask |= std::uint64_t(1) << i;
    }
}

void HostCallExpr::Get(Context& C, Value& Out) {
    // Argument cells come from ScratchCells, and each is bound or evaluated in argument order.
    ScratchCells scratch(Args.size());
    Value* args = scratch.Cells();
    for (std::size_t i = 0; i < Args.size(); ++i) {
        if (i < 64 && ((RefMask >> i) & 1))
            Args[i]->BindRef(C, args[i]);
        else
            EvalArg(C, Args[i], Sig->Params[i], args[i]);
    }
    // The object last, once the arguments can no longer free or replace it;
    // a computed object is held in selfCell for the length of the call.
    void* self = nullptr;
    std::optional<Value> selfCell;
    if (Self) {
        const Value* cell = Self->Ref(C);
        if (!cell) {
            Self->Get(C, selfCell.emplace());
            cell = &*selfCell;
        }
        self = LiveObject(C, *cell)->Ptr;
    }
    HostFunction& fn = C.Callbacks[Slot];
    // An unbound slot fails with NotBound, naming the routine as Class.Name for methods or as Name
    // for plain routines.
    if (!fn) {
        const CallbackSlot& slot = C.Prog->Callbacks[static_cast<std::size_t>(Slot)];
        C.Fail(ErrorCode::NotBound, "Host routine '" +
                                        (slot.ClassName.empty() ? "" : slot.ClassName + ".") +
                                        slot.Name + "' is not bound");
    }
    HostCall call(self, args, *Sig, Out, RefMask);
    // RuntimeErrors from the callback, such as Raise, get a location and pass on, and bad_alloc
    // passes unchanged. Any other standard exception becomes a HostError carrying its what() text;
    // exceptions not derived from std::exception are not caught here.
    try {
        fn(call);
    } catch (RuntimeError& e) {
        C.Locate(e);
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        C.Fail(ErrorCode::HostError, e.what());
    }
    // A class-typed result given as a plain host pointer gets its wrapper.
    if (T->Kind == TypeKind::Class) {
        // CreatesClass, when set, names the class a constructor makes; otherwise the declared
        // result class is used. A plain pointer is wrapped, a null one leaves nil, and Ptr is
        // cleared so only Obj carries the object.
        const ClassInfo* cls = CreatesClass ? CreatesClass : T->Class;
        if (!Out.Obj) {
            if (Out.Ptr)
                Out.Obj = std::make_shared<ObjectRef>(cls, Out.Ptr);
            Out.Ptr = nullptr;
        } else if (auto* o = static_cast<ObjectRef*>(Out.Obj.get()); !o->Class) {
            o->Class = cls; // made by a built-in constructor
        }
    }
}

std::int64_t HostCallExpr::Int(Context& C) {
    Value v;
    Get(C, v);
    return v.I;
}

std::string HostCallExpr::Str(Context& C) {
    Value v;
    Get(C, v);
    return std::move(v.S);
}

// --- Statements ---

Flow AssignStmt::Exec(Context& C) {
    const Type* t = Target->T;
    switch (t->Kind) {
    case TypeKind::Integer: {
        // The target's cell is looked up only after the source has been evaluated, so the
        // reference is current at the write; Integer values are wrapped to the target's width.
        std::int64_t v = WrapInteger(t, Source->Int(C));
        Target->Ref(C)->I = v;
        break;
    }
    case TypeKind::Boolean:
    case TypeKind::Char:
    case TypeKind::Enum: {
        std::int64_t v = Source->Int(C);
        Target->Ref(C)->I = v;
        break;
    }
    case TypeKind::Float: {
        double v = Source->Float(C);
        // A SINGLE target is rounded to float precision before it is stored.
        if (t->Name == "SINGLE")
            v = static_cast<float>(v);
        Target->Ref(C)->F = v;
        break;
    }
    case TypeKind::String: {
        std::string v = Source->Str(C);
        Target->Ref(C)->S = std::move(v);
        break;
    }
    default: {
        // Other kinds are built in a temporary and moved into the target.
        Value v;
        Source->Get(C, v);
        MoveValue(t, v, *Target->Ref(C));
        break;
    }
    }
    return Flow::Normal;
}

Flow AppendStmt::Exec(Context& C) {
    StrOperand part;
    for (Expr* e : Parts) {
        const std::string& s = part.Get(e, C);
        // The target is looked up again for each part, after that part has been read, so a part
        // that changes the target variable does not leave an old reference.
        std::string& target = Target->Ref(C)->S;
        CheckStringLength(C, target.size() + s.size());
        target.append(s);
    }
    return Flow::Normal;
}

Flow AssignStrChar::Exec(Context& C) {
    // Evaluates the source, then the index, then the target string. Indexes are 1-based and must
    // lie within the current length, and the character is stored as its low byte.
    std::int64_t ch = Source->Int(C);
    std::int64_t i = Index->Int(C);
    std::string& s = Target->Ref(C)->S;
    if (i < 1 || static_cast<std::uint64_t>(i) > s.size())
        C.Fail(ErrorCode::RangeError, "Index out of range (" + std::to_string(i) + ")");
    s[static_cast<std::size_t>(i - 1)] = static_cast<char>(ch);
    return Flow::Normal;
}

Flow WhileStmt::Exec(Context& C) {
    // Break leaves the loop and Exit returns to the caller; any other Flow goes on to the next
    // test.
    while (Cond->Int(C)) {
        Flow f = Body->Run(C);
        if (f == Flow::Break)
            break;
        if (f == Flow::Exit)
            return f;
    }
    return Flow::Normal;
}

Flow RepeatStmt::Exec(Context& C) {
    // The body runs at least once, and the loop stops when Cond becomes true.
    do {
        Flow f = Body->Run(C);
        if (f == Flow::Break)
            break;
        if (f == Flow::Exit)
            return f;
    } while (!Cond->Int(C));
    return Flow::Normal;
}

Flow ForStmt::Exec(Context& C) {
    // Both bounds are read once, before the loop; an empty range such as 5 to 3 returns without
    // assigning the loop variable.
    std::int64_t first = From->Int(C);
    std::int64_t last = To->Int(C);
    if (Down ? first < last : first > last)
        return Flow::Normal;
    for (std::int64_t i = first;; Down ? --i : ++i) {
        // The variable is set from i on every pass, so changes the body makes to it do not alter
        // the count.
        Var->Ref(C)->I = i;
        Flow f = Body->Run(C);
        if (f == Flow::Break)
            break;
        if (f == Flow::Exit)
            return f;
        // Stopping on i == last, rather than stepping past it, means last+1 is never computed and
        // cannot overflow at the integer's limit: 1 to 3 runs with 1, 2 and 3 and stops after 3.
        if (i == last)
            break;
    }
    return Flow::Normal;
}

Flow CaseStmt::Exec(Context& C) {
    // Branches are tried in order and the first match runs. A string label matches when the
    // selector equals low, or lies after low and no later than high. Ordinal ranges are inclusive
    // at both ends.
    if (IsString) {
        std::string s = Selector->Str(C);
        for (const Branch& b : Branches)
            for (const auto& [low, high] : b.TextRanges)
                if (s == low || (low < s && s <= high))
                    return b.Body->Run(C);
    } else {
        std::int64_t v = Selector->Int(C);
        for (const Branch& b : Branches)
            for (const auto& [low, high] : b.Ranges)
                if (v >= low && v <= high)
                    return b.Body->Run(C);
    }
    // With no match, the else part runs if there is one; otherwise nothing runs.
    return Else ? Else->Run(C) : Flow::Normal;
}

Flow TryExceptStmt::Exec(Context& C) {
    try {
        return Body->Run(C);
    } catch (RuntimeError& e) {
        // Errors that are not Catchable pass through every handler.
        if (!e.Catchable())
            throw;
        C.Locate(e);
        // Handling records the error being handled so a bare raise in the handler can re-raise it.
        // Restore puts back any outer one when the handler ends, whether normally or by throwing.
        const RuntimeError* outer = C.Handling;
        C.Handling = &e;
        struct Restore {
            Context& C;
            const RuntimeError* Outer;
            ~Restore() { C.Handling = Outer; }
        } restore{C, outer};
        if (ExceptionSlot >= 0) {
            // The handler's exception variable gets a new object owned by its wrapper, whose
            // deleter frees it when the last reference goes.
            auto* object = new ExceptionObject{e.ExceptionClass, e.Message};
            C.Locals[ExceptionSlot].Obj = std::make_shared<ObjectRef>(
                ExceptionClass, object, [](void* P) { delete static_cast<ExceptionObject*>(P); });
        }
        return Handler->Run(C);
    }
}

Flow TryFinallyStmt::Exec(Context& C) {
    Flow f;
    try {
        f = Body->Run(C);
    } catch (...) {
        Finally->Run(C);
        throw;
    }
    Flow g = Finally->Run(C);
    // A finally part that ends with Break or Exit overrides the body's flow; otherwise the body's
    // flow is returned.
    return g != Flow::Normal ? g : f;
}

Flow RaiseStmt::Exec(Context& C) {
    if (!Object) {
        // A bare raise throws a copy of the error being handled, and fails outside any handler.
        if (!C.Handling)
            C.Fail(ErrorCode::Exception, "Re-raise outside an exception handler");
        throw RuntimeError(*C.Handling);
    }
    Value v;
    Object->Get(C, v);
    // The raised object must be live; its message and class name become the new error, located at
    // this statement.
    ObjectRef* o = LiveObject(C, v);
    auto* e = static_cast<ExceptionObject*>(o->Ptr);
    RuntimeError error(ErrorCode::Exception, e->Message);
    error.ExceptionClass = e->ClassName;
    C.Locate(error);
    throw error;
}

} // namespace tessaly::script
