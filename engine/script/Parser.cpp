#include "engine/script/Parser.h"

#include <algorithm>
#include <cctype>

namespace tessaly::script {

namespace {

std::string toUpper(std::string_view S) {
    std::string out(S);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string expectedText(TokenKind K) {
    switch (K) {
    case TokenKind::Semicolon:
        return "Semicolon (';') expected";
    case TokenKind::Colon:
        return "Colon (':') expected";
    case TokenKind::Comma:
        return "Comma (',') expected";
    case TokenKind::Dot:
        return "Period ('.') expected";
    case TokenKind::RightParen:
        return "Closing parenthesis (')') expected";
    case TokenKind::LeftParen:
        return "Opening parenthesis ('(') expected";
    case TokenKind::RightBracket:
        return "Closing square bracket (']') expected";
    case TokenKind::LeftBracket:
        return "Opening square bracket ('[') expected";
    case TokenKind::Assign:
        return "Assignment expected";
    case TokenKind::Equal:
        return "Is ('=') expected";
    case TokenKind::Identifier:
        return "Identifier expected";
    default:
        return "'" + std::string(TokenKindName(K)) + "' expected";
    }
}

} // namespace

DepthGuard::DepthGuard(Parser& P, std::int32_t Pos) : p(P) {
    if (++p.depth > p.options.MaxNesting) {
        --p.depth;
        p.Fail(Pos, "Nesting too deep");
    }
}

Parser::Parser(std::string_view Source, Program& Prog, const CompileOptions& Options,
               std::vector<CompilerMessage>& Messages)
    : src(Source), prog(Prog), options(Options), messages(Messages), lexer(Source) {
    prog.LineStarts.push_back(0);
    for (std::size_t i = 0; i < Source.size(); ++i) {
        if (Source[i] == '\n' ||
            (Source[i] == '\r' && (i + 1 >= Source.size() || Source[i + 1] != '\n')))
            prog.LineStarts.push_back(static_cast<std::int32_t>(i + 1));
    }
}

void Parser::Fail(std::int32_t Pos, std::string Message) const {
    throw CompileError{std::move(Message), Pos};
}

// --- Tokens ---

void Parser::next() {
    prev = std::move(tok);
    tok = lexer.Next();
    if (tok.Kind == TokenKind::Invalid)
        Fail(tok.Start, "Invalid character");
    if (tok.Kind == TokenKind::Unterminated)
        Fail(tok.Start, src[static_cast<std::size_t>(tok.Start)] == '\''
                            ? "String not terminated"
                            : "Comment not terminated");
}

bool Parser::accept(TokenKind K) {
    if (tok.Kind != K)
        return false;
    next();
    return true;
}

void Parser::expect(TokenKind K) {
    if (tok.Kind != K) {
        if (tok.Kind == TokenKind::EndOfText)
            Fail(tok.Start, "Unexpected end of file");
        Fail(tok.Start, expectedText(K));
    }
    next();
}

std::string Parser::upper(const Token& T) const {
    return toUpper(TokenText(src, T));
}

std::string Parser::identifier() {
    if (tok.Kind != TokenKind::Identifier)
        Fail(tok.Start,
             tok.Kind == TokenKind::EndOfText ? "Unexpected end of file" : "Identifier expected");
    std::string name = upper(tok);
    next();
    return name;
}

// --- Scopes ---

Symbol* Parser::find(const std::string& Name) {
    if (locals) {
        auto it = locals->find(Name);
        if (it != locals->end())
            return &it->second;
    }
    auto it = globals.find(Name);
    return it != globals.end() ? &it->second : nullptr;
}

void Parser::declare(const std::string& Name, Symbol S, std::int32_t Pos) {
    auto& scope = locals ? *locals : globals;
    S.DeclPos = Pos;
    if (S.Spelling.empty())
        S.Spelling = Name;
    if (!scope.emplace(Name, S).second)
        Fail(Pos, "Duplicate identifier '" + S.Spelling + "'");
    if (locals)
        localOrder.push_back(Name);
}

std::int32_t Parser::newLocal(const Type* T) {
    std::int32_t slot = current->FrameSize++;
    if (T->Kind == TypeKind::Record || T->Kind == TypeKind::Array)
        current->Inits.emplace_back(slot, T);
    return slot;
}

Expr* Parser::ConstInt(std::int64_t V, const Type* T) {
    auto* e = Make<ConstExpr>(T);
    e->V.I = V;
    return e;
}

Expr* Parser::ConstString(std::string V) {
    auto* e = Make<ConstExpr>(prog.Types.String);
    e->V.S = std::move(V);
    return e;
}

bool Parser::IsTypeRef(Expr* E) const {
    return dynamic_cast<TypeRefExpr*>(E) != nullptr;
}

void Parser::RequireVariable(Expr* E, std::int32_t Pos) {
    if (!E->Assignable)
        Fail(Pos, "Variable expected");
    noteWrite(E);
}

void Parser::noteWrite(const Expr* E) {
    auto it = stringParams.find(E);
    if (it != stringParams.end())
        paramWritten[it->second] = true;
}

// --- The system scope ---

void Parser::DeclareSystem() {
    const TypeTable& t = prog.Types;
    auto type = [&](const char* Name, const Type* T) {
        Symbol s;
        s.Kind = SymbolKind::TypeName;
        s.T = T;
        s.Spelling = Name;
        globals.emplace(toUpper(Name), s);
    };
    type("Byte", t.Byte);
    type("ShortInt", t.ShortInt);
    type("Word", t.Word);
    type("SmallInt", t.SmallInt);
    type("Integer", t.LongInt);
    type("LongInt", t.LongInt);
    type("Cardinal", t.Cardinal);
    type("LongWord", t.Cardinal);
    type("Int64", t.Int64);
    type("Boolean", t.Boolean);
    type("Char", t.Char);
    type("AnsiChar", t.Char);
    type("String", t.String);
    type("AnsiString", t.String);
    type("WideString", t.String);
    type("Single", t.Single);
    type("Double", t.Double);
    type("Real", t.Double);
    type("Extended", t.Extended);
    type("Currency", t.Currency);
    auto constant = [&](const char* Name, Expr* E) {
        Symbol s;
        s.Kind = SymbolKind::Const;
        s.T = E->T;
        s.Constant = E;
        s.Spelling = Name;
        globals.emplace(toUpper(Name), s);
    };
    constant("True", ConstInt(1, t.Boolean));
    constant("False", ConstInt(0, t.Boolean));
    constant("MaxInt", ConstInt(INT32_MAX, t.LongInt));

    auto enumeration = [&](const char* Name, std::vector<std::string> Values) {
        Type* e = prog.Types.Add(TypeKind::Enum, toUpper(Name));
        e->EnumNames = Values;
        e->High = static_cast<std::int64_t>(Values.size()) - 1;
        type(Name, e);
        for (std::size_t i = 0; i < Values.size(); ++i)
            constant(Values[i].c_str(), ConstInt(static_cast<std::int64_t>(i), e));
        return e;
    };
    Type* flags = prog.Types.Add(TypeKind::Set, "TREPLACEFLAGS");
    flags->Element = enumeration("TReplaceFlag", {"rfReplaceAll", "rfIgnoreCase"});
    type("TReplaceFlags", flags);
    ReplaceFlagsType = flags;
    ErrorEnumType = enumeration("TIFException", {"ErNoError",
                                                 "erCannotImport",
                                                 "erInvalidType",
                                                 "ErInternalError",
                                                 "erInvalidHeader",
                                                 "erInvalidOpcode",
                                                 "erInvalidOpcodeParameter",
                                                 "erNoMainProc",
                                                 "erOutOfGlobalVarsRange",
                                                 "erOutOfProcRange",
                                                 "ErOutOfRange",
                                                 "erOutOfStackRange",
                                                 "ErTypeMismatch",
                                                 "erUnexpectedEof",
                                                 "erVersionError",
                                                 "ErDivideByZero",
                                                 "ErMathError",
                                                 "erCouldNotCallProc",
                                                 "erOutofRecordRange",
                                                 "erOutOfMemory",
                                                 "erException",
                                                 "erNullPointerException",
                                                 "erNullVariantError",
                                                 "erInterfaceNotSupported",
                                                 "erCustomError"});

    HostRegistry system;
    system.AddClass("TObject", "").AddMethod("CONSTRUCTOR CREATE");
    system.AddClass("Exception", "TObject")
        .AddMethod("CONSTRUCTOR CREATE(MSG: STRING)")
        .AddProperty("Message", "String");
    system.AddClass("TStrings", "TObject")
        .AddMethod("FUNCTION ADD(S: STRING): INTEGER")
        .AddMethod("PROCEDURE INSERT(INDEX: INTEGER; S: STRING)")
        .AddMethod("PROCEDURE DELETE(INDEX: INTEGER)")
        .AddMethod("PROCEDURE CLEAR")
        .AddMethod("FUNCTION INDEXOF(S: STRING): INTEGER")
        .AddMethod("FUNCTION INDEXOFNAME(NAME: STRING): INTEGER")
        .AddMethod("PROCEDURE ADDSTRINGS(STRINGS: TSTRINGS)")
        .AddMethod("PROCEDURE EXCHANGE(INDEX1, INDEX2: INTEGER)")
        .AddProperty("Count", "Integer", PropertyAccess::ReadOnly)
        .AddProperty("Strings", "String", PropertyAccess::ReadWrite, "Index: Integer", true)
        .AddProperty("Text", "String")
        .AddProperty("CommaText", "String")
        .AddProperty("Names", "String", PropertyAccess::ReadOnly, "Index: Integer")
        .AddProperty("Values", "String", PropertyAccess::ReadWrite, "Name: String");
    system.AddClass("TStringList", "TStrings")
        .AddMethod("CONSTRUCTOR CREATE")
        .AddMethod("PROCEDURE SORT")
        .AddMethod("FUNCTION FIND(S: STRING; VAR INDEX: INTEGER): BOOLEAN")
        .AddProperty("Sorted", "Boolean");
    for (const HostClass& c : system.Classes) {
        const ClassInfo* parent = c.Parent.empty() ? nullptr : find(toUpper(c.Parent))->T->Class;
        ClassInfo* info = prog.Types.AddClass(toUpper(c.Name), parent);
        type(c.Name.c_str(), info->AsType);
    }
    for (const HostClass& c : system.Classes)
        declareClassMembers(*const_cast<ClassInfo*>(find(toUpper(c.Name))->T->Class), c, true);
    ObjectClass = find("TOBJECT")->T->Class;
    ExceptionClass = find("EXCEPTION")->T->Class;
}

// --- Host declarations ---

template <class F> void Parser::withText(const std::string& Text, const std::string& What, F Body) {
    // Host text is read with the same machinery as the script; errors in it
    // are reported at the start of the script.
    std::string_view savedSrc = src;
    Lexer savedLexer = lexer;
    Token savedTok = tok;
    src = Text;
    lexer = Lexer(Text);
    try {
        next();
        Body();
        accept(TokenKind::Semicolon);
        if (tok.Kind != TokenKind::EndOfText)
            Fail(tok.Start, "Semicolon (';') expected");
    } catch (CompileError& e) {
        throw CompileError{"Invalid host declaration " + What + " ('" + Text + "'): " + e.Message,
                           0};
    }
    src = savedSrc;
    lexer = savedLexer;
    tok = savedTok;
}

std::int32_t Parser::addCallback(CallbackKind Kind, const std::string& ClassName,
                                 const std::string& Name, Signature Sig, bool BuiltIn) {
    CallbackSlot slot;
    slot.Kind = Kind;
    slot.ClassName = ClassName;
    slot.Name = Name;
    slot.Sig = std::move(Sig);
    slot.BuiltIn = BuiltIn;
    prog.Callbacks.push_back(std::move(slot));
    return static_cast<std::int32_t>(prog.Callbacks.size() - 1);
}

void Parser::declareClassMembers(ClassInfo& Class, const HostClass& Decl, bool BuiltIn) {
    for (const std::string& heading : Decl.Methods) {
        withText(heading, "of " + Decl.Name, [&] {
            MethodInfo m;
            bool isFunction = tok.Kind == TokenKind::Function;
            m.IsConstructor = tok.Kind == TokenKind::Constructor;
            if (!isFunction && !m.IsConstructor && tok.Kind != TokenKind::Procedure)
                Fail(tok.Start, "'PROCEDURE' expected");
            next();
            m.Spelling = spelling(tok);
            m.Name = identifier();
            m.Sig = parseHeadingRest(isFunction);
            if (m.IsConstructor)
                m.Sig.Result = Class.AsType;
            m.Slot = addCallback(CallbackKind::Method, Class.Name, m.Name, m.Sig, BuiltIn);
            Class.Methods.push_back(std::move(m));
        });
    }
    for (const HostProperty& p : Decl.Properties) {
        PropertyInfo info;
        info.Name = toUpper(p.Name);
        info.IsDefault = p.IsDefault;
        withText(p.TypeName, "of " + Decl.Name + "." + p.Name, [&] { info.T = parseType(); });
        if (!p.Indexes.empty())
            withText(p.Indexes, "of " + Decl.Name + "." + p.Name, [&] {
                for (;;) {
                    std::vector<std::string> names{identifier()};
                    while (accept(TokenKind::Comma))
                        names.push_back(identifier());
                    expect(TokenKind::Colon);
                    const Type* t = parseTypeName();
                    for (auto& n : names)
                        info.Indexes.push_back({n, t, ParamMode::Value});
                    if (!accept(TokenKind::Semicolon))
                        break;
                }
            });
        Signature get;
        get.Params = info.Indexes;
        get.Result = info.T;
        info.GetSlot = addCallback(CallbackKind::Getter, Class.Name, info.Name, get, BuiltIn);
        if (p.Access == PropertyAccess::ReadWrite) {
            Signature set;
            set.Params = info.Indexes;
            set.Params.push_back({"VALUE", info.T, ParamMode::Value});
            info.SetSlot = addCallback(CallbackKind::Setter, Class.Name, info.Name, set, BuiltIn);
        }
        Class.Properties.push_back(std::move(info));
    }
}

void Parser::DeclareHost(const HostRegistry& Host) {
    for (const std::string& name : Host.PointerTypes) {
        Symbol s;
        s.Kind = SymbolKind::TypeName;
        s.T = prog.Types.Add(TypeKind::Pointer, toUpper(name));
        s.Spelling = name;
        declare(toUpper(name), s, 0);
    }
    for (const auto& t : Host.Types)
        withText(t.Text, "of type " + t.Name, [&] {
            Symbol s;
            s.Kind = SymbolKind::TypeName;
            s.T = parseType(toUpper(t.Name));
            s.Spelling = t.Name;
            declare(toUpper(t.Name), s, 0);
        });
    for (const HostClass& c : Host.Classes) {
        // Host classes derive from TObject or from each other: the members of
        // the built-in classes work only on objects those classes made.
        Symbol* parent = find(toUpper(c.Parent.empty() ? "TObject" : c.Parent));
        if (!parent || parent->Kind != SymbolKind::TypeName || parent->T->Kind != TypeKind::Class ||
            (parent->T->Class != ObjectClass && !hostClasses.count(parent->T->Class)))
            Fail(0, "Invalid host declaration of class " + c.Name + ": parent class '" + c.Parent +
                        "' is neither TObject nor a host class");
        ClassInfo* info = prog.Types.AddClass(toUpper(c.Name), parent->T->Class);
        hostClasses.insert(info);
        Symbol s;
        s.Kind = SymbolKind::TypeName;
        s.T = info->AsType;
        s.Spelling = c.Name;
        declare(toUpper(c.Name), s, 0);
    }
    for (const HostClass& c : Host.Classes)
        declareClassMembers(*const_cast<ClassInfo*>(find(toUpper(c.Name))->T->Class), c, false);
    for (const std::string& heading : Host.Routines)
        withText(heading, "", [&] {
            bool isFunction = tok.Kind == TokenKind::Function;
            if (!isFunction && tok.Kind != TokenKind::Procedure)
                Fail(tok.Start, "'PROCEDURE' expected");
            next();
            std::string spelled = spelling(tok);
            std::string name = identifier();
            Signature sig = parseHeadingRest(isFunction);
            Symbol s;
            s.Kind = SymbolKind::HostRoutine;
            s.T = sig.Result;
            s.Spelling = spelled;
            s.Callback = addCallback(CallbackKind::Routine, {}, name, std::move(sig), false);
            declare(name, s, 0);
        });
    for (const auto& v : Host.Variables)
        withText(v.Text, "of variable " + v.Name, [&] {
            Symbol s;
            s.Kind = SymbolKind::GlobalVar;
            std::int32_t at = tok.Start;
            s.T = parseTypeName();
            if (s.T->Kind != TypeKind::Class && s.T->Kind != TypeKind::Pointer)
                Fail(at, "Host variables are of a class or pointer type");
            s.Slot = globalCount++;
            s.Spelling = v.Name;
            s.Used = true;
            prog.Globals.push_back({toUpper(v.Name), s.T, true});
            declare(toUpper(v.Name), s, 0);
        });
}

// --- Types ---

const Type* Parser::parseTypeName() {
    std::int32_t pos = tok.Start;
    std::string spelled = spelling(tok);
    std::string name = identifier();
    Symbol* s = find(name);
    if (!s)
        Fail(pos, "Unknown identifier '" + spelled + "'");
    if (s->Kind != SymbolKind::TypeName)
        Fail(pos, "Type expected");
    s->Used = true;
    return s->T;
}

std::int64_t Parser::constOrdinal(const Type** T) {
    std::int32_t pos = tok.Start;
    Expr* e = ParseExpression();
    if (!e->IsConstant() || !e->T->IsOrdinal())
        Fail(pos, "Constant expression expected");
    if (T)
        *T = e->T;
    Context c;
    return e->Int(c);
}

const Type* Parser::parseType(const std::string& Name) {
    std::int32_t pos = tok.Start;
    switch (tok.Kind) {
    case TokenKind::LeftParen: {
        next();
        Type* e = prog.Types.Add(TypeKind::Enum, Name);
        for (;;) {
            std::int32_t at = tok.Start;
            std::string spelled = spelling(tok);
            std::string value = identifier();
            Symbol s;
            s.Kind = SymbolKind::Const;
            s.T = e;
            s.Constant = ConstInt(static_cast<std::int64_t>(e->EnumNames.size()), e);
            s.Spelling = spelled;
            declare(value, s, at);
            e->EnumNames.push_back(spelled);
            if (!accept(TokenKind::Comma))
                break;
        }
        expect(TokenKind::RightParen);
        e->High = static_cast<std::int64_t>(e->EnumNames.size()) - 1;
        return e;
    }
    case TokenKind::Array: {
        next();
        if (accept(TokenKind::LeftBracket)) {
            std::vector<std::pair<std::int64_t, std::int64_t>> bounds;
            for (;;) {
                std::int32_t at = tok.Start;
                std::int64_t low, high;
                if (tok.Kind == TokenKind::Identifier && find(upper(tok)) &&
                    find(upper(tok))->Kind == SymbolKind::TypeName) {
                    const Type* index = parseTypeName();
                    if (!index->IsOrdinal())
                        Fail(at, "Ordinal type expected");
                    low = index->Low;
                    high = index->High;
                } else {
                    low = constOrdinal();
                    expect(TokenKind::DotDot);
                    high = constOrdinal();
                }
                if (high < low ||
                    static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low) >=
                        MaxArrayLength)
                    Fail(at, "Invalid array bounds");
                bounds.emplace_back(low, high);
                if (!accept(TokenKind::Comma))
                    break;
            }
            expect(TokenKind::RightBracket);
            expect(TokenKind::Of);
            std::int32_t elementPos = tok.Start;
            const Type* element = parseType();
            Type* array = nullptr;
            for (auto it = bounds.rbegin(); it != bounds.rend(); ++it) {
                array = prog.Types.Add(TypeKind::Array);
                array->Low = it->first;
                array->High = it->second;
                array->Element = element;
                element = array;
            }
            array->Name = Name;
            if (CellCount(array) > MaxArrayLength)
                Fail(elementPos, "Type too large");
            return array;
        }
        expect(TokenKind::Of);
        if (tok.Kind == TokenKind::Const)
            Fail(tok.Start, "'array of const' is understood by Format only");
        Type* a = prog.Types.Add(TypeKind::DynArray, Name);
        a->Element = parseType();
        return a;
    }
    case TokenKind::Record: {
        next();
        Type* r = prog.Types.Add(TypeKind::Record, Name);
        while (tok.Kind != TokenKind::End) {
            std::vector<std::pair<std::string, std::string>> names;
            for (;;) {
                std::int32_t at = tok.Start;
                std::string spelled = spelling(tok);
                std::string field = identifier();
                if (r->FieldIndex(field) >= 0)
                    Fail(at, "Duplicate identifier '" + spelled + "'");
                names.emplace_back(field, spelled);
                if (!accept(TokenKind::Comma))
                    break;
            }
            expect(TokenKind::Colon);
            const Type* t = parseType();
            for (auto& [field, spelled] : names)
                r->Fields.push_back({field, spelled, t});
            if (!accept(TokenKind::Semicolon))
                break;
        }
        expect(TokenKind::End);
        if (CellCount(r) > MaxArrayLength)
            Fail(pos, "Type too large");
        return r;
    }
    case TokenKind::Set: {
        next();
        expect(TokenKind::Of);
        std::int32_t at = tok.Start;
        const Type* element = parseType();
        if (!element->IsOrdinal() || element->Low < 0 || element->High > 255)
            Fail(at, "Set base type out of range");
        Type* s = prog.Types.Add(TypeKind::Set, Name);
        s->Element = element;
        return s;
    }
    case TokenKind::Procedure:
    case TokenKind::Function: {
        bool isFunction = tok.Kind == TokenKind::Function;
        next();
        Type* p = prog.Types.Add(TypeKind::Procedure, Name);
        p->Sig = parseHeadingRest(isFunction);
        return p;
    }
    case TokenKind::Class:
        Fail(pos, "Class declarations are not supported in scripts");
    case TokenKind::Caret:
        Fail(pos, "Pointer types are not supported in scripts");
    default:
        break;
    }
    if (tok.Kind == TokenKind::Identifier) {
        Symbol* s = find(upper(tok));
        if (s && s->Kind == SymbolKind::TypeName)
            return parseTypeName();
    }
    // A subrange: low..high of integers or characters.
    const Type* lowType = nullptr;
    std::int64_t low = constOrdinal(&lowType);
    expect(TokenKind::DotDot);
    std::int64_t high = constOrdinal();
    if (high < low)
        Fail(pos, "Invalid subrange");
    Type* r = prog.Types.Add(lowType->Kind == TypeKind::Integer ? TypeKind::Integer : lowType->Kind,
                             Name);
    r->Low = low;
    r->High = high;
    r->EnumNames = lowType->EnumNames;
    if (r->Kind == TypeKind::Integer && r->Name.empty())
        r->Name = low >= INT32_MIN && high <= INT32_MAX ? "LONGINT" : "INT64";
    return r;
}

std::vector<Param> Parser::parseParams() {
    std::vector<Param> params;
    if (!accept(TokenKind::LeftParen))
        return params;
    if (accept(TokenKind::RightParen))
        return params;
    for (;;) {
        ParamMode mode = ParamMode::Value;
        if (accept(TokenKind::Var))
            mode = ParamMode::Var;
        else if (accept(TokenKind::Const))
            mode = ParamMode::Const;
        else if (accept(TokenKind::Out))
            mode = ParamMode::Out;
        std::vector<std::string> names{identifier()};
        while (accept(TokenKind::Comma))
            names.push_back(identifier());
        expect(TokenKind::Colon);
        const Type* t = tok.Kind == TokenKind::Array ? parseType() : parseTypeName();
        for (auto& n : names)
            params.push_back({n, t, mode});
        if (!accept(TokenKind::Semicolon))
            break;
    }
    expect(TokenKind::RightParen);
    return params;
}

Signature Parser::parseHeadingRest(bool IsFunction) {
    Signature sig;
    sig.Params = parseParams();
    if (IsFunction) {
        expect(TokenKind::Colon);
        sig.Result = parseTypeName();
    }
    return sig;
}

// --- Declarations ---

void Parser::parseDeclarations(bool Global) {
    for (;;) {
        switch (tok.Kind) {
        case TokenKind::Const:
            parseConstSection();
            break;
        case TokenKind::Type:
            parseTypeSection();
            break;
        case TokenKind::Var:
            parseVarSection(Global);
            break;
        case TokenKind::Procedure:
        case TokenKind::Function:
            if (!Global)
                Fail(tok.Start, "Nested procedures are not supported");
            parseProcedure(tok.Kind == TokenKind::Function);
            break;
        case TokenKind::Label:
            Fail(tok.Start, "Labels are not supported");
        default:
            return;
        }
    }
}

void Parser::parseConstSection() {
    next();
    do {
        std::int32_t at = tok.Start;
        std::string spelled = spelling(tok);
        std::string name = identifier();
        const Type* declared = nullptr;
        if (accept(TokenKind::Colon))
            declared = parseType();
        expect(TokenKind::Equal);
        std::int32_t valuePos = tok.Start;
        Expr* value = ParseExpression();
        if (declared)
            value = Coerce(value, declared, valuePos);
        if (!value->IsConstant())
            Fail(valuePos, "Constant expression expected");
        Symbol s;
        s.Kind = SymbolKind::Const;
        s.T = value->T;
        s.Constant = value;
        s.Spelling = spelled;
        s.Used = true;
        declare(name, s, at);
        expect(TokenKind::Semicolon);
    } while (tok.Kind == TokenKind::Identifier);
}

void Parser::parseTypeSection() {
    next();
    do {
        std::int32_t at = tok.Start;
        std::string spelled = spelling(tok);
        std::string name = identifier();
        expect(TokenKind::Equal);
        const Type* t = parseType(name);
        Symbol s;
        s.Kind = SymbolKind::TypeName;
        s.T = t;
        s.Spelling = spelled;
        s.Used = true;
        declare(name, s, at);
        expect(TokenKind::Semicolon);
    } while (tok.Kind == TokenKind::Identifier);
}

void Parser::parseVarSection(bool Global) {
    next();
    do {
        std::vector<std::pair<Token, std::string>> names;
        for (;;) {
            Token at = tok;
            names.emplace_back(at, identifier());
            if (!accept(TokenKind::Comma))
                break;
        }
        expect(TokenKind::Colon);
        const Type* t = parseType();
        for (auto& [at, name] : names) {
            Symbol s;
            s.T = t;
            s.Spelling = spelling(at);
            if (Global) {
                s.Kind = SymbolKind::GlobalVar;
                s.Slot = globalCount++;
                prog.Globals.push_back({name, t, false});
            } else {
                s.Kind = SymbolKind::LocalVar;
                s.Slot = newLocal(t);
            }
            declare(name, s, at.Start);
        }
        expect(TokenKind::Semicolon);
    } while (tok.Kind == TokenKind::Identifier);
}

void Parser::parseProcedure(bool IsFunction) {
    next();
    std::int32_t at = tok.Start;
    std::string spelled = spelling(tok);
    std::string name = identifier();
    Signature sig = parseHeadingRest(IsFunction);
    expect(TokenKind::Semicolon);
    bool isForward = false;
    for (;;) {
        if (tok.Kind == TokenKind::Forward) {
            isForward = true;
        } else if (tok.Kind == TokenKind::External) {
            Fail(tok.Start, "External routines are not allowed in scripts");
        } else if (tok.Kind == TokenKind::Identifier &&
                   (upper(tok) == "STDCALL" || upper(tok) == "CDECL" || upper(tok) == "REGISTER" ||
                    upper(tok) == "PASCAL" || upper(tok) == "OVERLOAD")) {
        } else {
            break;
        }
        next();
        expect(TokenKind::Semicolon);
    }

    Procedure* proc = nullptr;
    Symbol* existing = globals.count(name) ? &globals[name] : nullptr;
    if (existing && existing->Kind == SymbolKind::Procedure && !existing->Proc->Defined &&
        !isForward) {
        proc = existing->Proc;
        if (!sig.Params.empty() || sig.Result) {
            if (!sameSignature(sig, proc->Sig))
                Fail(at, "Declaration of '" + spelled + "' differs from previous declaration");
            proc->Sig = sig;
        }
    } else {
        auto owned = std::make_unique<Procedure>();
        proc = owned.get();
        proc->Name = name;
        proc->Spelling = spelled;
        proc->Sig = std::move(sig);
        proc->DeclPos = at;
        prog.Procedures.push_back(std::move(owned));
        order.push_back(proc);
        Symbol s;
        s.Kind = SymbolKind::Procedure;
        s.T = proc->Sig.Result;
        s.Proc = proc;
        s.Spelling = spelled;
        declare(name, s, at);
    }
    if (isForward)
        return;

    // The body is compiled once; when it turns out never to change some of
    // its string value parameters, it is compiled again with those borrowed
    // from the caller instead of copied (a handler gets the whole page as S).
    Lexer bodyLexer = lexer;
    Token bodyTok = tok;
    Token bodyPrev = prev;
    proc->Borrow.assign(proc->Sig.Params.size(), false);
    std::unordered_map<std::string, Symbol> scope;
    for (int pass = 0; pass < 2; ++pass) {
        scope.clear();
        locals = &scope;
        localOrder.clear();
        current = proc;
        proc->FrameSize = 0;
        proc->ResultSlot = -1;
        proc->Inits.clear();
        stringParams.clear();
        paramWritten.assign(proc->Sig.Params.size(), false);
        for (std::size_t i = 0; i < proc->Sig.Params.size(); ++i) {
            const Param& p = proc->Sig.Params[i];
            Symbol s;
            s.Kind = p.ByRef()         ? SymbolKind::RefParam
                     : proc->Borrow[i] ? SymbolKind::BorrowedParam
                                       : SymbolKind::LocalVar;
            s.T = p.T;
            s.ReadOnly = p.Mode == ParamMode::Const || proc->Borrow[i];
            s.IsParam = true;
            s.Slot = proc->FrameSize++;
            if (scope.count(p.Name))
                Fail(at, "Duplicate identifier '" + p.Name + "'");
            scope.emplace(p.Name, s);
        }
        if (proc->Sig.Result) {
            Symbol s;
            s.Kind = SymbolKind::LocalVar;
            s.T = proc->Sig.Result;
            s.IsParam = true;
            s.Slot = proc->ResultSlot = newLocal(proc->Sig.Result);
            scope.emplace("RESULT", s);
        }
        parseDeclarations(false);
        if (tok.Kind != TokenKind::Begin)
            Fail(tok.Start,
                 tok.Kind == TokenKind::EndOfText ? "Unexpected end of file" : "'BEGIN' expected");
        proc->Body = parseCompound();
        expect(TokenKind::Semicolon);
        bool again = false;
        for (std::size_t i = 0; i < proc->Sig.Params.size(); ++i) {
            const Param& p = proc->Sig.Params[i];
            if (pass == 0 && !p.ByRef() && p.T->Kind == TypeKind::String && !paramWritten[i]) {
                proc->Borrow[i] = true;
                again = true;
            }
        }
        if (!again)
            break;
        lexer = bodyLexer;
        tok = bodyTok;
        prev = bodyPrev;
    }
    stringParams.clear();
    finishProcedure(*proc);
    locals = nullptr;
    current = nullptr;
}

void Parser::finishProcedure(Procedure& P) {
    P.Defined = true;
    for (const std::string& name : localOrder) {
        const Symbol& s = (*locals)[name];
        if (s.Kind == SymbolKind::LocalVar && !s.IsParam && !s.Used) {
            CompilerMessage m;
            m.Kind = MessageKind::Hint;
            m.Message = "Variable '" + s.Spelling + "' never used";
            m.Position = s.DeclPos;
            messages.push_back(std::move(m));
        }
    }
}

void Parser::CompileScript() {
    next();
    if (accept(TokenKind::Program)) {
        identifier();
        expect(TokenKind::Semicolon);
    }
    if (accept(TokenKind::Uses)) {
        do
            identifier();
        while (accept(TokenKind::Comma));
        expect(TokenKind::Semicolon);
    }
    parseDeclarations(true);
    if (tok.Kind == TokenKind::Begin) {
        prog.Main = std::make_unique<Procedure>();
        Procedure& main = *prog.Main;
        main.Name = "!MAIN";
        main.Spelling = "Main";
        std::unordered_map<std::string, Symbol> scope;
        locals = &scope;
        localOrder.clear();
        current = &main;
        main.Body = parseCompound();
        finishProcedure(main);
        locals = nullptr;
        current = nullptr;
        expect(TokenKind::Dot);
    } else if (tok.Kind == TokenKind::End) {
        next();
        expect(TokenKind::Dot);
    } else if (tok.Kind != TokenKind::EndOfText) {
        Fail(tok.Start, "'BEGIN' expected");
    }
    for (const Procedure* p : order)
        if (!p->Defined)
            Fail(p->DeclPos, "Unsatisfied forward declaration '" + p->Spelling + "'");
    std::uint64_t cells = 0;
    for (const GlobalVariable& g : prog.Globals)
        cells += CellCount(g.T);
    if (cells > MaxArrayLength)
        Fail(0, "Global variables take more memory than allowed");
}

std::vector<ProcedureExport> Parser::Exports() const {
    std::vector<ProcedureExport> out;
    for (const Procedure* p : order) {
        std::string declaration = ExportTypeName(p->Sig.Result);
        for (const Param& param : p->Sig.Params)
            declaration += (param.ByRef() ? " !" : " @") + ExportTypeName(param.T);
        out.push_back({p->Name, std::move(declaration)});
    }
    return out;
}

// --- Statements ---

BlockStmt* Parser::parseCompound() {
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
    if (tok.Kind != TokenKind::End)
        Fail(tok.Start, tok.Kind == TokenKind::EndOfText ? "Unexpected end of file"
                                                         : "Semicolon (';') expected");
    next();
    return block;
}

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
        std::string name = upper(tok);
        bool shadowed = find(name) != nullptr;
        if (!shadowed && (name == "BREAK" || name == "CONTINUE")) {
            if (loopDepth == 0)
                Fail(pos, "'" + name + "' outside of a loop");
            next();
            s = MakeStmt<JumpStmt>(name == "BREAK" ? Flow::Break : Flow::Continue);
            break;
        }
        if (!shadowed && name == "EXIT") {
            next();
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
    default:
        s = parseAssignOrCall();
        break;
    }
    s->Pos = pos;
    return s;
}

