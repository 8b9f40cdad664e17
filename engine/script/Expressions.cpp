/*
 * Turns script source into typed expression trees by recursive descent: ParseExpression allows at
 * most one relation between two simple expressions, parseSimple chains additive operators,
 * parseTerm chains multiplicative ones plus "as", and parseFactor reads literals, unary operators,
 * bracket lists, "@" and names, after which parseSuffixes applies field access, indexing and
 * calls. binary and relation pick a node kind from the operand types and call Fold when the
 * operands are constant, so constant subexpressions become ConstExpr nodes during parsing.
 * Arguments to script procedures, host routines, methods, property getters and procedure values
 * all go through call, which checks them against a Signature and converts value arguments with
 * Coerce. The bareCalls map links parsing and conversion: a parameterless procedure named without
 * parentheses is parsed as a call, and Coerce later turns it into a procedure value if the target
 * is a procedure type.
 */
#include "engine/script/Parser.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace tessaly::script {

namespace {

// True for expressions that name storage directly: a local, global, by-reference or borrowed
// variable, or a field or element marked Addressable. Only these may be passed to a by-reference
// parameter, and fields and elements take their addressability from their base through this same
// check.
bool refable(Expr* E) {
    if (dynamic_cast<LocalVar*>(E) || dynamic_cast<GlobalVar*>(E) ||
        dynamic_cast<RefParamVar*>(E) || dynamic_cast<BorrowedVar*>(E))
        return true;
    auto* part = dynamic_cast<PartExpr*>(E);
    return part && part->Addressable;
}

bool isInt(const Type* T) {
    return T->Kind == TypeKind::Integer;
}
bool isFloat(const Type* T) {
    return T->Kind == TypeKind::Float;
}
bool isText(const Type* T) {
    return T->Kind == TypeKind::String || T->Kind == TypeKind::Char;
}
// An integer type is wide when its range does not fit in 32 bits, for example a High of
// 4000000000; arithmetic with a wide operand is done in Int64, otherwise in LongInt.
bool isWide(const Type* T) {
    return isInt(T) && (T->High > INT32_MAX || T->Low < INT32_MIN);
}

// Callers pass only the six comparison tokens; GreaterEqual, like any other token, maps to Ge
// through the default branch.
CompareOp compareOp(TokenKind K) {
    switch (K) {
    case TokenKind::Equal:
        return CompareOp::Eq;
    case TokenKind::NotEqual:
        return CompareOp::Ne;
    case TokenKind::Less:
        return CompareOp::Lt;
    case TokenKind::LessEqual:
        return CompareOp::Le;
    case TokenKind::Greater:
        return CompareOp::Gt;
    default:
        return CompareOp::Ge;
    }
}

} // namespace

// Evaluates E at parse time with a fresh Context and stores the result in a new ConstExpr of the
// same type and position. The accessor is chosen by kind: Float and String read their own fields,
// a Set fills the whole value through Get, and every other kind, such as Boolean, Char, enums, Nil
// and procedure values, is read as an integer. A RuntimeError thrown during evaluation is reported
// through Fail at E's position.
Expr* Parser::Fold(Expr* E) {
    auto* k = Make<ConstExpr>(E->T);
    k->Pos = E->Pos;
    Context c;
    try {
        switch (E->T->Kind) {
        case TypeKind::Float:
            k->V.F = E->Float(c);
            break;
        case TypeKind::String:
            k->V.S = E->Str(c);
            break;
        case TypeKind::Set:
            E->Get(c, k->V);
            break;
        default:
            k->V.I = E->Int(c);
            break;
        }
    } catch (const RuntimeError& e) {
        Fail(E->Pos, e.Message);
    }
    return k;
}

// A non-list operand must already have a set type and is returned as is. A bracket list becomes a
// SetConstructor over the same items, each bound required to be ordinal; when every bound is
// constant the set is folded, so [1, 3..5] becomes a constant while [x] stays a runtime
// constructor.
Expr* Parser::asSet(Expr* E, std::int32_t Pos) {
    auto* list = dynamic_cast<ListExpr*>(E);
    if (!list) {
        if (E->T->Kind != TypeKind::Set)
            Fail(Pos, "Type mismatch");
        return E;
    }
    bool constant = true;
    for (auto& [first, last] : list->Items) {
        if (!first->T->IsOrdinal() || (last && !last->T->IsOrdinal()))
            Fail(Pos, "Type mismatch");
        constant = constant && first->IsConstant() && (!last || last->IsConstant());
    }
    Expr* set = Make<SetConstructor>(list->T, list->Items);
    set->Pos = Pos;
    return constant ? Fold(set) : set;
}

