/*
 * Parses script statements by recursive descent, turning each one into a tree node made with
 * MakeStmt. parseStatement switches on the current token and hands off to one parse function per
 * statement kind, and those functions call parseStatement again for nested bodies. Several pieces
 * of Parser state are shared across these calls: tok is the current token, loopDepth counts
 * enclosing loops, inExcept marks an except handler, withs is the stack of active with scopes,
 * locals is the current scope map and current is the procedure being parsed. Once a body is
 * parsed, findEarlyExit matches a fixed leading pattern in it and stores that pattern in P.Exit.
 */
#include "engine/script/Parser.h"

namespace tessaly::script {

// Statements: each parse function reads one statement and builds its node.

BlockStmt* Parser::parseCompound() {
    // Parses begin ... end with statements separated by semicolons. A semicolon straight before
    // end is allowed because the loop checks for End again before parsing another statement, so
    // "begin a; end" yields one statement.
    auto* block = MakeStmt<BlockStmt>();
    block->Pos = tok.Start;
    expect(TokenKind::Begin);
    for (;;) {
        if (tok.Kind == TokenKind::End)
            break;
        block->Body.push_back(parseStatement());
        if (!accept(TokenKind::Semicolon))
            break;
    }
    // The loop also stops when a statement has no semicolon after it. If the token then is not
    // End, the error says either that the file ended early or that a semicolon is missing.
    if (tok.Kind != TokenKind::End)
        Fail(tok.Start, tok.Kind == TokenKind::EndOfText ? "Unexpected end of file"
                                                         : "Semicolon (';') expected");
    next();
    return block;
}

// Works like parseCompound but has no begin and accepts either End1 or End2 as the terminator. It
// leaves that terminator unconsumed, so each caller must expect() it.
Stmt* Parser::parseStatementList(TokenKind End1, TokenKind End2) {
    auto* block = MakeStmt<BlockStmt>();
    block->Pos = tok.Start;
    for (;;) {
        if (tok.Kind == End1 || tok.Kind == End2)
            break;
        block->Body.push_back(parseStatement());
        if (!accept(TokenKind::Semicolon))
            break;
    }
    if (tok.Kind != End1 && tok.Kind != End2)
        Fail(tok.Start, tok.Kind == TokenKind::EndOfText ? "Unexpected end of file"
                                                         : "Semicolon (';') expected");
    return block;
}

Stmt* Parser::parseStatement() {
    // The guard object lives for the whole parse of this statement, including every statement
    // parsed recursively inside it.
    DepthGuard guard(*this, tok.Start);
    std::int32_t pos = tok.Start;
    Stmt* s = nullptr;
    switch (tok.Kind) {
    case TokenKind::Begin:
        s = parseCompound();
        break;
    case TokenKind::If:
        s = parseIf();
        break;
    case TokenKind::Case:
        s = parseCase();
        break;
    case TokenKind::For:
        s = parseFor();
        break;
    case TokenKind::While:
        s = parseWhile();
        break;
    case TokenKind::Repeat:
        s = parseRepeat();
        break;
    case TokenKind::Try:
        s = parseTry();
        break;
    case TokenKind::Raise:
        s = parseRaise();
        break;
    case TokenKind::With:
        s = parseWith();
        break;
    case TokenKind::Goto:
        Fail(pos, "Labels are not supported");
    case TokenKind::Identifier: {
        // BREAK, CONTINUE and EXIT are treated as keywords only when find() gives no symbol for
        // the name. A declaration with one of these names is therefore parsed as an ordinary
        // assignment or call.
        std::string name = upper(tok);
        bool shadowed = find(name) != nullptr;
        if (!shadowed && (name == "BREAK" || name == "CONTINUE")) {
            // loopDepth is raised only around for, while and repeat bodies, so at zero there is no
            // loop to jump out of.
            if (loopDepth == 0)
                Fail(pos, "'" + name + "' outside of a loop");
            next();
            s = MakeStmt<JumpStmt>(name == "BREAK" ? Flow::Break : Flow::Continue);
            break;
        }
        if (!shadowed && name == "EXIT") {
            next();
            // Exit(value) is lowered to a block that assigns to the result slot and then exits.
            // For example, "Exit(5)" becomes "Result := 5; Exit". It is rejected outside a
            // function that has a result slot.
            if (accept(TokenKind::LeftParen)) {
                if (!current || current->ResultSlot < 0)
                    Fail(pos, "Invalid number of parameters");
                std::int32_t at = tok.Start;
                Expr* value = Coerce(ParseExpression(), current->Sig.Result, at);
                expect(TokenKind::RightParen);
                auto* block = MakeStmt<BlockStmt>();
                auto* result = Make<LocalVar>(current->Sig.Result, current->ResultSlot);
                block->Body.push_back(makeAssign(result, value, at));
                block->Body.push_back(MakeStmt<JumpStmt>(Flow::Exit));
                s = block;
            } else {
                s = MakeStmt<JumpStmt>(Flow::Exit);
            }
            break;
        }
        s = parseAssignOrCall();
        break;
    }
    // These tokens end a statement without starting one, so they produce an empty statement and
    // are left unconsumed. For example, "if C then else X" gets an empty then-branch.
    case TokenKind::Semicolon:
    case TokenKind::End:
    case TokenKind::Until:
    case TokenKind::Else:
    case TokenKind::Except:
    case TokenKind::Finally:
        s = MakeStmt<EmptyStmt>();
        break;
    case TokenKind::EndOfText:
        Fail(pos, "Unexpected end of file");
    // Any other token, such as a literal or a parenthesis, goes to assignment/call parsing, which
    // reports the error when it is neither.
    default:
        s = parseAssignOrCall();
        break;
    }
    // The node gets the position of the statement's first token, which also overwrites the Pos set
    // inside parseCompound.
    s->Pos = pos;
    return s;
}

Stmt* Parser::parseAssignOrCall() {
    // Assigning to the function's own name is recognised only when no with scope is active. A
    // lexer copy peeks one token ahead for ':=' without consuming anything. Without ':=', the name
    // is parsed as a designator instead.
    std::int32_t pos = tok.Start;
    // Assignment to the function's own name sets its result.
    if (tok.Kind == TokenKind::Identifier && current && current->ResultSlot >= 0 &&
        upper(tok) == current->Name && withs.empty()) {
        Lexer look = lexer;
        if (look.Next().Kind == TokenKind::Assign) {
            // The two next() calls skip the name and the ':=' before the value is parsed.
            next();
            next();
            std::int32_t at = tok.Start;
            Expr* value = ParseExpression();
            return makeAssign(Make<LocalVar>(current->Sig.Result, current->ResultSlot), value, at);
        }
    }
    Expr* target = parseDesignator();
    if (accept(TokenKind::Assign)) {
        std::int32_t at = tok.Start;
        Expr* value = ParseExpression();
        // A property write becomes a call to its setter callback. The arguments are the property's
        // own index arguments followed by the value coerced to the property type. A negative
        // SetSlot marks a property with no setter.
        if (auto* prop = dynamic_cast<PropertyGet*>(target)) {
            if (prop->Prop->SetSlot < 0)
                Fail(pos, "Property '" + prop->Prop->Name + "' is read-only");
            const CallbackSlot& setter =
                prog.Callbacks[static_cast<std::size_t>(prop->Prop->SetSlot)];
            std::vector<Expr*> args = prop->Args;
            args.push_back(Coerce(value, prop->Prop->T, at));
            return MakeStmt<CallStmt>(Make<HostCallExpr>(prog.Types.Void, prop->Prop->SetSlot,
                                                         prop->Self, std::move(args), &setter.Sig));
        }
        // Writing S[I] := C requires S itself to be a variable, and the value is coerced to Char.
        if (auto* ch = dynamic_cast<StrCharExpr*>(target)) {
            RequireVariable(ch->S, pos);
            return MakeStmt<AssignStrChar>(ch->S, ch->Index, Coerce(value, prog.Types.Char, at));
        }
        RequireVariable(target, pos);
        return makeAssign(target, value, at);
    }
    // A bare expression counts as a statement only if it is one of these four call node kinds and
    // not a property read. When the token after it is '=', the error message mentions that token.
    bool isCall = dynamic_cast<ScriptCall*>(target) || dynamic_cast<HostCallExpr*>(target) ||
                  dynamic_cast<NativeCall*>(target) || dynamic_cast<ProcValueCall*>(target);
    if (!isCall || dynamic_cast<PropertyGet*>(target))
        Fail(tok.Start, tok.Kind == TokenKind::Equal ? "Assignment expected ('=' found)"
                                                     : "Assignment expected");
    return MakeStmt<CallStmt>(target);
}

Stmt* Parser::makeAssign(Expr* Target, Expr* Source, std::int32_t Pos) {
    // The source is coerced to the target type first, so every node built below receives a source
    // that already has the right type.
    Source = Coerce(Source, Target->T, Pos);
    if (Target->T->Kind == TypeKind::String) {
        // S := S + X appends in place.
        auto* concat = dynamic_cast<StrConcat*>(Source);
        auto* var = dynamic_cast<LocalVar*>(Target);
        auto* gvar = dynamic_cast<GlobalVar*>(Target);
        // For a local or global string target, a concatenation whose first part reads the same
        // kind and slot becomes an in-place append of the remaining parts. For example, "S := S +
        // 'a' + T" becomes Append(S, ['a', T]).
        if (concat && (var || gvar)) {
            auto* first = concat->Parts.front();
            auto* fl = dynamic_cast<LocalVar*>(first);
            auto* fg = dynamic_cast<GlobalVar*>(first);
            if ((var && fl && fl->Slot == var->Slot) || (gvar && fg && fg->Slot == gvar->Slot)) {
                std::vector<Expr*> rest(concat->Parts.begin() + 1, concat->Parts.end());
                return MakeStmt<AppendStmt>(Target, std::move(rest));
            }
        }
    }
    // Locals get specialised assignment nodes: the exact LongInt type pointer (not other integer
    // types) gets one kind, and Boolean, Char and Enum get another. findEarlyExit looks for these
    // node kinds.
    if (auto* var = dynamic_cast<LocalVar*>(Target)) {
        const TypeKind kind = Target->T->Kind;
        if (Target->T == prog.Types.LongInt)
            return MakeStmt<AssignLocalInt32>(var->Slot, Source);
        if (kind == TypeKind::Boolean || kind == TypeKind::Char || kind == TypeKind::Enum)
            return MakeStmt<AssignLocalOrdinal>(var->Slot, Source);
    }
    return MakeStmt<AssignStmt>(Target, Source);
}

// The else is taken by the innermost if, because the nested parseIf reached through parseStatement
// accepts Else before the outer one can.
Stmt* Parser::parseIf() {
    next();
    auto* s = MakeStmt<IfStmt>();
    std::int32_t at = tok.Start;
    s->Cond = Coerce(ParseExpression(), prog.Types.Boolean, at);
    expect(TokenKind::Then);
    s->Then = parseStatement();
    if (accept(TokenKind::Else))
        s->Else = parseStatement();
    return s;
}

Stmt* Parser::parseCase() {
    next();
    auto* s = MakeStmt<CaseStmt>();
    std::int32_t at = tok.Start;
    s->Selector = ParseExpression();
    s->IsString = s->Selector->T->Kind == TypeKind::String;
    // The selector must be a string or an ordinal. String selectors fill TextRanges and ordinal
    // selectors fill Ranges.
    if (!s->IsString && !s->Selector->T->IsOrdinal())
        Fail(at, "Ordinal expression expected");
    expect(TokenKind::Of);
    while (tok.Kind != TokenKind::End && tok.Kind != TokenKind::Else) {
        CaseStmt::Branch branch;
        for (;;) {
            std::int32_t labelPos = tok.Start;
            // Each label is either a single value or low..high, and commas separate labels. For
            // "1, 3..5:" the branch gets the Ranges (1,1) and (3,5).
            Expr* low = ParseExpression();
            Expr* high = low;
            if (accept(TokenKind::DotDot))
                high = ParseExpression();
            // Every bound is coerced to the selector's type and must be constant. It is then
            // evaluated once, in a fresh Context, to fill the range.
            auto label = [&](Expr* E) {
                E = Coerce(E, s->IsString ? prog.Types.String : s->Selector->T, labelPos);
                if (!E->IsConstant())
                    Fail(labelPos, "Constant expression expected");
                return E;
            };
            low = label(low);
            high = label(high);
            Context c;
            if (s->IsString)
                branch.TextRanges.emplace_back(low->Str(c), high->Str(c));
            else
                branch.Ranges.emplace_back(low->Int(c), high->Int(c));
            if (!accept(TokenKind::Comma))
                break;
        }
        expect(TokenKind::Colon);
        branch.Body = parseStatement();
        s->Branches.push_back(std::move(branch));
        // Branches are separated by semicolons. A semicolon before end or else is allowed because
        // the while condition is checked again.
        if (!accept(TokenKind::Semicolon))
            break;
    }
    // The else part is a statement list that runs up to end.
    if (accept(TokenKind::Else))
        s->Else = parseStatementList(TokenKind::End);
    expect(TokenKind::End);
    return s;
}

Stmt* Parser::parseFor() {
    next();
    auto* s = MakeStmt<ForStmt>();
    std::int32_t at = tok.Start;
    s->Var = parseDesignator();
    // The control variable must be an assignable ordinal and must not be a PartExpr.
    if (!s->Var->Assignable || !s->Var->T->IsOrdinal() || dynamic_cast<PartExpr*>(s->Var))
        Fail(at, "Invalid FOR control variable");
    expect(TokenKind::Assign);
    at = tok.Start;
    s->From = Coerce(ParseExpression(), s->Var->T, at);
    if (accept(TokenKind::Downto))
        s->Down = true;
    else
        expect(TokenKind::To);
    at = tok.Start;
    s->To = Coerce(ParseExpression(), s->Var->T, at);
    expect(TokenKind::Do);
    // The depth is raised only around the body, so the bounds and the condition are parsed outside
    // the loop.
    ++loopDepth;
    s->Body = parseStatement();
    --loopDepth;
    return s;
}

Stmt* Parser::parseWhile() {
    next();
    auto* s = MakeStmt<WhileStmt>();
    std::int32_t at = tok.Start;
    s->Cond = Coerce(ParseExpression(), prog.Types.Boolean, at);
    expect(TokenKind::Do);
    ++loopDepth;
    s->Body = parseStatement();
    --loopDepth;
    return s;
}

Stmt* Parser::parseRepeat() {
    next();
    auto* s = MakeStmt<RepeatStmt>();
    ++loopDepth;
    // Statements run up to until, which this code then consumes before reading the Boolean
    // condition.
    s->Body = parseStatementList(TokenKind::Until);
    --loopDepth;
    expect(TokenKind::Until);
    std::int32_t at = tok.Start;
    s->Cond = Coerce(ParseExpression(), prog.Types.Boolean, at);
    return s;
}

Stmt* Parser::parseTry() {
    next();
    // The protected body ends at except or finally. Either token decides the form of the try.
    Stmt* body = parseStatementList(TokenKind::Except, TokenKind::Finally);
    if (accept(TokenKind::Finally)) {
        auto* s = MakeStmt<TryFinallyStmt>();
        s->Body = body;
        s->Finally = parseStatementList(TokenKind::End);
        expect(TokenKind::End);
        return s;
    }
    expect(TokenKind::Except);
    auto* s = MakeStmt<TryExceptStmt>();
    s->Body = body;
    // The flag is saved and restored, not just cleared, so an outer handler stays marked after a
    // nested try ends.
    bool wasInExcept = inExcept;
    inExcept = true;
    if (tok.Kind == TokenKind::Identifier && upper(tok) == "ON") {
        // on E: Exception do ...; only the class Exception exists, so the
        // first handler always matches and the others never run.
        auto* handlers = MakeStmt<BlockStmt>();
        bool first = true;
        while (tok.Kind == TokenKind::Identifier && upper(tok) == "ON") {
            next();
            std::int32_t slot = -1;
            std::string varName;
            // A handler is either "on Name: Type do", which declares a variable, or "on Type do".
            // In both forms the type must be a class inheriting from ExceptionClass.
            Token varTok = tok;
            std::string name = identifier();
            if (accept(TokenKind::Colon)) {
                varName = name;
                std::int32_t at = tok.Start;
                const Type* t = parseTypeName();
                if (t->Kind != TypeKind::Class || !t->Class->InheritsFrom(ExceptionClass))
                    Fail(at, "Type mismatch");
            } else {
                Symbol* sym = find(name);
                if (!sym || sym->Kind != SymbolKind::TypeName || sym->T->Kind != TypeKind::Class ||
                    !sym->T->Class->InheritsFrom(ExceptionClass))
                    Fail(varTok.Start, "Unknown identifier '" + spelling(varTok) + "'");
            }
            expect(TokenKind::Do);
            // A local with the same name as the handler variable is removed from the scope and put
            // back after the handler is parsed. The new variable's slot has the ExceptionClass
            // type, not the declared subtype.
            std::unordered_map<std::string, Symbol> saved;
            Symbol* shadow = nullptr;
            if (!varName.empty()) {
                slot = newLocal(ExceptionClass->AsType);
                // The variable is visible only in its handler.
                auto& scope = *locals;
                if (scope.count(varName)) {
                    saved.emplace(varName, scope[varName]);
                    scope.erase(varName);
                }
                Symbol s;
                s.Kind = SymbolKind::LocalVar;
                s.T = ExceptionClass->AsType;
                s.Slot = slot;
                s.Used = true;
                s.Spelling = spelling(varTok);
                shadow = &scope.emplace(varName, s).first->second;
            }
            Stmt* handler = parseStatement();
            if (shadow) {
                locals->erase(varName);
                for (auto& kv : saved)
                    locals->insert(kv);
            }
            // Later handlers are still parsed and checked, but their statements and slots are
            // discarded.
            if (first) {
                s->ExceptionSlot = slot;
                s->ExceptionClass = ExceptionClass;
                handlers->Body.push_back(handler);
                first = false;
            }
            if (!accept(TokenKind::Semicolon))
                break;
        }
        // The else part is parsed for errors, and its statements are discarded.
        if (accept(TokenKind::Else))
            parseStatementList(TokenKind::End);
        s->Handler = handlers;
    } else {
        s->Handler = parseStatementList(TokenKind::End);
    }
    inExcept = wasInExcept;
    expect(TokenKind::End);
    return s;
}

Stmt* Parser::parseRaise() {
    std::int32_t pos = tok.Start;
    next();
    auto* s = MakeStmt<RaiseStmt>();
    // A raise followed straight away by a token that ends the statement is a re-raise. A re-raise
    // is valid only while inExcept is set.
    if (tok.Kind == TokenKind::Semicolon || tok.Kind == TokenKind::End ||
        tok.Kind == TokenKind::Else || tok.Kind == TokenKind::Until) {
        if (!inExcept)
            Fail(pos, "Re-raise outside an exception handler");
        return s;
    }
    std::int32_t at = tok.Start;
    s->Object = ParseExpression();
    // An explicit raise object must be a class instance inheriting from ExceptionClass.
    if (s->Object->T->Kind != TypeKind::Class || !s->Object->T->Class->InheritsFrom(ExceptionClass))
        Fail(at, "Type mismatch");
    return s;
}

Stmt* Parser::parseWith() {
    next();
    std::size_t scopes = withs.size();
    std::vector<Stmt*> setups;
    for (;;) {
        std::int32_t at = tok.Start;
        Expr* e = ParseExpression();
        // A record scope refers to the expression itself and needs an assignable one. A class
        // object is stored once into a new local through a WithStmt, and its scope reads that
        // local.
        if (e->T->Kind == TypeKind::Record && !IsTypeRef(e)) {
            if (!e->Assignable)
                Fail(at, "Variable expected");
            withs.push_back({e, e->T});
        } else if (e->T->Kind == TypeKind::Class && !IsTypeRef(e)) {
            auto* w = MakeStmt<WithStmt>();
            w->Object = e;
            w->Slot = newLocal(e->T);
            setups.push_back(w);
            withs.push_back({Make<LocalVar>(e->T, w->Slot), e->T});
        } else {
            Fail(at, "Record or object expected");
        }
        if (!accept(TokenKind::Comma))
            break;
    }
    expect(TokenKind::Do);
    Stmt* body = parseStatement();
    // This drops the scopes pushed by this with, so they cannot leak past the body.
    withs.resize(scopes);
    // Nest the object set-ups around the body, innermost last.
    for (auto it = setups.rbegin(); it != setups.rend(); ++it) {
        static_cast<WithStmt*>(*it)->Body = body;
        body = *it;
    }
    return body;
}

// Sets P.Exit only for a body-level BlockStmt whose result type is absent or ordinal, and whose
// parameters are all ordinals or borrowed by-value strings. Steps starts at 1 and adds 1 for a
// constant result assignment, 2 for the if, and 1 for a single-statement block around Exit. So
// "Result := 0; if N < 0 then Exit" gives Steps = 4.
void Parser::findEarlyExit(Procedure& P) const {
    P.Exit.reset();
    if (P.Sig.Result && !P.Sig.Result->IsOrdinal())
        return;
    // Parameters the executor binds without copying anything.
    for (std::size_t i = 0; i < P.Sig.Params.size(); ++i) {
        const Param& param = P.Sig.Params[i];
        const bool lent = param.T->Kind == TypeKind::String && !param.ByRef() && P.Borrow[i];
        if (!param.T->IsOrdinal() && !lent)
            return;
    }
    const auto* body = dynamic_cast<const BlockStmt*>(P.Body);
    if (!body)
        return;
    EarlyExit exit;
    exit.Steps = 1;
    std::size_t next = 0;
    // "Result := <constant>" first, when the function has one.
    if (next < body->Body.size()) {
        const Stmt* s = body->Body[next];
        const Expr* value = nullptr;
        // Only the two specialised local assignment nodes that target ResultSlot are matched. When
        // the first statement is something else, next stays 0 and the if is looked for there.
        if (const auto* a = dynamic_cast<const AssignLocalOrdinal*>(s);
            a && a->Slot == P.ResultSlot)
            value = a->Source;
        else if (const auto* a = dynamic_cast<const AssignLocalInt32*>(s);
                 a && a->Slot == P.ResultSlot)
            value = a->Source;
        if (const auto* k = dynamic_cast<const ConstExpr*>(value)) {
            // When the result is LongInt, the constant is narrowed to 32 bits.
            exit.Result = dynamic_cast<const AssignLocalInt32*>(s)
                              ? static_cast<std::int32_t>(k->V.I)
                              : k->V.I;
            ++exit.Steps;
            ++next;
        }
    }
    // Then "if <Cond> then Exit".
    if (next >= body->Body.size())
        return;
    const auto* test = dynamic_cast<const IfStmt*>(body->Body[next]);
    if (!test || test->Else)
        return;
    const Stmt* then = test->Then;
    exit.Steps += 2;
    // A begin ... end around a lone Exit is looked through.
    if (const auto* block = dynamic_cast<const BlockStmt*>(then);
        block && block->Body.size() == 1) {
        then = block->Body.front();
        ++exit.Steps;
    }
    const auto* jump = dynamic_cast<const JumpStmt*>(then);
    // The condition may read only the parameters. Statements after the if are never examined.
    if (!jump || jump->F != Flow::Exit ||
        !test->Cond->ReadsParametersOnly(static_cast<std::int32_t>(P.Sig.Params.size())))
        return;
    exit.Cond = test->Cond;
    exit.Char = charTestOf(P, exit.Cond);
    P.Exit = exit;
}

namespace {

// The parameter a variable expression reads, or -1.
std::int32_t parameterRead(const Procedure& P, const Expr* E) {
    // Slots below the parameter count are treated as parameters. Any other expression kind, or a
    // higher slot, gives -1.
    std::int32_t slot = -1;
    if (const auto* v = dynamic_cast<const LocalVar*>(E))
        slot = v->Slot;
    else if (const auto* v = dynamic_cast<const RefParamVar*>(E))
        slot = v->Slot;
    else if (const auto* v = dynamic_cast<const BorrowedVar*>(E))
        slot = v->Slot;
    return slot >= 0 && static_cast<std::size_t>(slot) < P.Sig.Params.size() ? slot : -1;
}

} // namespace

std::optional<EarlyExit::CharTest> Parser::charTestOf(const Procedure& P, const Expr* Cond) {
    EarlyExit::CharTest t;
    const Expr* left = nullptr;
    if (const auto* ne = dynamic_cast<const IntConstBinary<NeOp>*>(Cond)) {
        left = ne->L;
        t.Char = ne->K;
    } else if (const auto* eq = dynamic_cast<const IntConstBinary<EqOp>*>(Cond)) {
        left = eq->L;
        t.Char = eq->K;
        t.Equal = true;
    }
    const auto* at = dynamic_cast<const StrCharExpr*>(left);
    if (at == nullptr)
        return std::nullopt;
    t.Text = parameterRead(P, at->S);
    const Expr* index = at->Index;
    if (const auto* add = dynamic_cast<const IntConstBinary<AddOp>*>(index)) {
        t.Offset = add->K;
        index = add->L;
    }
    t.Index = parameterRead(P, index);
    if (t.Text < 0 || t.Index < 0 || P.Sig.Params[t.Text].T->Kind != TypeKind::String ||
        !P.Sig.Params[t.Index].T->IsOrdinal())
        return std::nullopt;
    return t;
}

} // namespace tessaly::script
