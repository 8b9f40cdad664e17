/*
 * Builds the parser's symbol tables before and during the compile. DeclareSystem fills the global
 * scope with the built-in types, constants, enumerations and classes. DeclareHost then reads the
 * host's declarations by pointing the lexer at each declaration text in turn. CompileScript parses
 * the script's const, type and var sections, its procedures and its main block. Types go into
 * prog.Types, and every host method, property getter and setter, and routine gets an index in
 * prog.Callbacks. DeclareHost looks up TObject and ObjectClass, so DeclareSystem must run first,
 * and Exports reads the procedure order once the compile has finished.
 */
#include "engine/script/Parser.h"

namespace tessaly::script {

// --- The system scope ---

void Parser::DeclareSystem() {
    const TypeTable& t = prog.Types;
    // Writes straight into globals under the upper-cased name, without going through declare:
    // there is no duplicate check, and emplace leaves an entry that already exists unchanged.
    auto type = [&](const char* Name, const Type* T) {
        Symbol s;
        s.Kind = SymbolKind::TypeName;
        s.T = T;
        s.Spelling = Name;
        globals.emplace(UpperName(Name), s);
    };
    type("Byte", t.Byte);
    type("ShortInt", t.ShortInt);
    type("Word", t.Word);
    type("SmallInt", t.SmallInt);
    // Aliases share one Type pointer, so Integer and LongInt, or String and WideString, are the
    // same type to the rest of the parser.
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
    // The constant takes its type from the expression, so True and False below are of the Boolean
    // type even though their values are the integers 1 and 0.
    auto constant = [&](const char* Name, Expr* E) {
        Symbol s;
        s.Kind = SymbolKind::Const;
        s.T = E->T;
        s.Constant = E;
        s.Spelling = Name;
        globals.emplace(UpperName(Name), s);
    };
    constant("True", ConstInt(1, t.Boolean));
    constant("False", ConstInt(0, t.Boolean));
    constant("MaxInt", ConstInt(INT32_MAX, t.LongInt));

    // Creates an Enum type with High = count - 1, registers its name, and declares each value as a
    // constant whose ordinal is its index. For {"rfReplaceAll", "rfIgnoreCase"} that gives 0 and
    // 1, with High 1.
    auto enumeration = [&](const char* Name, std::vector<std::string> Values) {
        Type* e = prog.Types.Add(TypeKind::Enum, UpperName(Name));
        e->EnumNames = Values;
        e->High = static_cast<std::int64_t>(Values.size()) - 1;
        type(Name, e);
        for (std::size_t i = 0; i < Values.size(); ++i)
            constant(Values[i].c_str(), ConstInt(static_cast<std::int64_t>(i), e));
        return e;
    };
    // The set type is created first so that its Element can be set to the enumeration once that is
    // built; the pointer is also kept in ReplaceFlagsType.
    Type* flags = prog.Types.Add(TypeKind::Set, "TREPLACEFLAGS");
    flags->Element = enumeration("TReplaceFlag", {"rfReplaceAll", "rfIgnoreCase"});
    type("TReplaceFlags", flags);
    ReplaceFlagsType = flags;
    // The codes of RaiseException and ExceptionType.
    enumeration("TIFException", {"ErNoError",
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

    // A local registry lets the built-in classes go through the same heading-parsing path as host
    // classes, with BuiltIn set to true.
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
    // First pass: create every class type before any member heading is parsed, so headings can
    // name any of these classes (ADDSTRINGS takes a TSTRINGS). A parent is looked up without a
    // null check, so each class must come after its parent in this list.
    for (const HostClass& c : system.Classes) {
        const ClassInfo* parent = c.Parent.empty() ? nullptr : find(UpperName(c.Parent))->T->Class;
        ClassInfo* info = prog.Types.AddClass(UpperName(c.Name), parent);
        type(c.Name.c_str(), info->AsType);
    }
    // Second pass: parse the method headings and properties. The symbol holds the class through a
    // const pointer, hence the const_cast.
    for (const HostClass& c : system.Classes)
        declareClassMembers(*const_cast<ClassInfo*>(find(UpperName(c.Name))->T->Class), c, true);
    // Cached here; DeclareHost uses ObjectClass to accept TObject as a parent of host classes.
    ObjectClass = find("TOBJECT")->T->Class;
    ExceptionClass = find("EXCEPTION")->T->Class;
}

// --- Host declarations ---

template <class F> void Parser::withText(const std::string& Text, const std::string& What, F Body) {
    // Host text is read with the same machinery as the script; errors in it
    // are reported at the start of the script.
    std::string_view savedSrc = src;
    // The caller's lexer position and current token are saved so that parsing the host text does
    // not disturb the script's parse.
    Lexer savedLexer = lexer;
    Token savedTok = tok;
    // src is switched too, so spelling() and token positions refer to the host text while it is
    // read.
    src = Text;
    lexer = Lexer(Text);
    try {
        // Loads the first token of the host text; Body starts from there.
        next();
        Body();
        // One trailing semicolon is allowed, and after it the text must be used up, so "INTEGER;
        // X" is refused.
        accept(TokenKind::Semicolon);
        if (tok.Kind != TokenKind::EndOfText)
            Fail(tok.Start, "Semicolon (';') expected");
    } catch (CompileError& e) {
        // The error is rethrown at position 0, naming the declaration and quoting its text. For
        // example: "Invalid host declaration of TStrings ('PROCEDURE CLEAR X'): ...".
        throw CompileError{"Invalid host declaration " + What + " ('" + Text + "'): " + e.Message,
                           0};
    }
    // The state is restored only on success; after an error the compile stops anyway.
    src = savedSrc;
    lexer = savedLexer;
    tok = savedTok;
}

// A callback's index is its position in prog.Callbacks: the first one added gets 0, the next 1,
// and so on.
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

// Each method heading is parsed as script text. Each property gets a getter slot and, when it is
// ReadWrite, a setter slot as well.
void Parser::declareClassMembers(ClassInfo& Class, const HostClass& Decl, bool BuiltIn) {
    for (const std::string& heading : Decl.Methods) {
        withText(heading, "of " + Decl.Name, [&] {
            MethodInfo m;
            // A heading must start with FUNCTION, CONSTRUCTOR or PROCEDURE.
            bool isFunction = tok.Kind == TokenKind::Function;
            m.IsConstructor = tok.Kind == TokenKind::Constructor;
            if (!isFunction && !m.IsConstructor && tok.Kind != TokenKind::Procedure)
                Fail(tok.Start, "'PROCEDURE' expected");
            next();
            m.Spelling = spelling(tok);
            m.Name = identifier();
            // A constructor counts as a non-function, so no ": Type" is read; its result is set to
            // the class type on the next lines, so CREATE yields the object.
            m.Sig = parseHeadingRest(isFunction);
            if (m.IsConstructor)
                m.Sig.Result = Class.AsType;
            m.Slot = addCallback(CallbackKind::Method, Class.Name, m.Name, m.Sig, BuiltIn);
            Class.Methods.push_back(std::move(m));
        });
    }
    for (const HostProperty& p : Decl.Properties) {
        PropertyInfo info;
        info.Name = UpperName(p.Name);
        info.IsDefault = p.IsDefault;
        // The property type text is read with parseType, so any type syntax the script accepts is
        // allowed here.
        withText(p.TypeName, "of " + Decl.Name + "." + p.Name, [&] { info.T = parseType(); });
        // The index text uses parameter-list syntax without parentheses. "Index: Integer" gives
        // one value parameter; "A, B: Integer; N: String" gives three.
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
        // The getter takes the index parameters and returns the property type. Strings, for
        // instance, reads as (INDEX) -> String.
        Signature get;
        get.Params = info.Indexes;
        get.Result = info.T;
        info.GetSlot = addCallback(CallbackKind::Getter, Class.Name, info.Name, get, BuiltIn);
        if (p.Access == PropertyAccess::ReadWrite) {
            // The setter takes the same indexes plus a trailing VALUE of the property type:
            // Strings becomes (INDEX, VALUE). A ReadOnly property gets no setter slot.
            Signature set;
            set.Params = info.Indexes;
            set.Params.push_back({"VALUE", info.T, ParamMode::Value});
            info.SetSlot = addCallback(CallbackKind::Setter, Class.Name, info.Name, set, BuiltIn);
        }
        Class.Properties.push_back(std::move(info));
    }
}

// The order matters. Pointer types come first so that type texts and variables can name them. All
// class types are created before any member is parsed. Variables come last because they must be of
// a class or pointer type.
void Parser::DeclareHost(const HostRegistry& Host) {
    for (const std::string& name : Host.PointerTypes) {
        Symbol s;
        s.Kind = SymbolKind::TypeName;
        // A host pointer type is an opaque named Pointer type; scripts cannot declare one
        // themselves.
        s.T = prog.Types.Add(TypeKind::Pointer, UpperName(name));
        s.Spelling = name;
        declare(UpperName(name), s, 0);
    }
    // Each type text is parsed with the host's name, so enums, arrays and records carry that name.
    for (const auto& t : Host.Types)
        withText(t.Text, "of type " + t.Name, [&] {
            Symbol s;
            s.Kind = SymbolKind::TypeName;
            s.T = parseType(UpperName(t.Name));
            s.Spelling = t.Name;
            declare(UpperName(t.Name), s, 0);
        });
    for (const HostClass& c : Host.Classes) {
        // Host classes derive from TObject or from each other: the members of
        // the built-in classes work only on objects those classes made.
        Symbol* parent = find(UpperName(c.Parent.empty() ? "TObject" : c.Parent));
        // hostClasses is filled as the loop goes on. A parent must therefore be TObject itself or
        // a host class listed earlier; built-in classes such as TStrings, and classes listed
        // later, are refused.
        if (!parent || parent->Kind != SymbolKind::TypeName || parent->T->Kind != TypeKind::Class ||
            (parent->T->Class != ObjectClass && !hostClasses.count(parent->T->Class)))
            Fail(0, "Invalid host declaration of class " + c.Name + ": parent class '" + c.Parent +
                        "' is neither TObject nor a host class");
        ClassInfo* info = prog.Types.AddClass(UpperName(c.Name), parent->T->Class);
        hostClasses.insert(info);
        Symbol s;
        s.Kind = SymbolKind::TypeName;
        s.T = info->AsType;
        s.Spelling = c.Name;
        declare(UpperName(c.Name), s, 0);
    }
    // Second pass: every host class type now exists, so member headings can refer to any of them.
    for (const HostClass& c : Host.Classes)
        declareClassMembers(*const_cast<ClassInfo*>(find(UpperName(c.Name))->T->Class), c, false);
    // A routine heading becomes a HostRoutine symbol. Its T is the result type, which stays null
    // for a procedure, and its callback has no class name.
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
    // The variable text is a single type name. It takes the next global slot, is marked Used so no
    // unused-variable hint can name it, and is entered in prog.Globals with true, where script
    // globals get false.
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
            prog.Globals.push_back({UpperName(v.Name), s.T, true});
            declare(UpperName(v.Name), s, 0);
        });
}

// --- Types ---

const Type* Parser::parseTypeName() {
    // The position and spelling are taken before identifier() consumes the token, so the error
    // points at the name as written.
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

// Parses a full expression, so "2 * 5" is a valid bound that yields 10. The expression must be
// constant and ordinal; it is evaluated with an empty Context, and its type is reported through T
// when T is given.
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
    // Types nest (arrays of arrays, records in records): bounded like
    // statements and expressions, so that no script exhausts the stack.
    DepthGuard guard(*this, tok.Start);
    std::int32_t pos = tok.Start;
    switch (tok.Kind) {
    // Enum values are numbered from 0 in order: (A, B, C) gives 0, 1 and 2, with High 2. Each
    // value is declared in the current scope at its own position, so a clash with an existing name
    // is reported there.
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
            // The ordinal is the count of names before this one is pushed.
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
        // With a bracket this is a static array; without one it is a dynamic array (below).
        if (accept(TokenKind::LeftBracket)) {
            std::vector<std::pair<std::int64_t, std::int64_t>> bounds;
            for (;;) {
                std::int32_t at = tok.Start;
                std::int64_t low, high;
                // An index that names a type takes that type's range, so array[Boolean] gets the
                // Boolean type's Low and High. Any other index is read as constant low..high.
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
                // The subtraction is done in unsigned arithmetic so that wide int64 bounds cannot
                // overflow. [1..10] gives 9, and a dimension passes while its length minus one
                // stays below MaxArrayLength.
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
            // Several dimensions become nested arrays built from the last bound outward: [1..2,
            // 0..3] of T becomes an array of 1..2 whose elements are arrays of 0..3 of T. Only the
            // outermost type gets the name.
            for (auto it = bounds.rbegin(); it != bounds.rend(); ++it) {
                array = prog.Types.Add(TypeKind::Array);
                array->Low = it->first;
                array->High = it->second;
                array->Element = element;
                element = array;
            }
            array->Name = Name;
            // The whole type is checked again by its total cell count, since each dimension alone
            // may pass while their product does not.
            if (CellCount(array) > MaxArrayLength)
                Fail(elementPos, "Type too large");
            return array;
        }
        // A dynamic array has no bounds, so only its element type is read; "array of const" is
        // refused here.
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
        // Field groups are read until END. A semicolon before END is accepted, because the while
        // condition is tested again after it.
        while (tok.Kind != TokenKind::End) {
            std::vector<std::pair<std::string, std::string>> names;
            for (;;) {
                std::int32_t at = tok.Start;
                std::string spelled = spelling(tok);
                std::string field = identifier();
                // A new field name is checked against fields added from earlier groups; each
                // group's names all get that group's type.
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
        // A set's base must be ordinal with Low >= 0 and High <= 255. Thus "set of 0..255" is
        // accepted, while "set of 0..256" or "set of -1..3" is refused.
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
        // A procedural type holds only a signature, read just like a routine heading.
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
    // An identifier that names a type ends here. Any other identifier, such as an enum value or a
    // constant, falls through to be read as a subrange bound.
    if (tok.Kind == TokenKind::Identifier) {
        Symbol* s = find(upper(tok));
        if (s && s->Kind == SymbolKind::TypeName)
            return parseTypeName();
    }
    // A subrange: low..high of integers or characters.
    const Type* lowType = nullptr;
    // The low bound's type decides the kind. 1..10 becomes an unnamed Integer type named LONGINT,
    // 0..5000000000 is named INT64, and a subrange of an enum keeps the enum's value names.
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

// No parenthesis and "()" both give an empty list. Each group may start with var, const or out,
// and every name in the group gets that mode and type.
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
        // A parameter type is a type name, except that "array of ..." may be written inline here.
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
    // A function's result must be a type name, not an inline type.
    if (IsFunction) {
        expect(TokenKind::Colon);
        sig.Result = parseTypeName();
    }
    return sig;
}

// --- Declarations ---

void Parser::parseDeclarations(bool Global) {
    // Const, type and var sections may come in any order and be repeated. Procedures are allowed
    // only at global level, and any other token, such as BEGIN, ends the declarations.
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
        // With a declared type, the value is coerced first and then must still be constant.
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
        // Constants are marked Used, so finishProcedure never hints about them.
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
        // The name is declared only after its type is parsed, so a type cannot refer to itself.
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
            // The whole token is kept so that each variable's spelling and position can be
            // recovered after the type is read.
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
            // Global slots are numbered in declaration order across all var sections; local slots
            // come from newLocal.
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
    // Each directive must be followed by a semicolon. forward marks a heading-only declaration,
    // external is refused, and calling-convention and overload words are skipped.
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
    // A body that follows an undefined forward declaration completes it. A bare "procedure P;"
    // reuses the forward's signature, while a repeated heading must match it exactly.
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
        // A new procedure is owned by prog.Procedures, and order records declaration order for the
        // forward check and for Exports.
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
    // All parameters start unborrowed, so pass 0 compiles every value parameter as an ordinary
    // local.
    proc->Borrow.assign(proc->Sig.Params.size(), false);
    std::unordered_map<std::string, Symbol> scope;
    // Each pass resets the scope, frame, initializers and parameter tracking, so pass 1 rebuilds
    // the body from nothing.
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
            // By-reference parameters become RefParam. On pass 1, the string parameters that were
            // marked borrowed become read-only BorrowedParam symbols.
            s.Kind = p.ByRef()         ? SymbolKind::RefParam
                     : proc->Borrow[i] ? SymbolKind::BorrowedParam
                                       : SymbolKind::LocalVar;
            s.T = p.T;
            s.ReadOnly = p.Mode == ParamMode::Const || proc->Borrow[i];
            s.IsParam = true;
            // Parameters take frame slots 0 to n-1 in order; the result slot comes after them.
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
        // Only pass 0 can mark a parameter, so there are at most two passes. For F(S: String; N:
        // Integer), pass 1 runs only when S was never written.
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
    // These run on the final pass only.
    findEarlyExit(*proc);
    finishProcedure(*proc);
    locals = nullptr;
    current = nullptr;
}

// Marks the procedure as defined, then adds a hint, in declaration order, for each declared local
// variable that was never used. Parameters and Result are exempt.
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
    // The program header and the uses clause are optional, and the names in them are ignored.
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
        // The main block gets its own local scope, but it is not in order, so it is neither
        // exported nor checked as a forward.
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
    // Every procedure declared forward must have received a body by now.
    for (const Procedure* p : order)
        if (!p->Defined)
            Fail(p->DeclPos, "Unsatisfied forward declaration '" + p->Spelling + "'");
    // All globals, host variables included, are summed in 64 bits against the same limit as a
    // single type.
    std::uint64_t cells = 0;
    for (const GlobalVariable& g : prog.Globals)
        cells += CellCount(g.T);
    if (cells > MaxArrayLength)
        Fail(0, "Global variables take more memory than allowed");
}

// Lists every procedure in declaration order. A declaration is the result's export name followed,
// for each parameter, by " !" when it is passed by reference or " @" otherwise, and then the
// parameter type's export name.
std::vector<ProcedureExport> Parser::Exports() const {
    std::vector<ProcedureExport> out;
    for (const Procedure* p : order) {
        std::string declaration = ExportTypeName(p->Sig.Result);
        for (const Param& param : p->Sig.Params) {
            declaration += param.ByRef() ? " !" : " @";
            declaration += ExportTypeName(param.T);
        }
        out.push_back({p->Name, std::move(declaration)});
    }
    return out;
}

} // namespace tessaly::script