// Conversions are tried in order, so the first matching rule wins. Type names and void results are
// never values, and a bracket list is accepted only for a set target. Integer to Float and Char to
// String insert a conversion node, folded when the operand is constant. A constant String of
// exactly one character, such as a folded concatenation, becomes a Char constant; strings of other
// lengths fall through to IsAssignable.
Expr* Parser::Coerce(Expr* E, const Type* To, std::int32_t Pos) {
    if (IsTypeRef(E))
        Fail(Pos, "Type mismatch");
    if (dynamic_cast<ListExpr*>(E)) {
        if (To->Kind != TypeKind::Set)
            Fail(Pos, "Type mismatch");
        E = asSet(E, Pos);
    }
    const Type* from = E->T;
    if (from->Kind == TypeKind::Void)
        Fail(Pos, "Type mismatch");
    if (To->Kind == TypeKind::Float && isInt(from)) {
        Expr* f = Make<UnaryExpr>(To, E, UnaryExpr::Op::IntToFloat);
        return E->IsConstant() ? Fold(f) : f;
    }
    if (To->Kind == TypeKind::String && from->Kind == TypeKind::Char) {
        Expr* s = Make<UnaryExpr>(To, E, UnaryExpr::Op::CharToStr);
        return E->IsConstant() ? Fold(s) : s;
    }
    if (To->Kind == TypeKind::Char && from->Kind == TypeKind::String && E->IsConstant()) {
        Context c;
        std::string s = E->Str(c);
        if (s.size() == 1)
            return ConstInt(static_cast<unsigned char>(s[0]), To);
    }
    // A procedure target accepts a bare parameterless procedure found in bareCalls, as its value,
    // when the signatures match, or nil, or a procedure-typed value with the same signature;
    // anything else fails without reaching IsAssignable.
    if (To->Kind == TypeKind::Procedure) {
        auto it = bareCalls.find(E);
        if (it != bareCalls.end()) {
            if (!sameSignature(it->second->Sig, To->Sig))
                Fail(Pos, "Type mismatch");
            return procedureValue(it->second);
        }
        if (from->Kind == TypeKind::Nil ||
            (from->Kind == TypeKind::Procedure && sameSignature(from->Sig, To->Sig)))
            return E;
        Fail(Pos, "Type mismatch");
    }
    if (!IsAssignable(To, from))
        Fail(Pos, "Type mismatch");
    return E;
}

// Without an opening parenthesis no arguments are read, the same result as for "()", so "F" and
// "F()" both yield zero arguments. Each argument's Pos is reset to the token where it starts, so
// later mismatch errors point at that argument rather than inside it.
std::vector<Expr*> Parser::parseArgs() {
    std::vector<Expr*> args;
    if (!accept(TokenKind::LeftParen))
        return args;
    if (accept(TokenKind::RightParen))
        return args;
    for (;;) {
        std::int32_t at = tok.Start;
        Expr* e = ParseExpression();
        e->Pos = at;
        args.push_back(e);
        if (!accept(TokenKind::Comma))
            break;
    }
    expect(TokenKind::RightParen);
    return args;
}

// Checks Args against Sig, then hands the checked list to Build, which creates the node; the
// node's Pos becomes the call position. The count must match exactly. A by-reference argument must
// be an assignable, addressable variable, not a type name, of the very same type, except that an
// enum parameter also takes an assignable enum argument; each is passed to noteWrite before its
// type is checked. Value arguments are replaced by their coerced form, so Build sees converted
// expressions.
Expr* Parser::call(const Signature& Sig, std::vector<Expr*> Args, std::int32_t Pos,
                   const std::function<Expr*(std::vector<Expr*>)>& Build) {
    if (Args.size() != Sig.Params.size())
        Fail(Pos, "Invalid number of parameters");
    for (std::size_t i = 0; i < Args.size(); ++i) {
        const Param& p = Sig.Params[i];
        std::int32_t at = Args[i]->Pos;
        if (p.ByRef()) {
            if (IsTypeRef(Args[i]) || !Args[i]->Assignable || !refable(Args[i]))
                Fail(at, "Variable expected");
            noteWrite(Args[i]);
            if (!IsSameType(p.T, Args[i]->T) &&
                !(p.T->Kind == TypeKind::Enum && IsAssignable(p.T, Args[i]->T)))
                Fail(at, "Type mismatch");
        } else {
            Args[i] = Coerce(Args[i], p.T, at);
        }
    }
    Expr* e = Build(std::move(Args));
    e->Pos = Pos;
    return e;
}

// Two signatures match when they have the same parameter count, both or neither return a result,
// the results are the same type, and each parameter position agrees in by-reference mode and in
// type.
bool Parser::sameSignature(const Signature& A, const Signature& B) const {
    if (A.Params.size() != B.Params.size() || (A.Result == nullptr) != (B.Result == nullptr) ||
        (A.Result && !IsSameType(A.Result, B.Result)))
        return false;
    for (std::size_t i = 0; i < A.Params.size(); ++i)
        if (A.Params[i].ByRef() != B.Params[i].ByRef() || !IsSameType(A.Params[i].T, B.Params[i].T))
            return false;
    return true;
}

// The value is the procedure's index in prog.Procedures plus one, so 0, which nil is parsed to,
// never names a procedure; the third procedure gives 3. P must be present in prog.Procedures for
// the search to stop. Each call adds a new Procedure type to the table with P's signature.
Expr* Parser::procedureValue(const Procedure* P) {
    std::int64_t number = 0;
    while (prog.Procedures[static_cast<std::size_t>(number)].get() != P)
        ++number;
    Type* t = prog.Types.Add(TypeKind::Procedure);
    t->Sig = P->Sig;
    return ConstInt(number + 1, t);
}

