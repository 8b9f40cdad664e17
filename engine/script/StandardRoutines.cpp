/*
 * Implements the script language's built-in routines in two halves: parser hooks that check and
 * coerce a call's arguments, and natives that run the call. FindBuiltin maps a routine name to its
 * table entry. The entry's hook then builds a NativeCall node, a constant, or a folded node. At
 * run time a native evaluates its argument expressions against the Context and writes its result
 * into the I, F or S field of Out. Failures go through Context::Fail at run time and Parser::Fail
 * at parse time. The two halves must agree on argument order, on types, and on the nullptr end
 * marker that Format uses.
 */
#include "engine/script/Parser.h"
#include "engine/script/RuntimeLibrary.h"

#include <chrono>
#include <cmath>
#include <cstring>

namespace tessaly::script {

namespace {

// Declares a native with the signature every NativeCall function shares: the context, the argument
// expression array and the output value. maybe_unused keeps natives that ignore a parameter free
// of warnings.
#define NATIVE(name)                                                                               \
    void name([[maybe_unused]] Context& C, [[maybe_unused]] Expr* const* A,                        \
              [[maybe_unused]] Value& Out)

// Returns a copy, not a reference, because the string Get hands back may live inside the local
// StrOperand, which dies on return.
std::string text(Context& C, Expr* E) {
    StrOperand s;
    return s.Get(E, C);
}

// Builds messages such as "'12x' is not a valid integer value", quoting the text exactly as the
// script passed it.
[[noreturn]] void conversionError(Context& C, const std::string& S, const char* What) {
    C.Fail(ErrorCode::ConversionError, "'" + S + "' is not a valid " + What);
}

// Gives StrToInt its 32-bit range: "3000000000" parses as an integer but exceeds INT32_MAX, so it
// fails as a conversion error quoting the text. The reference t stays valid only while s lives.
std::int64_t checkedInt32(Context& C, Expr* E) {
    StrOperand s;
    const std::string& t = s.Get(E, C);
    auto v = ParseInteger(t);
    if (!v || *v < INT32_MIN || *v > INT32_MAX)
        conversionError(C, t, "integer value");
    return *v;
}

// Both bounds are exclusive at 2^63. Writing the test as a negation also rejects NaN, because
// every comparison with NaN is false. This keeps static_cast away from values it cannot represent.
std::int64_t checkedFloatToInt(Context& C, double V) {
    if (!(V > -9.2233720368547758e18 && V < 9.2233720368547758e18))
        C.Fail(ErrorCode::RangeError, "Invalid floating point operation");
    return static_cast<std::int64_t>(V);
}

// Never truncates: a string already at least Length long comes back unchanged. Otherwise it pads
// to exactly Length, for example pad("7", 3, '0', left) gives "007". The length is checked before
// the fill is allocated.
std::string pad(Context& C, const std::string& S, std::int64_t Length, char Fill, bool Left) {
    if (Length <= static_cast<std::int64_t>(S.size()))
        return S;
    CheckStringLength(C, static_cast<std::size_t>(Length));
    std::string fill(static_cast<std::size_t>(Length) - S.size(), Fill);
    return Left ? fill + S : S + fill;
}

// One xorshift step on the shared state, then a multiplication that scrambles the output. A state
// of zero would stay zero forever, which is why randomize sets the low bit.
std::uint64_t nextRandom(Context& C) {
    std::uint64_t x = C.RandomState;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    C.RandomState = x;
    return x * 0x2545F4914F6CDD1Dull;
}

NATIVE(intToStr) {
    Out.S = std::to_string(A[0]->Int(C));
}
NATIVE(strToInt) {
    Out.I = checkedInt32(C, A[0]);
}
// Any parse failure, or a value outside the 32-bit range, yields the default. The default argument
// is evaluated in every case.
NATIVE(strToIntDef) {
    auto v = ParseInteger(text(C, A[0]));
    std::int64_t def = A[1]->Int(C);
    Out.I = v && *v >= INT32_MIN && *v <= INT32_MAX ? *v : def;
}
NATIVE(strToInt64) {
    std::string t = text(C, A[0]);
    auto v = ParseInteger(t);
    if (!v)
        conversionError(C, t, "integer value");
    Out.I = *v;
}
NATIVE(strToInt64Def) {
    auto v = ParseInteger(text(C, A[0]));
    std::int64_t def = A[1]->Int(C);
    Out.I = v ? *v : def;
}
NATIVE(intToHex) {
    std::int64_t v = A[0]->Int(C);
    Out.S = IntToHex(v, A[1]->Int(C));
}
NATIVE(floatToStr) {
    Out.S = FloatToStr(A[0]->Float(C));
}
NATIVE(strToFloat) {
    std::string t = text(C, A[0]);
    auto v = ParseFloat(t);
    if (!v)
        conversionError(C, t, "floating point value");
    Out.F = *v;
}
NATIVE(strToFloatDef) {
    auto v = ParseFloat(text(C, A[0]));
    double def = A[1]->Float(C);
    Out.F = v ? *v : def;
}
// Copy takes a 1-based index and a count, and CopyString clamps both. The reference t stays valid
// only while s lives.
NATIVE(copy) {
    StrOperand s;
    const std::string& t = s.Get(A[0], C);
    std::int64_t index = A[1]->Int(C);
    std::int64_t count = A[2]->Int(C);
    Out.S = CopyString(t, index, count);
}
// Two StrOperands are needed so that both references stay valid while PosOf compares them. The
// result is a 1-based position.
NATIVE(pos) {
    StrOperand a, b;
    const std::string& sub = a.Get(A[0], C);
    Out.I = PosOf(sub, b.Get(A[1], C));
}
// Changes only ASCII letters; bytes outside 'a'..'z' pass through unchanged.
NATIVE(upperCase) {
    Out.S = A[0]->Str(C);
    for (char& c : Out.S)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
}
NATIVE(lowerCase) {
    Out.S = A[0]->Str(C);
    for (char& c : Out.S)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
}
NATIVE(trim) {
    Out.S = TrimString(text(C, A[0]), true, true);
}
NATIVE(trimLeft) {
    Out.S = TrimString(text(C, A[0]), true, false);
}
NATIVE(trimRight) {
    Out.S = TrimString(text(C, A[0]), false, true);
}
// A negative count gives an empty string rather than failing. The character is the low byte of the
// integer argument.
NATIVE(stringOfChar) {
    auto ch = static_cast<char>(A[0]->Int(C));
    std::int64_t n = A[1]->Int(C);
    if (n < 0)
        n = 0;
    CheckStringLength(C, static_cast<std::size_t>(n));
    Out.S.assign(static_cast<std::size_t>(n), ch);
}
NATIVE(padL) {
    std::string s = A[0]->Str(C);
    Out.S = pad(C, s, A[1]->Int(C), ' ', true);
}
NATIVE(padR) {
    std::string s = A[0]->Str(C);
    Out.S = pad(C, s, A[1]->Int(C), ' ', false);
}
NATIVE(padZ) {
    std::string s = A[0]->Str(C);
    Out.S = pad(C, s, A[1]->Int(C), '0', true);
}
// The flags argument is a set: bit 0 means replace all and bit 1 means ignore case, and a null set
// object means no flags. Before replacing, the result size is checked from the count of exact,
// non-overlapping matches. For example, s="aaa", from="a" and to="bb" give 3 matches, so a length
// of 3+3*1=6 is checked.
NATIVE(stringReplace) {
    std::string s = A[0]->Str(C);
    std::string from = A[1]->Str(C);
    std::string to = A[2]->Str(C);
    Value flags;
    A[3]->Get(C, flags);
    auto* set = static_cast<SetValue*>(flags.Obj.get());
    bool all = set && set->Bits.test(0);
    bool ignoreCase = set && set->Bits.test(1);
    if (all && !from.empty()) {
        std::size_t count = 0;
        for (std::size_t at = s.find(from); at != std::string::npos;
             at = s.find(from, at + from.size()))
            ++count;
        if (to.size() > from.size())
            CheckStringLength(C, s.size() + count * (to.size() - from.size()));
    }
    Out.S = ReplaceString(s, from, to, all, ignoreCase);
}
NATIVE(compareText) {
    StrOperand a, b;
    const std::string& x = a.Get(A[0], C);
    Out.I = CompareTextAscii(x, b.Get(A[1], C));
}
// Compares bytes and narrows std::string::compare's result to -1, 0 or 1.
NATIVE(compareStr) {
    StrOperand a, b;
    const std::string& x = a.Get(A[0], C);
    const std::string& y = b.Get(A[1], C);
    int r = x.compare(y);
    Out.I = r < 0 ? -1 : r > 0 ? 1 : 0;
}
NATIVE(sameText) {
    StrOperand a, b;
    const std::string& x = a.Get(A[0], C);
    Out.I = CompareTextAscii(x, b.Get(A[1], C)) == 0;
}
// Keeps only the low 8 bits, so Chr(321) yields 65.
NATIVE(chr) {
    Out.I = static_cast<std::uint8_t>(A[0]->Int(C));
}
// Upper-cases only ASCII 'a'..'z'; every other code is returned as given.
NATIVE(upCase) {
    std::int64_t c = A[0]->Int(C);
    Out.I = c >= 'a' && c <= 'z' ? c - 32 : c;
}
NATIVE(odd) {
    Out.I = (A[0]->Int(C) & 1) != 0;
}
NATIVE(maxInt) {
    std::int64_t a = A[0]->Int(C);
    Out.I = std::max(a, A[1]->Int(C));
}
NATIVE(minInt) {
    std::int64_t a = A[0]->Int(C);
    Out.I = std::min(a, A[1]->Int(C));
}
NATIVE(sqrtF) {
    Out.F = std::sqrt(A[0]->Float(C));
}
NATIVE(sinF) {
    Out.F = std::sin(A[0]->Float(C));
}
NATIVE(cosF) {
    Out.F = std::cos(A[0]->Float(C));
}
NATIVE(arcTanF) {
    Out.F = std::atan(A[0]->Float(C));
}
NATIVE(expF) {
    Out.F = std::exp(A[0]->Float(C));
}
// Zero and negative arguments raise a range error instead of returning -inf or NaN.
NATIVE(lnF) {
    double v = A[0]->Float(C);
    if (v <= 0)
        C.Fail(ErrorCode::RangeError, "Invalid floating point operation");
    Out.F = std::log(v);
}
NATIVE(piF) {
    Out.F = 3.14159265358979323846;
}
NATIVE(intF) {
    Out.F = std::trunc(A[0]->Float(C));
}
NATIVE(fracF) {
    double v = A[0]->Float(C);
    Out.F = v - std::trunc(v);
}
// nearbyint follows the current rounding mode. Under the default mode halves go to the even
// neighbour: Round(2.5)=2 and Round(3.5)=4.
NATIVE(roundF) {
    Out.I = checkedFloatToInt(C, std::nearbyint(A[0]->Float(C)));
}
NATIVE(truncF) {
    Out.I = checkedFloatToInt(C, std::trunc(A[0]->Float(C)));
}
// Negation goes through SubOp::Apply as 0 - v, so the smallest Int64 takes the same path as that
// subtraction in a script.
NATIVE(absInt) {
    std::int64_t v = A[0]->Int(C);
    Out.I = v < 0 ? SubOp::Apply(C, 0, v) : v;
}
NATIVE(absFloat) {
    Out.F = std::fabs(A[0]->Float(C));
}
NATIVE(sqrInt) {
    std::int64_t v = A[0]->Int(C);
    Out.I = MulOp::Apply(C, v, v);
}
NATIVE(sqrFloat) {
    double v = A[0]->Float(C);
    Out.F = v * v;
}
// Takes the top 53 bits and scales them by 2^-53, which gives a value in [0, 1).
NATIVE(randomFloat) {
    Out.F = static_cast<double>(nextRandom(C) >> 11) * 0x1.0p-53;
}
// Uses the modulo of the generator output. A bound of n <= 0 returns 0 and leaves the state
// untouched.
NATIVE(randomInt) {
    std::int64_t n = A[0]->Int(C);
    Out.I = n <= 0 ? 0 : static_cast<std::int64_t>(nextRandom(C) % static_cast<std::uint64_t>(n));
}
// Seeds from the steady clock. OR-ing in 1 keeps the state non-zero, which nextRandom needs.
NATIVE(randomize) {
    C.RandomState =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) | 1;
}
// StrPtr avoids copying when the operand refers to a stored string; other expressions are
// evaluated into a temporary.
NATIVE(strLength) {
    if (const std::string* s = A[0]->StrPtr(C))
        Out.I = static_cast<std::int64_t>(s->size());
    else
        Out.I = static_cast<std::int64_t>(A[0]->Str(C).size());
}
// Variables are read in place through Ref; any other expression is evaluated into v. A null object
// stands for an empty array, so its length is 0.
NATIVE(arrayLength) {
    Value v;
    Value* cell = A[0]->Ref(C);
    if (!cell) {
        A[0]->Get(C, v);
        cell = &v;
    }
    auto* agg = static_cast<Aggregate*>(cell->Obj.get());
    Out.I = agg ? static_cast<std::int64_t>(agg->Items.size()) : 0;
}
// Reuses arrayLength and subtracts one, so an empty array gives High = -1.
NATIVE(arrayHigh) {
    arrayLength(C, A, Out);
    Out.I -= 1;
}
// Growing pads with spaces; shrinking truncates.
NATIVE(setStrLength) {
    std::int64_t n = A[1]->Int(C);
    if (n < 0)
        n = 0;
    CheckStringLength(C, static_cast<std::size_t>(n));
    A[0]->Ref(C)->S.resize(static_cast<std::size_t>(n), ' ');
}
// Dividing the limit by the cells per element avoids overflowing a multiplication. Up to min(old,
// new) elements are copied and the rest are initialised. A length of 0 stores null, the same
// empty-array form that arrayLength reads.
NATIVE(setArrayLength) {
    std::int64_t n = A[1]->Int(C);
    if (n < 0)
        n = 0;
    const Type* element = A[0]->T->Element;
    if (static_cast<std::uint64_t>(n) > MaxArrayLength / CellCount(element))
        C.Fail(ErrorCode::OutOfMemory, "Array too long");
    Value* cell = A[0]->Ref(C);
    // Always a fresh array: other variables sharing the old one keep it.
    auto fresh = NewAggregate(C, static_cast<std::size_t>(n));
    auto* old = static_cast<Aggregate*>(cell->Obj.get());
    std::size_t keep = old ? std::min(old->Items.size(), fresh->Items.size()) : 0;
    for (std::size_t i = 0; i < fresh->Items.size(); ++i) {
        if (i < keep)
            CopyValue(C, element, old->Items[i], fresh->Items[i]);
        else
            InitValue(C, element, fresh->Items[i]);
    }
    cell->Obj = n > 0 ? std::move(fresh) : nullptr;
}
// Uses 1-based Delete semantics. An index outside 1..length, or a count <= 0, leaves the string
// unchanged. The count is clamped to the tail: "hello" with index 4 and count 10 becomes "hel".
NATIVE(deleteStr) {
    std::int64_t index = A[1]->Int(C);
    std::int64_t count = A[2]->Int(C);
    std::string& s = A[0]->Ref(C)->S;
    auto length = static_cast<std::int64_t>(s.size());
    if (index < 1 || index > length || count <= 0)
        return;
    s.erase(static_cast<std::size_t>(index - 1),
            static_cast<std::size_t>(std::min(count, length - index + 1)));
}
// Arguments are source, target, index. The index is clamped to 1..length+1, so inserting 'x' into
// 'ab' at 9 gives 'abx'. The length check runs before the string is modified.
NATIVE(insertStr) {
    std::string source = A[0]->Str(C);
    std::int64_t index = A[2]->Int(C);
    std::string& s = A[1]->Ref(C)->S;
    CheckStringLength(C, s.size() + source.size());
    if (index < 1)
        index = 1;
    if (index > static_cast<std::int64_t>(s.size()))
        index = static_cast<std::int64_t>(s.size()) + 1;
    s.insert(static_cast<std::size_t>(index - 1), source);
}
// Adds with 64-bit wraparound. Integer-kind variables are then passed through WrapInteger with
// their declared type; enums, chars and booleans keep the raw sum.
void step(Context& C, Expr* const* A, std::int64_t By) {
    Value* cell = A[0]->Ref(C);
    std::int64_t v = wrapAdd(cell->I, By);
    cell->I = A[0]->T->Kind == TypeKind::Integer ? WrapInteger(A[0]->T, v) : v;
}
NATIVE(inc1) {
    step(C, A, 1);
}
NATIVE(dec1) {
    step(C, A, -1);
}
NATIVE(inc2) {
    step(C, A, A[1]->Int(C));
}
// Negates the amount through SubOp::Apply, so Dec(x, n) becomes a step of 0 - n.
NATIVE(dec2) {
    step(C, A, SubOp::Apply(C, 0, A[1]->Int(C)));
}
// Set elements must lie in 0..255. An empty cell has no set object yet, so one is created before
// the bit is set or cleared.
void changeSet(Context& C, Expr* const* A, bool Include) {
    std::int64_t v = A[1]->Int(C);
    if (v < 0 || v > 255)
        C.Fail(ErrorCode::RangeError, "Set element out of range (" + std::to_string(v) + ")");
    Value* cell = A[0]->Ref(C);
    if (!cell->Obj)
        cell->Obj = std::make_shared<SetValue>();
    static_cast<SetValue*>(cell->Obj.get())->Bits.set(static_cast<std::size_t>(v), Include);
}
NATIVE(include) {
    changeSet(C, A, true);
}
NATIVE(exclude) {
    changeSet(C, A, false);
}
// Either a referenced object or a non-zero integer payload counts as assigned.
NATIVE(assigned) {
    Value v;
    A[0]->Get(C, v);
    Out.I = v.Obj != nullptr || v.I != 0;
}
// The first argument is evaluated only for its side effects, and its value is discarded. The
// second argument becomes the message.
NATIVE(raiseException) {
    A[0]->Int(C);
    C.Fail(ErrorCode::Exception, A[1]->Str(C));
}
// Outside an exception handler this returns an empty string.
NATIVE(exceptionMessage) {
    Out.S = C.Handling ? C.Handling->Message : std::string();
}
NATIVE(exceptionToString) {
    A[0]->Int(C);
    Out.S = A[1]->Str(C);
}
NATIVE(exceptionType) {
    // The codes of TIFException, in its order.
    if (!C.Handling) {
        Out.I = 0;
        return;
    }
    // Exceptions raised by the script with class Exception map to 24, those of any other class to
    // 20. Codes not listed here also map to 20.
    switch (C.Handling->Code) {
    case ErrorCode::RangeError:
        Out.I = 10;
        break;
    case ErrorCode::DivisionByZero:
        Out.I = 15;
        break;
    case ErrorCode::TypeError:
        Out.I = 12;
        break;
    case ErrorCode::OutOfMemory:
        Out.I = 19;
        break;
    case ErrorCode::NilAccess:
        Out.I = 21;
        break;
    case ErrorCode::Exception:
        Out.I = C.Handling->ExceptionClass == "Exception" ? 24 : 20;
        break;
    default:
        Out.I = 20;
        break;
    }
}
// A nil value does nothing; otherwise the object is released.
NATIVE(freeObject) {
    Value v;
    A[0]->Get(C, v);
    if (auto* o = static_cast<ObjectRef*>(v.Obj.get()))
        o->Release();
}
NATIVE(className) {
    Value v;
    A[0]->Get(C, v);
    Out.S = LiveObject(C, v)->Class->Name;
}
// The argument array ends at the nullptr that formatRoutine appends. A Char is passed as a
// one-character string; Boolean and Enum fall to the default branch and pass as integers. The
// length is checked after formatting, because only then is the size known.
NATIVE(format) {
    std::string pattern = A[0]->Str(C);
    std::vector<FormatArg> args;
    for (std::size_t i = 1; A[i]; ++i) {
        Expr* e = A[i];
        switch (e->T->Kind) {
        case TypeKind::Float:
            args.emplace_back(e->Float(C));
            break;
        case TypeKind::String:
            args.emplace_back(e->Str(C));
            break;
        case TypeKind::Char:
            args.emplace_back(std::string(1, static_cast<char>(e->Int(C))));
            break;
        default:
            args.emplace_back(e->Int(C));
            break;
        }
    }
    auto out = FormatString(pattern, args);
    if (!out)
        C.Fail(ErrorCode::ConversionError,
               "Format '" + pattern + "' invalid or incompatible with argument");
    CheckStringLength(C, out->size());
    Out.S = std::move(*out);
}

#undef NATIVE

// Maps signature letters to types. Letters with no type, such as 'v', 'e' and 'X', give Void; for
// a result letter 'v' this means no result.
const Type* letterType(const TypeTable& T, char L) {
    switch (L) {
    case 'i':
        return T.LongInt;
    case 'L':
        return T.Int64;
    case 's':
    case 'S':
        return T.String;
    case 'f':
        return T.Extended;
    case 'b':
        return T.Boolean;
    case 'c':
        return T.Char;
    default:
        return T.Void;
    }
}

// Sig[0] is the result letter and each later letter describes one parameter. For example, COPY's
// "ssLL" means a string result, then a string parameter and two Int64 parameters. 'S' demands a
// string variable for routines that modify their argument, 'X' coerces to the replace-flags set
// type, and 'e' accepts any ordinal unconverted. The call is folded only when the entry is Pure
// and every argument is constant.
Expr* simple(Parser& P, const Builtin& B, std::vector<Expr*>& Args, std::int32_t Pos) {
    const char* params = B.Sig + 1;
    if (Args.size() != std::strlen(params))
        P.Fail(Pos, "Invalid number of parameters");
    bool constant = B.Pure;
    for (std::size_t i = 0; i < Args.size(); ++i) {
        char l = params[i];
        std::int32_t at = Args[i]->Pos;
        if (l == 'S') {
            P.RequireVariable(Args[i], at);
            if (Args[i]->T->Kind != TypeKind::String)
                P.Fail(at, "Type mismatch");
        } else if (l == 'X') {
            Args[i] = P.Coerce(Args[i], P.ReplaceFlagsType, at);
        } else if (l == 'e') {
            if (!Args[i]->T->IsOrdinal())
                P.Fail(at, "Type mismatch");
        } else {
            Args[i] = P.Coerce(Args[i], letterType(P.Types(), l), at);
        }
        constant = constant && Args[i]->IsConstant();
    }
    Expr* e = P.Make<NativeCall>(letterType(P.Types(), B.Sig[0]), B.Fn, Args);
    e->Pos = Pos;
    return constant ? P.Fold(e) : e;
}

// Checks that the argument count lies in Low..High, inclusive at both ends.
void count(Parser& P, std::vector<Expr*>& Args, std::size_t Low, std::size_t High,
           std::int32_t Pos) {
    if (Args.size() < Low || Args.size() > High)
        P.Fail(Pos, "Invalid number of parameters");
}

// Builds a NativeCall node with the given result type and source position, without folding.
Expr* native(Parser& P, const Type* T, NativeFn Fn, std::vector<Expr*> Args, std::int32_t Pos) {
    Expr* e = P.Make<NativeCall>(T, Fn, std::move(Args));
    e->Pos = Pos;
    return e;
}

// A Char always has length 1, and a static array's length comes from its bounds, so array[3..7]
// gives 5. A string's length is computed at run time, or folded when the string is constant. A
// dynamic array is always measured at run time. Type names are rejected.
Expr* length(Parser& P, const Builtin&, std::vector<Expr*>& Args, std::int32_t Pos) {
    count(P, Args, 1, 1, Pos);
    Expr* a = Args[0];
    const TypeTable& t = P.Types();
    if (P.IsTypeRef(a))
        P.Fail(Pos, "Type mismatch");
    switch (a->T->Kind) {
    case TypeKind::Char:
        return P.ConstInt(1, t.LongInt);
    case TypeKind::String: {
        Expr* e = native(P, t.LongInt, strLength, Args, Pos);
        return a->IsConstant() ? P.Fold(e) : e;
    }
    case TypeKind::Array:
        return P.ConstInt(a->T->High - a->T->Low + 1, t.LongInt);
    case TypeKind::DynArray:
        return native(P, t.LongInt, arrayLength, Args, Pos);
    default:
        P.Fail(Pos, "Type mismatch");
    }
}

// The target must be a variable because the native resizes it in place. The length argument is
// coerced to Int64 before the native runs.
Expr* setLength(Parser& P, const Builtin&, std::vector<Expr*>& Args, std::int32_t Pos) {
    count(P, Args, 2, 2, Pos);
    P.RequireVariable(Args[0], Args[0]->Pos);
    Args[1] = P.Coerce(Args[1], P.Types().Int64, Args[1]->Pos);
    if (Args[0]->T->Kind == TypeKind::String)
        return native(P, P.Types().Void, setStrLength, Args, Pos);
    if (Args[0]->T->Kind == TypeKind::DynArray)
        return native(P, P.Types().Void, setArrayLength, Args, Pos);
    P.Fail(Args[0]->Pos, "Type mismatch");
}

// INC and DEC share this hook, and the first letter of the name tells them apart. The one-argument
// forms use fixed steps. The two-argument forms coerce the step to Int64.
Expr* incDec(Parser& P, const Builtin& B, std::vector<Expr*>& Args, std::int32_t Pos) {
    count(P, Args, 1, 2, Pos);
    P.RequireVariable(Args[0], Args[0]->Pos);
    if (!Args[0]->T->IsOrdinal())
        P.Fail(Args[0]->Pos, "Type mismatch");
    bool inc = B.Name[0] == 'I';
    if (Args.size() == 2)
        Args[1] = P.Coerce(Args[1], P.Types().Int64, Args[1]->Pos);
    NativeFn fn = Args.size() == 1 ? (inc ? inc1 : dec1) : (inc ? inc2 : dec2);
    return native(P, P.Types().Void, fn, Args, Pos);
}

// Ordinal types, including type names such as Low(Byte), give their bounds as constants of that
// same type. Static arrays give their bounds as LongInt. Values of dynamic array type have Low 0
// and a run-time High. Strings have Low 1 and a High equal to their length.
Expr* lowHigh(Parser& P, const Builtin& B, std::vector<Expr*>& Args, std::int32_t Pos) {
    count(P, Args, 1, 1, Pos);
    bool high = B.Name[0] == 'H';
    const Type* t = Args[0]->T;
    const TypeTable& types = P.Types();
    if (t->IsOrdinal())
        return P.ConstInt(high ? t->High : t->Low, t);
    if (t->Kind == TypeKind::Array)
        return P.ConstInt(high ? t->High : t->Low, types.LongInt);
    if (!P.IsTypeRef(Args[0]) && t->Kind == TypeKind::DynArray)
        return high ? native(P, types.LongInt, arrayHigh, Args, Pos) : P.ConstInt(0, types.LongInt);
    if (!P.IsTypeRef(Args[0]) && t->Kind == TypeKind::String)
        return high ? native(P, types.LongInt, strLength, Args, Pos) : P.ConstInt(1, types.LongInt);
    P.Fail(Pos, "Type mismatch");
}

// ORD, PRED and SUCC share this hook. Ord returns Int64 only when an integer type's range goes
// beyond 32 bits, and LongInt otherwise. Succ and Pred add +1 or -1 in the argument's own type.
// Constant arguments are folded.
Expr* ordinal(Parser& P, const Builtin& B, std::vector<Expr*>& Args, std::int32_t Pos) {
    count(P, Args, 1, 1, Pos);
    Expr* a = Args[0];
    if (P.IsTypeRef(a) || !a->T->IsOrdinal())
        P.Fail(Pos, "Ordinal type required");
    Expr* e;
    if (B.Name[0] == 'O') {
        const Type* to =
            a->T->Kind == TypeKind::Integer && (a->T->High > INT32_MAX || a->T->Low < INT32_MIN)
                ? P.Types().Int64
                : P.Types().LongInt;
        e = P.Make<OrdinalCast>(to, a);
    } else {
        std::int64_t by = B.Name[0] == 'S' ? 1 : -1;
        e = P.Make<IntConstBinary<AddOp>>(a->T, a, by);
    }
    e->Pos = Pos;
    return a->IsConstant() ? P.Fold(e) : e;
}

Expr* includeExclude(Parser& P, const Builtin& B, std::vector<Expr*>& Args, std::int32_t Pos) {
    count(P, Args, 2, 2, Pos);
    P.RequireVariable(Args[0], Args[0]->Pos);
    if (Args[0]->T->Kind != TypeKind::Set || !Args[1]->T->IsOrdinal())
        P.Fail(Pos, "Type mismatch");
    return native(P, P.Types().Void, B.Name[0] == 'I' ? include : exclude, Args, Pos);
}

// Integers get the smallest of 1, 2, 4 or 8 bytes that holds their range: 0..255 gives 1,
// -128..127 gives 1 and 0..65535 gives 2. Floats are sized by name. Records are the plain sum of
// their fields, with no padding. Other kinds count as 4.
std::int64_t sizeOfType(const Type* T) {
    switch (T->Kind) {
    case TypeKind::Integer:
        if (T->Low >= 0 && T->High <= 255)
            return 1;
        if (T->Low >= -128 && T->High <= 127)
            return 1;
        if (T->Low >= -32768 && T->High <= 65535)
            return 2;
        return T->Low >= INT32_MIN && T->High <= UINT32_MAX ? 4 : 8;
    case TypeKind::Boolean:
    case TypeKind::Char:
        return 1;
    case TypeKind::Enum:
        return T->High < 256 ? 1 : 2;
    case TypeKind::Float:
        return T->Name == "SINGLE" ? 4 : T->Name == "EXTENDED" ? 10 : 8;
    case TypeKind::Set:
        return 32;
    case TypeKind::Array:
        return (T->High - T->Low + 1) * sizeOfType(T->Element);
    case TypeKind::Record: {
        std::int64_t size = 0;
        for (const Field& f : T->Fields)
            size += sizeOfType(f.T);
        return size;
    }
    default:
        return 4;
    }
}

// Only the argument's type is read, so both type names and values are accepted. The result is
// always a constant.
Expr* sizeOf(Parser& P, const Builtin&, std::vector<Expr*>& Args, std::int32_t Pos) {
    count(P, Args, 1, 1, Pos);
    return P.ConstInt(sizeOfType(Args[0]->T), P.Types().LongInt);
}

// ABS and SQR share this hook. Integer arguments use the Int64 natives and float arguments the
// Extended ones. Constant arguments are folded even though no signature is involved.
Expr* numeric(Parser& P, const Builtin& B, std::vector<Expr*>& Args, std::int32_t Pos) {
    count(P, Args, 1, 1, Pos);
    Expr* a = Args[0];
    if (P.IsTypeRef(a) || !a->T->IsNumeric())
        P.Fail(Pos, "Type mismatch");
    bool isAbs = B.Name[0] == 'A';
    Expr* e;
    if (a->T->Kind == TypeKind::Integer)
        e = native(P, P.Types().Int64, isAbs ? absInt : sqrInt, Args, Pos);
    else
        e = native(P, P.Types().Extended, isAbs ? absFloat : sqrFloat, Args, Pos);
    return a->IsConstant() ? P.Fold(e) : e;
}

// With no argument the call returns a float in [0, 1). With one argument the bound is coerced to
// Int64 and the call returns a LongInt.
Expr* random(Parser& P, const Builtin&, std::vector<Expr*>& Args, std::int32_t Pos) {
    count(P, Args, 0, 1, Pos);
    if (Args.empty())
        return native(P, P.Types().Extended, randomFloat, Args, Pos);
    Args[0] = P.Coerce(Args[0], P.Types().Int64, Args[0]->Pos);
    return native(P, P.Types().LongInt, randomInt, Args, Pos);
}

// The second argument must be a list expression. A list item whose range end is set, or that names
// a type, is rejected. The trailing nullptr tells the format native where the arguments end.
Expr* formatRoutine(Parser& P, const Builtin&, std::vector<Expr*>& Args, std::int32_t Pos) {
    count(P, Args, 2, 2, Pos);
    std::vector<Expr*> args{P.Coerce(Args[0], P.Types().String, Args[0]->Pos)};
    auto* list = dynamic_cast<ListExpr*>(Args[1]);
    if (!list)
        P.Fail(Args[1]->Pos, "Type mismatch");
    for (auto& [first, last] : list->Items) {
        if (last || P.IsTypeRef(first))
            P.Fail(first->Pos, "Type mismatch");
        switch (first->T->Kind) {
        case TypeKind::Integer:
        case TypeKind::Float:
        case TypeKind::String:
        case TypeKind::Char:
        case TypeKind::Boolean:
        case TypeKind::Enum:
            args.push_back(first);
            break;
        default:
            P.Fail(first->Pos, "Type mismatch");
        }
    }
    args.push_back(nullptr); // end marker
    return native(P, P.Types().String, format, std::move(args), Pos);
}

// Only class, pointer, procedure and dynamic array values are accepted; type names of those kinds
// are rejected.
Expr* assignedRoutine(Parser& P, const Builtin&, std::vector<Expr*>& Args, std::int32_t Pos) {
    count(P, Args, 1, 1, Pos);
    switch (Args[0]->T->Kind) {
    case TypeKind::Class:
    case TypeKind::Pointer:
    case TypeKind::Procedure:
    case TypeKind::DynArray:
        if (!P.IsTypeRef(Args[0]))
            return native(P, P.Types().Boolean, assigned, Args, Pos);
        break;
    default:
        break;
    }
    P.Fail(Pos, "Type mismatch");
}

// !FREE returns nothing and !CLASSNAME returns a string. The arguments are passed through without
// checks, and the native comes from the entry's Fn.
Expr* objectRoutine(Parser& P, const Builtin& B, std::vector<Expr*>& Args, std::int32_t Pos) {
    const Type* t = std::strcmp(B.Name, "!FREE") == 0 ? P.Types().Void : P.Types().String;
    return native(P, t, B.Fn, Args, Pos);
}

// Each entry holds a name, a parser hook, a signature, a native and a Pure flag. In the shown code
// only simple reads Pure and Sig; the other hooks choose their own natives. Lookup is linear and
// exact, so the order of entries does not matter, but names must be stored in upper case.
constexpr Builtin builtins[] = {
    {"ABS", numeric, "", nullptr, true},
    {"ANSILOWERCASE", simple, "ss", lowerCase, true},
    {"ANSIUPPERCASE", simple, "ss", upperCase, true},
    {"ARCTAN", simple, "ff", arcTanF, true},
    {"ASSIGNED", assignedRoutine, "", nullptr, false},
    {"CHR", simple, "cL", chr, true},
    {"COMPARESTR", simple, "iss", compareStr, true},
    {"COMPARETEXT", simple, "iss", compareText, true},
    {"COPY", simple, "ssLL", copy, true},
    {"COS", simple, "ff", cosF, true},
    {"DEC", incDec, "", nullptr, false},
    {"DELETE", simple, "vSLL", deleteStr, false},
    {"EXCEPTIONMESSAGE", simple, "s", exceptionMessage, false},
    {"EXCEPTIONPARAM", simple, "s", exceptionMessage, false},
    {"EXCEPTIONTOSTRING", simple, "ses", exceptionToString, false},
    {"EXCEPTIONTYPE", simple, "i", exceptionType, false},
    {"EXCLUDE", includeExclude, "", nullptr, false},
    {"EXP", simple, "ff", expF, true},
    {"FLOATTOSTR", simple, "sf", floatToStr, true},
    {"FORMAT", formatRoutine, "", nullptr, false},
    {"FRAC", simple, "ff", fracF, true},
    {"GETEXCEPTIONMESSAGE", simple, "s", exceptionMessage, false},
    {"HIGH", lowHigh, "", nullptr, false},
    {"INC", incDec, "", nullptr, false},
    {"INCLUDE", includeExclude, "", nullptr, false},
    {"INSERT", simple, "vsSL", insertStr, false},
    {"INT", simple, "ff", intF, true},
    {"INTTOHEX", simple, "sLL", intToHex, true},
    {"INTTOSTR", simple, "sL", intToStr, true},
    {"LENGTH", length, "", nullptr, false},
    {"LN", simple, "ff", lnF, true},
    {"LOW", lowHigh, "", nullptr, false},
    {"LOWERCASE", simple, "ss", lowerCase, true},
    {"MAX", simple, "LLL", maxInt, true},
    {"MIN", simple, "LLL", minInt, true},
    {"ODD", simple, "bL", odd, true},
    {"ORD", ordinal, "", nullptr, false},
    {"PADL", simple, "ssL", padL, false},
    {"PADR", simple, "ssL", padR, false},
    {"PADZ", simple, "ssL", padZ, false},
    {"PI", simple, "f", piF, true},
    {"POS", simple, "iss", pos, true},
    {"PRED", ordinal, "", nullptr, false},
    {"RAISEEXCEPTION", simple, "ves", raiseException, false},
    {"RANDOM", random, "", nullptr, false},
    {"RANDOMIZE", simple, "v", randomize, false},
    {"ROUND", simple, "Lf", roundF, true},
    {"SAMETEXT", simple, "bss", sameText, true},
    {"SETLENGTH", setLength, "", nullptr, false},
    {"SIN", simple, "ff", sinF, true},
    {"SIZEOF", sizeOf, "", nullptr, false},
    {"SQR", numeric, "", nullptr, true},
    {"SQRT", simple, "ff", sqrtF, true},
    {"STRINGOFCHAR", simple, "scL", stringOfChar, false},
    {"STRINGREPLACE", simple, "ssssX", stringReplace, true},
    {"STRTOFLOAT", simple, "fs", strToFloat, false},
    {"STRTOFLOATDEF", simple, "fsf", strToFloatDef, true},
    {"STRTOINT", simple, "is", strToInt, false},
    {"STRTOINT64", simple, "Ls", strToInt64, false},
    {"STRTOINT64DEF", simple, "LsL", strToInt64Def, true},
    {"STRTOINTDEF", simple, "isL", strToIntDef, true},
    {"SUCC", ordinal, "", nullptr, false},
    {"TRIM", simple, "ss", trim, true},
    {"TRIMLEFT", simple, "ss", trimLeft, true},
    {"TRIMRIGHT", simple, "ss", trimRight, true},
    {"TRUNC", simple, "Lf", truncF, true},
    {"UPCASE", simple, "cc", upCase, true},
    {"UPPERCASE", simple, "ss", upperCase, true},
    {"!CLASSNAME", objectRoutine, "", className, false},
    {"!FREE", objectRoutine, "", freeObject, false},
};

} // namespace

// Linear, case-sensitive search that returns nullptr for unknown names.
const Builtin* FindBuiltin(const std::string& Name) {
    for (const Builtin& b : builtins)
        if (Name == b.Name)
            return &b;
    return nullptr;
}

} // namespace tessaly::script