Stmt* Parser::parseAssignOrCall() {
    std::int32_t pos = tok.Start;
    // Assignment to the function's own name sets its result.
    if (tok.Kind == TokenKind::Identifier && current && current->ResultSlot >= 0 &&
        upper(tok) == current->Name && withs.empty()) {
        Lexer look = lexer;
        if (look.Next().Kind == TokenKind::Assign) {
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
        if (auto* ch = dynamic_cast<StrCharExpr*>(target)) {
            RequireVariable(ch->S, pos);
            return MakeStmt<AssignStrChar>(ch->S, ch->Index, Coerce(value, prog.Types.Char, at));
        }
        RequireVariable(target, pos);
        return makeAssign(target, value, at);
    }
    bool isCall = dynamic_cast<ScriptCall*>(target) || dynamic_cast<HostCallExpr*>(target) ||
                  dynamic_cast<NativeCall*>(target) || dynamic_cast<ProcValueCall*>(target);
    if (!isCall || dynamic_cast<PropertyGet*>(target))
        Fail(tok.Start, tok.Kind == TokenKind::Equal ? "Assignment expected ('=' found)"
                                                     : "Assignment expected");
    return MakeStmt<CallStmt>(target);
}

Stmt* Parser::makeAssign(Expr* Target, Expr* Source, std::int32_t Pos) {
    Source = Coerce(Source, Target->T, Pos);
    if (Target->T->Kind == TypeKind::String) {
        // S := S + X appends in place.
        auto* concat = dynamic_cast<StrConcat*>(Source);
        auto* var = dynamic_cast<LocalVar*>(Target);
        auto* gvar = dynamic_cast<GlobalVar*>(Target);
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
    if (auto* var = dynamic_cast<LocalVar*>(Target); var && Target->T == prog.Types.LongInt)
        return MakeStmt<AssignLocalInt32>(var->Slot, Source);
    return MakeStmt<AssignStmt>(Target, Source);
}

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
    if (!s->IsString && !s->Selector->T->IsOrdinal())
        Fail(at, "Ordinal expression expected");
    expect(TokenKind::Of);
    while (tok.Kind != TokenKind::End && tok.Kind != TokenKind::Else) {
        CaseStmt::Branch branch;
        for (;;) {
            std::int32_t labelPos = tok.Start;
            Expr* low = ParseExpression();
            Expr* high = low;
            if (accept(TokenKind::DotDot))
                high = ParseExpression();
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
        if (!accept(TokenKind::Semicolon))
            break;
    }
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
    s->Body = parseStatementList(TokenKind::Until);
    --loopDepth;
    expect(TokenKind::Until);
    std::int32_t at = tok.Start;
    s->Cond = Coerce(ParseExpression(), prog.Types.Boolean, at);
    return s;
}

Stmt* Parser::parseTry() {
    next();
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
            if (first) {
                s->ExceptionSlot = slot;
                s->ExceptionClass = ExceptionClass;
                handlers->Body.push_back(handler);
                first = false;
            }
            if (!accept(TokenKind::Semicolon))
                break;
        }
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
    if (tok.Kind == TokenKind::Semicolon || tok.Kind == TokenKind::End ||
        tok.Kind == TokenKind::Else || tok.Kind == TokenKind::Until) {
        if (!inExcept)
            Fail(pos, "Re-raise outside an exception handler");
        return s;
    }
    std::int32_t at = tok.Start;
    s->Object = ParseExpression();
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
    withs.resize(scopes);
    // Nest the object set-ups around the body, innermost last.
    for (auto it = setups.rbegin(); it != setups.rend(); ++it) {
        static_cast<WithStmt*>(*it)->Body = body;
        body = *it;
    }
    return body;
}

// --- Entry point ---

CompileResult Compile(std::string_view Source, const HostRegistry& Host,
                      const CompileOptions& Options) {
    CompileResult result;
    auto prog = std::make_shared<Program>();
    std::string text(Source);
    Parser parser(text, *prog, Options, result.Messages);
    try {
        parser.DeclareSystem();
        parser.DeclareHost(Host);
        parser.CompileScript();
        result.Success = true;
    } catch (const CompileError& e) {
        CompilerMessage m;
        m.Kind = MessageKind::Error;
        m.Message = e.Message;
        m.Position = e.Position;
        result.Messages.push_back(std::move(m));
    }
    for (CompilerMessage& m : result.Messages) {
        prog->LineColumn(m.Position, m.Line, m.Column);
        const char* kind = m.Kind == MessageKind::Error     ? "[Error]"
                           : m.Kind == MessageKind::Warning ? "[Warning]"
                                                            : "[Hint]";
        m.Text = std::string(kind) + " (" + std::to_string(m.Line) + ":" +
                 std::to_string(m.Column) + "): " + m.Message;
    }
    if (result.Success) {
        result.Procedures = parser.Exports();
        result.Compiled = std::move(prog);
    }
    return result;
}

} // namespace tessaly::script