Expr* Parser::callProcedure(Procedure* P, std::int32_t Pos, bool Bare) {
    // A bare name of a procedure with parameters is the procedure as a value.
    if (Bare && !P->Sig.Params.empty())
        return procedureValue(P);
    // Reached for calls written with "(" and for bare parameterless procedures, which are parsed
    // as a call with no arguments.
    std::vector<Expr*> args = parseArgs();
    const Type* result = P->Sig.Result ? P->Sig.Result : prog.Types.Void;
    Expr* e = call(P->Sig, std::move(args), Pos, [&](std::vector<Expr*> A) -> Expr* {
        // A string variable is lent to the callee instead of copied unless a
        // by-reference parameter could reach it (or a string inside a record
        // or array) and change it under the callee's borrowed parameter; by-
        // reference numbers, Booleans and characters cannot.
        bool byRef = false;
        for (const Param& p : P->Sig.Params)
            byRef = byRef || (p.ByRef() && !p.T->IsOrdinal() && p.T->Kind != TypeKind::Float);
        // One flag per argument: locals, borrowed parameters and constant strings may be shared,
        // while globals, by-reference parameters and computed expressions are always passed as
        // copies; a single risky by-reference parameter turns sharing off for every argument.
        std::vector<bool> share;
        for (Expr* a : A)
            share.push_back(!byRef &&
                            (dynamic_cast<LocalVar*>(a) || dynamic_cast<BorrowedVar*>(a) ||
                             (a->IsConstant() && a->T->Kind == TypeKind::String)));
        auto* c = Make<ScriptCall>(result, P, std::move(A));
        c->CanShare = std::move(share);
        return c;
    });
    // Only the bare parameterless form gets here, since the bare form with parameters returned
    // earlier; recording it lets Coerce reinterpret this call as a procedure value.
    if (Bare)
        bareCalls[e] = P;
    return e;
}

// --- Operators ---

Expr* Parser::ParseExpression() {
    // Relations do not chain: after one relational operator and its right operand the expression
    // ends, so in "a = b = c" the second "=" is left for the caller. "in" and "is" share this
    // level with the comparisons.
    DepthGuard guard(*this, tok.Start);
    Expr* left = parseSimple();
    switch (tok.Kind) {
    case TokenKind::Equal:
    case TokenKind::NotEqual:
    case TokenKind::Less:
    case TokenKind::LessEqual:
    case TokenKind::Greater:
    case TokenKind::GreaterEqual:
    case TokenKind::In:
    case TokenKind::Is: {
        TokenKind op = tok.Kind;
        std::int32_t pos = tok.Start;
        next();
        Expr* right = parseSimple();
        return relation(op, left, right, pos);
    }
    default:
        return left;
    }
}

// Additive operators bind left to right, so a - b - c is built as (a - b) - c, each step folded by
// binary when both sides are constant.
Expr* Parser::parseSimple() {
    Expr* left = parseTerm();
    for (;;) {
        TokenKind op = tok.Kind;
        if (op != TokenKind::Plus && op != TokenKind::Minus && op != TokenKind::Or &&
            op != TokenKind::Xor)
            return left;
        std::int32_t pos = tok.Start;
        next();
        left = binary(op, left, parseTerm(), pos);
    }
}

// Multiplicative operators bind the same way and more tightly than additive ones; "as" shares
// their level, so "x as T * y" casts before multiplying. The right side of "as" must be a class
// type name and the left a class instance, and the result has the target class's type.
Expr* Parser::parseTerm() {
    Expr* left = parseFactor();
    for (;;) {
        TokenKind op = tok.Kind;
        std::int32_t pos = tok.Start;
        switch (op) {
        case TokenKind::Star:
        case TokenKind::Slash:
        case TokenKind::Div:
        case TokenKind::Mod:
        case TokenKind::And:
        case TokenKind::Shl:
        case TokenKind::Shr:
            next();
            left = binary(op, left, parseFactor(), pos);
            break;
        case TokenKind::As: {
            next();
            Expr* right = parseFactor();
            if (left->T->Kind != TypeKind::Class || !IsTypeRef(right) ||
                right->T->Kind != TypeKind::Class)
                Fail(pos, "Type mismatch");
            left = Make<IsAsExpr>(right->T, left, right->T->Class, false);
            left->Pos = pos;
            break;
        }
        default:
            return left;
        }
    }
}

