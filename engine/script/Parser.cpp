/*
 * Holds the token, scope and entry-point parts of the recursive-descent compiler. The constructor
 * records the offset where each line starts in the Program, so error positions can later become
 * line and column. next, accept and expect advance the lexer, and they throw a CompileError for
 * invalid or unterminated tokens and for mismatches. find and declare work on upper-case names and
 * search the open procedure's locals before the globals. Compile runs DeclareSystem, DeclareHost
 * and CompileScript in that order, turns the first CompileError into an error message, formats
 * every message, and hands out the program only on success.
 */
#include "engine/script/Parser.h"

#include <algorithm>
#include <cctype>

namespace tessaly::script {

namespace {

// The listed punctuation and identifier kinds get spelled-out messages; any other kind falls back
// to the text TokenKindName gives for it, quoted and followed by " expected".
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
    default: {
        // Appended, not joined with +, which GCC 12 warns about wrongly at -O3.
        std::string text = "'";
        text += TokenKindName(K);
        text += "' expected";
        return text;
    }
    }
}

} // namespace

// Each byte is cast to unsigned char before std::toupper, because passing a negative char value to
// it is undefined.
std::string UpperName(std::string_view S) {
    std::string out(S);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

DepthGuard::DepthGuard(Parser& P, std::int32_t Pos) : p(P) {
    // Past options.MaxNesting the increment is undone before failing: the throw leaves the
    // constructor, so this guard's destructor never runs to decrement depth.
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
    // The consumed token moves into prev, so callers can still read the token they just accepted.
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
        // At end of text the end-of-file message is used instead of the token-specific one.
        if (tok.Kind == TokenKind::EndOfText)
            Fail(tok.Start, "Unexpected end of file");
        Fail(tok.Start, expectedText(K));
    }
    next();
}

std::string Parser::upper(const Token& T) const {
    return UpperName(TokenText(src, T));
}

std::string Parser::identifier() {
    if (tok.Kind != TokenKind::Identifier)
        Fail(tok.Start,
             tok.Kind == TokenKind::EndOfText ? "Unexpected end of file" : "Identifier expected");
    // The upper-cased name makes lookups case-insensitive; spelling() keeps the original text for
    // messages.
    std::string name = upper(tok);
    next();
    return name;
}

// --- Scopes ---

Symbol* Parser::find(const std::string& Name) {
    // Locals shadow globals; locals is null while no procedure is open, and then only globals are
    // searched.
    if (locals) {
        auto it = locals->find(Name);
        if (it != locals->end())
            return &it->second;
    }
    auto it = globals.find(Name);
    return it != globals.end() ? &it->second : nullptr;
}

void Parser::declare(const std::string& Name, Symbol S, std::int32_t Pos) {
    // A local may shadow a global, but a duplicate within the same scope fails. Spelling falls
    // back to the upper-case key when the caller gave none.
    auto& scope = locals ? *locals : globals;
    S.DeclPos = Pos;
    if (S.Spelling.empty())
        S.Spelling = Name;
    if (!scope.emplace(Name, S).second)
        Fail(Pos, "Duplicate identifier '" + S.Spelling + "'");
    // The unordered map loses declaration order, so localOrder keeps it for hints.
    if (locals)
        localOrder.push_back(Name);
}

std::int32_t Parser::newLocal(const Type* T) {
    // Each local takes the next frame slot. Records and arrays are also listed in Inits so that
    // each call gets a fresh aggregate for that slot.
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
    // Only expressions recorded in stringParams as reads of a string value parameter count; for
    // those, the parameter's index is marked as written.
    auto it = stringParams.find(E);
    if (it != stringParams.end())
        paramWritten[it->second] = true;
}

// --- Entry point ---

CompileResult Compile(std::string_view Source, const HostRegistry& Host,
                      const CompileOptions& Options) {
    CompileResult result;
    auto prog = std::make_shared<Program>();
    // The parser keeps a view of this copy, so text must outlive parser; both live until the
    // function returns.
    std::string text(Source);
    Parser parser(text, *prog, Options, result.Messages);
    // Only the first error is reported, because a CompileError ends the compile; messages added
    // before it stay in Messages.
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
    // Every message, hints and warnings included, gets its line and column from LineStarts and a
    // Text such as "[Error] (3:7): Identifier expected".
    for (CompilerMessage& m : result.Messages) {
        prog->LineColumn(m.Position, m.Line, m.Column);
        const char* kind = m.Kind == MessageKind::Error     ? "[Error]"
                           : m.Kind == MessageKind::Warning ? "[Warning]"
                                                            : "[Hint]";
        m.Text = std::string(kind) + " (" + std::to_string(m.Line) + ":" +
                 std::to_string(m.Column) + "): " + m.Message;
    }
    // On failure, Procedures and Compiled stay empty.
    if (result.Success) {
        result.Procedures = parser.Exports();
        result.Compiled = std::move(prog);
    }
    return result;
}

} // namespace tessaly::script