// Picks a node by operator and operand types and fails with a type mismatch when none applies.
// Integer results use Int64 if either operand is wide and LongInt otherwise, so two narrow
// integers give LongInt while anything combined with an Int64 gives Int64. A set or bracket list
// on either side makes +, - and * set operations.
Expr* Parser::binary(TokenKind Op, Expr* L, Expr* R, std::int32_t Pos) {
    if (IsTypeRef(L) || IsTypeRef(R))
        Fail(Pos, "Type mismatch");
    const TypeTable& t = prog.Types;
    const Type* lt = L->T;
    const Type* rt = R->T;
    bool constant = L->IsConstant() && R->IsConstant();
    Expr* e = nullptr;
    bool sets = lt->Kind == TypeKind::Set || rt->Kind == TypeKind::Set ||
                dynamic_cast<ListExpr*>(L) || dynamic_cast<ListExpr*>(R);
    const Type* intType = isWide(lt) || isWide(rt) ? t.Int64 : t.LongInt;
    auto intOp = [&](auto OpTag) -> Expr* {
        using O = decltype(OpTag);
        return MakeIntBinary<O>(*this, intType, L, R);
    };
    switch (Op) {
    case TokenKind::Plus:
    case TokenKind::Minus:
    case TokenKind::Star:
        if (sets) {
            L = asSet(L, Pos);
            R = asSet(R, Pos);
            // asSet may fold a constant list into a ConstExpr, so constness is recomputed from the
            // converted operands.
            constant = L->IsConstant() && R->IsConstant();
            auto op = Op == TokenKind::Plus    ? SetBinary::Op::Union
                      : Op == TokenKind::Minus ? SetBinary::Op::Difference
                                               : SetBinary::Op::Intersection;
            // An empty list has no element type, so the result takes the other side's set type; []
            // + s gets the type of s.
            e = Make<SetBinary>(L->T->Element ? L->T : R->T, L, R, op);
        } else if (Op == TokenKind::Plus && isText(lt) && isText(rt)) {
            // Nested concatenations are flattened: a + b + c becomes one StrConcat with three
            // parts rather than one inside another, and each part that is not a concatenation is
            // coerced to String, turning a Char into a one-character string.
            std::vector<Expr*> parts;
            for (Expr* side : {L, R}) {
                auto* concat = dynamic_cast<StrConcat*>(side);
                if (concat)
                    parts.insert(parts.end(), concat->Parts.begin(), concat->Parts.end());
                else
                    parts.push_back(Coerce(side, t.String, Pos));
            }
            e = Make<StrConcat>(t.String, std::move(parts));
        } else if (isInt(lt) && isInt(rt)) {
            e = Op == TokenKind::Plus    ? intOp(AddOp{})
                : Op == TokenKind::Minus ? intOp(SubOp{})
                                         : intOp(MulOp{});
        } else if (lt->IsNumeric() && rt->IsNumeric()) {
            auto op = Op == TokenKind::Plus    ? FloatBinary::Op::Add
                      : Op == TokenKind::Minus ? FloatBinary::Op::Sub
                                               : FloatBinary::Op::Mul;
            e = Make<FloatBinary>(t.Extended, Coerce(L, t.Extended, Pos),
                                  Coerce(R, t.Extended, Pos), op);
        }
        break;
    // "/" always produces Extended, even for two integers: 7 / 2 gives 3.5.
    case TokenKind::Slash:
        if (lt->IsNumeric() && rt->IsNumeric())
            e = Make<FloatBinary>(t.Extended, Coerce(L, t.Extended, Pos),
                                  Coerce(R, t.Extended, Pos), FloatBinary::Op::Div);
        break;
    // div and mod accept only integers; a float operand leaves e null and fails below.
    case TokenKind::Div:
    case TokenKind::Mod:
        if (isInt(lt) && isInt(rt))
            e = Op == TokenKind::Div ? intOp(DivOp{}) : intOp(ModOp{});
        break;
    case TokenKind::And:
    case TokenKind::Or:
    case TokenKind::Xor:
        // On two Booleans, xor is an integer xor typed Boolean, while and and or become BoolLogic
        // with a flag telling them apart. On two integers all three are bitwise operations.
        if (lt->Kind == TypeKind::Boolean && rt->Kind == TypeKind::Boolean) {
            if (Op == TokenKind::Xor)
                e = Make<IntBinary<XorOp>>(t.Boolean, L, R);
            else
                e = Make<BoolLogic>(t.Boolean, L, R, Op == TokenKind::And);
        } else if (isInt(lt) && isInt(rt)) {
            e = Op == TokenKind::And  ? intOp(AndOp{})
                : Op == TokenKind::Or ? intOp(OrOp{})
                                      : intOp(XorOp{});
        }
        break;
    case TokenKind::Shl:
    case TokenKind::Shr:
        // The shift's width follows the left operand only: a LongInt shifted by an Int64 count
        // stays LongInt.
        if (isInt(lt) && isInt(rt))
            e = Make<ShiftExpr>(isWide(lt) ? t.Int64 : t.LongInt, L, R, Op == TokenKind::Shl,
                                isWide(lt));
        break;
    default:
        break;
    }
    if (!e)
        Fail(Pos, "Type mismatch");
    e->Pos = Pos;
    return constant ? Fold(e) : e;
}

// Handles one relational operator, and every node built here is Boolean. "is" needs a class
// instance on the left and a class type name on the right; every other operator rejects type names
// on either side.
Expr* Parser::relation(TokenKind Op, Expr* L, Expr* R, std::int32_t Pos) {
    const TypeTable& t = prog.Types;
    Expr* e = nullptr;
    if (Op == TokenKind::Is) {
        if (L->T->Kind != TypeKind::Class || !IsTypeRef(R) || R->T->Kind != TypeKind::Class)
            Fail(Pos, "Type mismatch");
        e = Make<IsAsExpr>(t.Boolean, L, R->T->Class, true);
        e->Pos = Pos;
        return e;
    }
    if (IsTypeRef(L) || IsTypeRef(R))
        Fail(Pos, "Type mismatch");
    bool constant = L->IsConstant() && R->IsConstant();
    // The right operand of "in" becomes a set; folding needs both operands constant before and
    // after that conversion.
    if (Op == TokenKind::In) {
        R = asSet(R, Pos);
        if (!L->T->IsOrdinal())
            Fail(Pos, "Type mismatch");
        e = Make<InExpr>(t.Boolean, L, R);
        e->Pos = Pos;
        return constant && R->IsConstant() ? Fold(e) : e;
    }
    const Type* lt = L->T;
    const Type* rt = R->T;
    CompareOp op = compareOp(Op);
    // Sets support only =, <>, <= and >=; < and > on sets fail as a type mismatch.
    if (dynamic_cast<ListExpr*>(L) || dynamic_cast<ListExpr*>(R) || lt->Kind == TypeKind::Set ||
        rt->Kind == TypeKind::Set) {
        L = asSet(L, Pos);
        R = asSet(R, Pos);
        SetBinary::Op so;
        switch (op) {
        case CompareOp::Eq:
            so = SetBinary::Op::Eq;
            break;
        case CompareOp::Ne:
            so = SetBinary::Op::Ne;
            break;
        case CompareOp::Le:
            so = SetBinary::Op::Le;
            break;
        case CompareOp::Ge:
            so = SetBinary::Op::Ge;
            break;
        default:
            Fail(Pos, "Type mismatch");
        }
        e = Make<SetBinary>(t.Boolean, L, R, so);
    } else if (lt->Kind == TypeKind::Char && rt->Kind == TypeKind::Char) {
        e = nullptr;
    } else if (isText(lt) && isText(rt)) {
        e = Make<StrCompare>(t.Boolean, Coerce(L, t.String, Pos), Coerce(R, t.String, Pos), op);
    } else if ((isFloat(lt) && rt->IsNumeric()) || (isFloat(rt) && lt->IsNumeric())) {
        e = Make<FloatCompare>(t.Boolean, Coerce(L, t.Extended, Pos), Coerce(R, t.Extended, Pos),
                               op);
    } else if ((op == CompareOp::Eq || op == CompareOp::Ne) &&
               (IsAssignable(lt, rt) || IsAssignable(rt, lt)) &&
               (lt->Kind == TypeKind::Class || rt->Kind == TypeKind::Class ||
                lt->Kind == TypeKind::Pointer || rt->Kind == TypeKind::Pointer ||
                lt->Kind == TypeKind::Procedure || rt->Kind == TypeKind::Procedure ||
                lt->Kind == TypeKind::DynArray || rt->Kind == TypeKind::DynArray ||
                (lt->Kind == TypeKind::Nil && rt->Kind == TypeKind::Nil))) {
        e = Make<IdentityCompare>(t.Boolean, L, R, op == CompareOp::Eq);
    }
    // Remaining cases must be ordinals of the same kind, and enums must also share their
    // EnumNames, so values of two different enum types do not compare; an Integer against a
    // Boolean fails here too.
    if (!e) {
        bool ordinals = lt->IsOrdinal() && rt->IsOrdinal() && (lt->Kind == rt->Kind) &&
                        (lt->Kind != TypeKind::Enum || lt->EnumNames == rt->EnumNames);
        if (!ordinals)
            Fail(Pos, "Type mismatch");
        switch (op) {
        case CompareOp::Eq:
            e = MakeIntBinary<EqOp>(*this, t.Boolean, L, R);
            break;
        case CompareOp::Ne:
            e = MakeIntBinary<NeOp>(*this, t.Boolean, L, R);
            break;
        case CompareOp::Lt:
            e = MakeIntBinary<LtOp>(*this, t.Boolean, L, R);
            break;
        case CompareOp::Le:
            e = MakeIntBinary<LeOp>(*this, t.Boolean, L, R);
            break;
        case CompareOp::Gt:
            e = MakeIntBinary<GtOp>(*this, t.Boolean, L, R);
            break;
        default:
            e = MakeIntBinary<GeOp>(*this, t.Boolean, L, R);
            break;
        }
    }
    // Conversions may have replaced L or R, so both are checked again before folding.
    e->Pos = Pos;
    return constant && L->IsConstant() && R->IsConstant() ? Fold(e) : e;
}

// --- Factors ---

Expr* Parser::parseFactor() {
    DepthGuard guard(*this, tok.Start);
    const TypeTable& t = prog.Types;
    std::int32_t pos = tok.Start;
    switch (tok.Kind) {
    case TokenKind::Integer: {
        // Integer literal: decimal, or hexadecimal after '$' with letters in either case. The
        // check before each step guarantees v * base + digit fits in 64 bits. Hex may use all 64
        // bits and is cast to signed, so values above INT64_MAX become negative, while decimal
        // stops at INT64_MAX. The type is LongInt within the 32-bit range and Int64 beyond, so
        // 3000000000 is Int64.
        std::string_view text = TokenText(src, tok);
        std::uint64_t v = 0;
        bool hex = text[0] == '$';
        for (char c : text.substr(hex ? 1 : 0)) {
            unsigned digit = c >= '0' && c <= '9' ? static_cast<unsigned>(c - '0')
                                                  : static_cast<unsigned>((c | 0x20) - 'a' + 10);
            std::uint64_t base = hex ? 16 : 10;
            if (v > (UINT64_MAX - digit) / base)
                Fail(pos, "Number out of range");
            v = v * base + digit;
        }
        if (!hex && v > static_cast<std::uint64_t>(INT64_MAX))
            Fail(pos, "Number out of range");
        next();
        auto value = static_cast<std::int64_t>(v);
        return ConstInt(value, value > INT32_MAX || value < INT32_MIN ? t.Int64 : t.LongInt);
    }
    case TokenKind::Real: {
        std::string text(TokenText(src, tok));
        // errno is cleared first because strtod does not clear it. Only overflow to infinity is an
        // error; underflow, where strtod also reports ERANGE but returns a finite value, is
        // accepted.
        errno = 0;
        double v = std::strtod(text.c_str(), nullptr);
        if (errno == ERANGE && !std::isfinite(v))
            Fail(pos, "Number out of range");
        next();
        auto* e = Make<ConstExpr>(t.Extended);
        e->V.F = v;
        return e;
    }
    case TokenKind::String: {
        // A one-character literal becomes a Char constant and any other length, including empty, a
        // String constant; suffixes are parsed so a literal can be indexed directly.
        std::string value = tok.Value;
        next();
        Expr* e = value.size() == 1 ? ConstInt(static_cast<unsigned char>(value[0]), t.Char)
                                    : ConstString(std::move(value));
        return parseSuffixes(e);
    }
    case TokenKind::Nil:
        // nil is the integer 0 with the Nil type, the value procedureValue keeps free of real
        // procedures.
        next();
        return ConstInt(0, t.Nil);
    case TokenKind::LeftParen: {
        next();
        Expr* e = ParseExpression();
        expect(TokenKind::RightParen);
        return parseSuffixes(e);
    }
    case TokenKind::Not: {
        // not is logical on Booleans and bitwise on integers, keeping the integer's own type.
        next();
        Expr* a = parseFactor();
        Expr* e;
        if (a->T->Kind == TypeKind::Boolean)
            e = Make<UnaryExpr>(t.Boolean, a, UnaryExpr::Op::NotBool);
        else if (isInt(a->T))
            e = Make<UnaryExpr>(a->T, a, UnaryExpr::Op::NotInt);
        else
            Fail(pos, "Type mismatch");
        e->Pos = pos;
        return a->IsConstant() ? Fold(e) : e;
    }
    case TokenKind::Minus:
    case TokenKind::Plus: {
        // Unary plus only checks that the operand is numeric and returns it unchanged. Negating an
        // integer widens narrow types to LongInt and keeps Int64 for wide ones; a float keeps its
        // type. The operand is a factor, so -a * b means (-a) * b.
        bool negate = tok.Kind == TokenKind::Minus;
        next();
        Expr* a = parseFactor();
        if (!a->T->IsNumeric() || IsTypeRef(a))
            Fail(pos, "Type mismatch");
        if (!negate)
            return a;
        Expr* e = isInt(a->T) ? Make<UnaryExpr>(isWide(a->T) ? t.Int64 : t.LongInt, a,
                                                UnaryExpr::Op::NegInt)
                              : Make<UnaryExpr>(a->T, a, UnaryExpr::Op::NegFloat);
        e->Pos = pos;
        return a->IsConstant() ? Fold(e) : e;
    }
    case TokenKind::LeftBracket: {
        // A bracket list stays a ListExpr until asSet sees it in context. Its fresh Set type takes
        // the element type from the first item, and [] has none; items may be single values or
        // ranges a..b.
        next();
        auto* list = Make<ListExpr>(nullptr);
        list->Pos = pos;
        if (tok.Kind != TokenKind::RightBracket) {
            for (;;) {
                Expr* first = ParseExpression();
                Expr* last = nullptr;
                if (accept(TokenKind::DotDot))
                    last = ParseExpression();
                list->Items.emplace_back(first, last);
                if (!accept(TokenKind::Comma))
                    break;
            }
        }
        expect(TokenKind::RightBracket);
        Type* set = prog.Types.Add(TypeKind::Set);
        set->Element = list->Items.empty() ? nullptr : list->Items.front().first->T;
        list->T = set;
        return list;
    }
    case TokenKind::At: {
        // "@Name" takes any procedure, with or without parameters, as a value and marks it used;
        // no call or arguments are parsed.
        next();
        std::int32_t at = tok.Start;
        std::string name = identifier();
        Symbol* s = find(name);
        if (!s || s->Kind != SymbolKind::Procedure)
            Fail(at, "Procedure expected");
        s->Used = true;
        return procedureValue(s->Proc);
    }
    case TokenKind::Identifier:
        return parseDesignator();
    case TokenKind::EndOfText:
        Fail(pos, "Unexpected end of file");
    default:
        Fail(pos, "Syntax error");
    }
}

Expr* Parser::parseDesignator() {
    // Names are looked up in upper case; the original token is kept so an unknown name is reported
    // as written.
    Token at = tok;
    if (tok.Kind != TokenKind::Identifier)
        Fail(tok.Start, "Identifier expected");
    std::string name = upper(tok);
    next();
    Expr* e = nameExpr(name, at);
    return parseSuffixes(e);
}

Expr* Parser::nameExpr(const std::string& Name, const Token& At) {
    std::int32_t pos = At.Start;
    // With blocks are searched from the innermost outwards, before ordinary symbols, so a record
    // field or class member hides a variable of the same name. A record field reached through a
    // with is always addressable and is assignable only if the with's base is.
    for (auto it = withs.rbegin(); it != withs.rend(); ++it) {
        if (it->T->Kind == TypeKind::Record) {
            int field = it->T->FieldIndex(Name);
            if (field >= 0) {
                auto* e = Make<PartExpr>(it->T->Fields[static_cast<std::size_t>(field)].T, it->Base,
                                         nullptr, field, 0);
                e->Addressable = true;
                e->Assignable = it->Base->Assignable;
                e->Pos = pos;
                return e;
            }
        } else if (it->T->Class->FindProperty(Name) || it->T->Class->FindMethod(Name)) {
            return member(it->Base, Name, pos);
        }
    }
    Symbol* s = find(Name);
    if (s) {
        s->Used = true;
        Expr* e = nullptr;
        switch (s->Kind) {
        case SymbolKind::Const:
            // The same constant node is returned for every use of the name.
            return s->Constant;
        case SymbolKind::TypeName: {
            // A type name without "(" is a type reference, as used by "is", "as" and constructors;
            // with "(" it is a typecast of one expression.
            if (tok.Kind != TokenKind::LeftParen) {
                auto* r = Make<TypeRefExpr>(s->T);
                r->Pos = pos;
                return r;
            }
            next();
            std::int32_t at = tok.Start;
            Expr* a = ParseExpression();
            expect(TokenKind::RightParen);
            const Type* to = s->T;
            if (IsTypeRef(a))
                Fail(at, "Invalid typecast");
            // Ordinal to ordinal uses OrdinalCast, as in Char(65); class to class uses the same
            // node as "as"; numeric to Float, same type, and Char to String reuse Coerce. Only
            // ordinal casts of constants are folded.
            if (to->IsOrdinal() && a->T->IsOrdinal())
                e = Make<OrdinalCast>(to, a);
            else if (to->Kind == TypeKind::Class && a->T->Kind == TypeKind::Class)
                e = Make<IsAsExpr>(to, a, to->Class, false);
            else if (to->Kind == TypeKind::Float && a->T->IsNumeric())
                return Coerce(a, to, at);
            else if (IsSameType(to, a->T) ||
                     (to->Kind == TypeKind::String && a->T->Kind == TypeKind::Char))
                return Coerce(a, to, at);
            else
                Fail(pos, "Invalid typecast");
            e->Pos = pos;
            return a->IsConstant() && to->IsOrdinal() ? Fold(e) : e;
        }
        case SymbolKind::GlobalVar:
            e = Make<GlobalVar>(s->T, s->Slot);
            break;
        case SymbolKind::LocalVar:
            e = Make<LocalVar>(s->T, s->Slot);
            // A string parameter whose slot lies within paramWritten is remembered in stringParams
            // with its slot number.
            if (s->IsParam && s->T->Kind == TypeKind::String &&
                s->Slot < static_cast<std::int32_t>(paramWritten.size()))
                stringParams[e] = static_cast<std::size_t>(s->Slot);
            break;
        case SymbolKind::RefParam:
            e = Make<RefParamVar>(s->T, s->Slot);
            break;
        case SymbolKind::BorrowedParam:
            e = Make<BorrowedVar>(s->T, s->Slot);
            break;
        case SymbolKind::Procedure:
            // Without a following "(" the procedure name counts as bare.
            return callProcedure(s->Proc, pos, tok.Kind != TokenKind::LeftParen);
        case SymbolKind::HostRoutine: {
            // Host routines are found by callback number and called with arguments checked against
            // that slot's signature.
            const CallbackSlot& slot = prog.Callbacks[static_cast<std::size_t>(s->Callback)];
            std::int32_t number = s->Callback;
            const Type* result = slot.Sig.Result ? slot.Sig.Result : prog.Types.Void;
            return call(slot.Sig, parseArgs(), pos, [&](std::vector<Expr*> A) -> Expr* {
                return Make<HostCallExpr>(result, number, nullptr, std::move(A), &slot.Sig);
            });
        }
        }
        // Variables are assignable unless their symbol is read-only.
        e->Assignable = !s->ReadOnly;
        e->Pos = pos;
        return e;
    }
    bool found = false;
    // Built-in routines are tried only after with blocks and symbols, so a declared name hides a
    // built-in of the same name.
    Expr* e = builtin(Name, pos, found);
    if (found)
        return e;
    Fail(pos, "Unknown identifier '" + spelling(At) + "'");
}

Expr* Parser::member(Expr* Object, const std::string& Name, std::int32_t Pos) {
    // FREE and CLASSNAME are handled for every class ahead of its own properties and methods,
    // through built-ins whose names carry a '!' prefix.
    const ClassInfo* cls = Object->T->Class;
    if (Name == "FREE" || Name == "CLASSNAME")
        return memberBuiltin("!" + Name, Object, Pos);
    if (const PropertyInfo* p = cls->FindProperty(Name)) {
        std::vector<Expr*> indexes;
        // An indexed property needs its indexes in brackets, comma-separated; call matches them
        // against the getter's parameters, so a property without indexes needs a getter with none.
        if (!p->Indexes.empty()) {
            expect(TokenKind::LeftBracket);
            for (;;) {
                std::int32_t at = tok.Start;
                Expr* e = ParseExpression();
                e->Pos = at;
                indexes.push_back(e);
                if (!accept(TokenKind::Comma))
                    break;
            }
            expect(TokenKind::RightBracket);
        }
        const CallbackSlot& getter = prog.Callbacks[static_cast<std::size_t>(p->GetSlot)];
        Expr* e = call(getter.Sig, std::move(indexes), Pos, [&](std::vector<Expr*> A) -> Expr* {
            auto* g = Make<PropertyGet>(p->T, p->GetSlot, Object, std::move(A), &getter.Sig);
            g->Prop = p;
            return g;
        });
        return e;
    }
    if (const MethodInfo* m = cls->FindMethod(Name)) {
        // Constructors cannot be called on an instance; they are reached only through a class type
        // name in parseSuffixes.
        if (m->IsConstructor)
            Fail(Pos, "Constructors are called on the class, as in TStringList.Create");
        const CallbackSlot& slot = prog.Callbacks[static_cast<std::size_t>(m->Slot)];
        const Type* result = m->Sig.Result ? m->Sig.Result : prog.Types.Void;
        return call(slot.Sig, parseArgs(), Pos, [&](std::vector<Expr*> A) -> Expr* {
            return Make<HostCallExpr>(result, m->Slot, Object, std::move(A), &slot.Sig);
        });
    }
    Fail(Pos, "Unknown identifier '" + Name + "'");
}

Expr* Parser::parseSuffixes(Expr* E) {
    for (;;) {
        // Suffixes repeat until none applies, so a.b[1].c(2) is handled one step at a time from
        // left to right.
        std::int32_t at = tok.Start;
        if (tok.Kind == TokenKind::Dot) {
            next();
            std::int32_t namePos = tok.Start;
            std::string name = identifier();
            if (IsTypeRef(E) && E->T->Kind == TypeKind::Class) {
                // Only a class's own constructor makes its objects: an inherited
                // one would make an object of the parent that the class's
                // members (host callbacks) could not handle.
                const MethodInfo* m = nullptr;
                // Only the class's own Methods list is searched; FindMethod is consulted just to
                // choose the error message. If several own constructors share the name, the last
                // one wins.
                for (const MethodInfo& own : E->T->Class->Methods)
                    if (own.Name == name && own.IsConstructor)
                        m = &own;
                if (!m)
                    Fail(namePos, E->T->Class->FindMethod(name)
                                      ? "Class '" + E->T->Class->Name + "' has no constructor"
                                      : "Unknown identifier '" + name + "'");
                const CallbackSlot& slot = prog.Callbacks[static_cast<std::size_t>(m->Slot)];
                const ClassInfo* created = E->T->Class;
                // The constructor call has no object, takes its type from the created class and
                // records that class in CreatesClass.
                E = call(slot.Sig, parseArgs(), namePos, [&](std::vector<Expr*> A) -> Expr* {
                    auto* c = Make<HostCallExpr>(created->AsType, m->Slot, nullptr, std::move(A),
                                                 &slot.Sig);
                    c->CreatesClass = created;
                    return c;
                });
            } else if (E->T->Kind == TypeKind::Record && !IsTypeRef(E)) {
                int field = E->T->FieldIndex(name);
                if (field < 0)
                    Fail(namePos, "Unknown identifier '" + name + "'");
                auto* part = Make<PartExpr>(E->T->Fields[static_cast<std::size_t>(field)].T, E,
                                            nullptr, field, 0);
                // A field is addressable only if its base is, so a field of a variable can be
                // passed by reference but a field of a call result cannot.
                part->Addressable = refable(E);
                part->Assignable = part->Addressable && E->Assignable;
                part->Pos = namePos;
                E = part;
            } else if (E->T->Kind == TypeKind::Class && !IsTypeRef(E)) {
                E = member(E, name, namePos);
            } else {
                Fail(namePos, "Record, object or class expected");
            }
        } else if (tok.Kind == TokenKind::LeftBracket && !IsTypeRef(E)) {
            next();
            // A comma-separated index list applies each index to the previous result, so a[i, j]
            // is the same as a[i][j].
            for (;;) {
                std::int32_t indexPos = tok.Start;
                Expr* index = ParseExpression();
                const Type* t = E->T;
                if (t->Kind == TypeKind::String) {
                    // Indexing a string yields a Char, with the index converted to Int64.
                    E = Make<StrCharExpr>(prog.Types.Char, E,
                                          Coerce(index, prog.Types.Int64, indexPos));
                } else if (t->Kind == TypeKind::Array || t->Kind == TypeKind::DynArray) {
                    if (!index->T->IsOrdinal())
                        Fail(indexPos, "Type mismatch");
                    // Static arrays pass their Low bound as the base, so an array indexed 5..9 has
                    // base 5; dynamic arrays pass 0.
                    auto* part = Make<PartExpr>(t->Element, E, index, -1,
                                                t->Kind == TypeKind::Array ? t->Low : 0);
                    part->Addressable = refable(E);
                    part->Assignable = part->Addressable && E->Assignable;
                    E = part;
                } else if (t->Kind == TypeKind::Class && t->Class->DefaultProperty()) {
                    const PropertyInfo* p = t->Class->DefaultProperty();
                    const CallbackSlot& getter =
                        prog.Callbacks[static_cast<std::size_t>(p->GetSlot)];
                    index->Pos = indexPos;
                    Expr* object = E;
                    E = call(getter.Sig, {index}, indexPos, [&](std::vector<Expr*> A) -> Expr* {
                        auto* g =
                            Make<PropertyGet>(p->T, p->GetSlot, object, std::move(A), &getter.Sig);
                        g->Prop = p;
                        return g;
                    });
                } else {
                    Fail(at, "Array type required");
                }
                E->Pos = indexPos;
                if (!accept(TokenKind::Comma))
                    break;
            }
            expect(TokenKind::RightBracket);
        } else if (tok.Kind == TokenKind::LeftParen && E->T->Kind == TypeKind::Procedure &&
                   !IsTypeRef(E)) {
            // An expression of procedure type followed by "(" is called through its value, with
            // arguments checked against the type's signature.
            Expr* target = E;
            const Type* result = E->T->Sig.Result ? E->T->Sig.Result : prog.Types.Void;
            E = call(E->T->Sig, parseArgs(), at, [&](std::vector<Expr*> A) -> Expr* {
                return Make<ProcValueCall>(result, target, std::move(A));
            });
        } else if (tok.Kind == TokenKind::Caret) {
            Fail(at, "Pointers are not supported in scripts");
        } else {
            return E;
        }
    }
}

// Found reports whether Name is a built-in; when it is not, no tokens are read and null is
// returned. Arguments are read only when "(" follows, and no signature check happens here; the
// handler gets them as parsed.
Expr* Parser::builtin(const std::string& Name, std::int32_t Pos, bool& Found) {
    const Builtin* b = FindBuiltin(Name);
    Found = b != nullptr;
    if (!b)
        return nullptr;
    std::vector<Expr*> args = parseArgs();
    Expr* e = b->Handler(*this, *b, args, Pos);
    e->Pos = Pos;
    return e;
}

// The object is the handler's only argument and no tokens are read here; Name must be a built-in
// that FindBuiltin finds.
Expr* Parser::memberBuiltin(const std::string& Name, Expr* Object, std::int32_t Pos) {
    const Builtin* b = FindBuiltin(Name);
    std::vector<Expr*> args{Object};
    Expr* e = b->Handler(*this, *b, args, Pos);
    e->Pos = Pos;
    return e;
}

} // namespace tessaly::script
