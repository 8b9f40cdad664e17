#include "engine/minify/JsMinifier.h"

#include "engine/markup/StringWriter.h"

#include <array>
#include <limits>

namespace tessaly {

namespace {

// Facts the scanner records on significant tokens:
// - jfNewlineBefore: a line break since the previous significant token;
// - jfEndsExpr: a statement may end here (for line breaks);
// - jfControlHead: ")" closing the head of if, for, while, ... or a function;
// - jfRestricted: return, break, continue, throw, yield (no line break after),
//   "}" closing the body of an arrow function and a name declared by var, let
//   or const (where nothing but a value or the next name can follow, a line
//   break before anything else ends the statement);
// - jfAfterDot: a word read as a property name after ".";
// - jfDivisionAfter: an operand ends here, so a "/" after it divides;
// - jfObjectBrace, jfClassBody: "{" of an object literal or pattern, of a class.
constexpr std::uint8_t jfNewlineBefore = 1;
constexpr std::uint8_t jfEndsExpr = 2;
constexpr std::uint8_t jfControlHead = 4;
constexpr std::uint8_t jfRestricted = 8;
constexpr std::uint8_t jfAfterDot = 16;
constexpr std::uint8_t jfDivisionAfter = 32;
constexpr std::uint8_t jfObjectBrace = 64;
constexpr std::uint8_t jfClassBody = 128;

constexpr std::array<std::string_view, 77> protectedAtStart = {
    "and",        "break",     "delete",      "function",     "return",      "typeof",
    "case",       "do",        "if",          "switch",       "var",         "catch",
    "else",       "in",        "this",        "void",         "continue",    "false",
    "instanceof", "throw",     "while",       "debugger",     "finally",     "new",
    "true",       "with",      "default",     "for",          "null",        "try",
    "label",      "abstract",  "double",      "goto",         "native",      "static",
    "boolean",    "enum",      "implements",  "package",      "super",       "byte",
    "export",     "import",    "private",     "synchronized", "char",        "extends",
    "int",        "protected", "throws",      "class",        "final",       "interface",
    "public",     "transient", "const",       "float",        "long",        "short",
    "volatile",   "document",  "Array",       "Event",        "external",    "history",
    "location",   "Math",      "locationbar", "menubar",      "personalbar", "scrollbars",
    "statusbar",  "toolbar",   "Number",      "screen",       "window"};

// Names a generated name must never be although they are not protected: words
// reserved by later editions of the language and globals that cannot be
// declared over.
constexpr std::array<std::string_view, 9> reservedForNames = {
    "let", "yield", "await", "eval", "arguments", "NaN", "Infinity", "undefined", "async"};

// Keywords after which an expression cannot end: a "/" after them starts a
// regular expression, and a line break after them is no statement end.
constexpr std::array<std::string_view, 28> operatorKeywords = {
    "return", "typeof", "instanceof", "in",       "of",    "new",     "delete",
    "void",   "throw",  "case",       "do",       "else",  "yield",   "await",
    "var",    "const",  "if",         "for",      "while", "with",    "switch",
    "catch",  "try",    "finally",    "function", "class", "extends", "default"};

// Words that are keywords in some places only: never renamed, so that
// "get x()", "import a from", "for (x of y)" keep their meaning.
constexpr std::array<std::string_view, 12> contextualKeywords = {
    "from", "as", "of", "get", "set", "async", "static", "let", "yield", "await", "target", "meta"};

constexpr std::array<std::string_view, 5> restrictedKeywords = {"return", "break", "continue",
                                                                "throw", "yield"};

constexpr std::array<std::string_view, 7> controlKeywords = {"if",     "for",   "while",   "with",
                                                             "switch", "catch", "function"};

// The words of the lists are never empty; their length and first letter are
// compared before the whole word, which most words fail.
template <std::size_t N>
bool OneOf(std::string_view Word, const std::array<std::string_view, N>& Words) {
    for (std::string_view w : Words)
        if (w.size() == Word.size() && w[0] == Word[0] && w == Word)
            return true;
    return false;
}

bool IsDigit(unsigned char C) {
    return C >= '0' && C <= '9';
}
bool IsIdentStart(unsigned char C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_' || C == '$' || C >= 0x80;
}
bool IsIdentPart(unsigned char C) {
    return IsIdentStart(C) || IsDigit(C);
}
bool IsWhite(const TToken* T) {
    return T != nullptr && (T->Kind == jtSpace || T->Kind == jtNewline);
}
bool IsComment(const TToken* T) {
    return T->Kind == jtLineComment || T->Kind == jtBlockComment;
}
bool IsSignificant(const TToken* T) {
    return !IsWhite(T) && !IsComment(T) && T->Kind != jtStart && T->Kind != jtEnd;
}
// Text is never empty; its first character is compared before the whole.
bool Is(const TToken* T, std::uint8_t Kind, std::string_view Text) {
    return T != nullptr && T->Kind == Kind && T->Text.size() == Text.size() &&
           T->Text[0] == Text[0] && T->Text == Text;
}
bool IsPunct(const TToken* T, std::string_view Text) {
    return Is(T, jtPunctuation, Text);
}
bool IsOp(const TToken* T, std::string_view Text) {
    return Is(T, jtOperator, Text);
}

const TToken* PrevSignificant(const TToken* T) {
    for (T = T->Prev; T != nullptr; T = T->Prev)
        if (IsSignificant(T))
            return T;
    return nullptr;
}
const TToken* NextSignificant(const TToken* T) {
    for (T = T->Next; T != nullptr; T = T->Next)
        if (IsSignificant(T))
            return T;
    return nullptr;
}

// A decimal integer without a point or exponent: a "." after it would be read
// as its decimal point.
bool IsPlainInteger(std::string_view Number) {
    if (Number.size() > 1 && Number[0] == '0' &&
        (Number[1] == 'x' || Number[1] == 'X' || Number[1] == 'o' || Number[1] == 'O' ||
         Number[1] == 'b' || Number[1] == 'B'))
        return false;
    for (char c : Number)
        if (!IsDigit(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

// Whether L and R, written with nothing between them, would be read as other
// tokens: two names or numbers running together, "+" "+", "-" "-", "/" "/"
// (a comment), "<" "!" and "-" ">" (the HTML-like comments), "<" "/" (an end
// tag inside a page), a number followed by a name or a ".".
bool SpaceNeeded(const TToken* L, const TToken* R) {
    if (L == nullptr || R == nullptr || L->Kind == jtStart || R->Kind == jtEnd || L->Text.empty() ||
        R->Text.empty())
        return false;
    const auto l = static_cast<unsigned char>(L->Text.back());
    const auto r = static_cast<unsigned char>(R->Text.front());
    if (IsIdentPart(l) && (IsIdentPart(r) || r == '\\'))
        return true;
    if (L->Kind == jtNumber &&
        (IsIdentStart(r) || r == '\\' || (r == '.' && IsPlainInteger(L->Text))))
        return true;
    if ((l == '+' || l == '-') && r == l)
        return true;
    return (l == '/' && (r == '/' || r == '*')) || (l == '<' && (r == '!' || r == '/')) ||
           (l == '-' && r == '>') || (l == '?' && r == '.');
}

// Whether removing the line break between the significant tokens L and R
// would change how automatic semicolon insertion reads the code.
bool NewlineNeeded(const TToken* L, const TToken* R) {
    if (L == nullptr || R == nullptr)
        return false;
    if ((L->Flags & jfRestricted) != 0) {
        if (IsPunct(L, "}"))
            return !(IsPunct(R, ")") || IsPunct(R, "]") || IsPunct(R, "}") || IsPunct(R, ",") ||
                     IsPunct(R, ";") || IsPunct(R, ":"));
        if (L->Kind == jtWord && !OneOf(L->Text, restrictedKeywords))
            return !(IsOp(R, "=") || IsPunct(R, ",") || IsPunct(R, ";") || IsPunct(R, "}") ||
                     Is(R, jtWord, "in") || Is(R, jtWord, "of"));
        return true;
    }
    const bool lEnds = (L->Flags & jfEndsExpr) != 0;
    if (lEnds && (IsOp(L, "++") || IsOp(L, "--"))) {
        if (R->Kind == jtPunctuation)
            return !(R->Text == ")" || R->Text == "]" || R->Text == "}" || R->Text == "," ||
                     R->Text == ";" || R->Text == ":" || R->Text == "?");
        if (R->Kind == jtOperator)
            return R->Text == "++" || R->Text == "--" || R->Text == "!" || R->Text == "~";
        return true;
    }
    if (!lEnds)
        return false;
    if (R->Kind == jtOperator)
        return R->Text == "++" || R->Text == "--" || R->Text == "!" || R->Text == "~";
    if (R->Kind == jtPunctuation) {
        if (R->Text == "{")
            return !(IsPunct(L, ")") && (L->Flags & jfControlHead) != 0);
        return R->Text == "#" || R->Text == "@";
    }
    return false;
}

// What an open bracket belongs to. The scanner follows them to tell a block's
// "}" (after which "/" starts a regular expression) from an object literal's,
// and the renaming writer to tell property names from variables.
enum class TScope : char {
    Block,
    Object,
    ClassBody,
    FunctionBody, // the body of a function expression: "/" after it divides
    ArrowBody,    // the body of an arrow function: a line break after it ends the statement
    Paren,
    ControlParen,  // the head of if, for, while, ... or a function declaration
    FunctionParen, // the parameters of a function expression
    Bracket,
    Template,
    Imports,     // (renaming) the names of an import, or of an export with "from"
    LocalExports // (renaming) the names of an export of the module's own variables
};

struct TScopeState {
    TScope Kind;
    int OpenTernaries; // "?" still waiting for their ":" at this level
};

// Whether a "{" after Prev opens an object literal (or a destructuring
// pattern) rather than a block.
bool OpensObject(const TToken* Prev, bool AfterTernaryColon, TScope Enclosing) {
    if (Prev == nullptr)
        return false;
    switch (Prev->Kind) {
    case jtOperator:
        return Prev->Text != "=>";
    case jtPunctuation:
        if (Prev->Text == ":")
            return AfterTernaryColon || Enclosing == TScope::Object;
        return Prev->Text == "(" || Prev->Text == "[" || Prev->Text == "," || Prev->Text == "?" ||
               Prev->Text == "...";
    case jtWord:
        return (Prev->Flags & jfAfterDot) == 0 &&
               (Prev->Text == "return" || Prev->Text == "typeof" || Prev->Text == "yield" ||
                Prev->Text == "await" || Prev->Text == "in" || Prev->Text == "of" ||
                Prev->Text == "void" || Prev->Text == "delete" || Prev->Text == "throw" ||
                Prev->Text == "var" || Prev->Text == "let" || Prev->Text == "const" ||
                Prev->Text == "case");
    case jtTemplate:
        return Prev->Text.ends_with("${");
    default:
        return false;
    }
}

// Whether a statement may begin after Last (the previous significant token,
// Before the one before it), so that a "function" there declares a function
// rather than being an expression.
bool StatementStartsAfter(const TToken* Last, const TToken* Before, bool LineBreak,
                          bool TernaryColon, TScope Enclosing) {
    if (Is(Last, jtWord, "async") && (Last->Flags & jfAfterDot) == 0)
        return StatementStartsAfter(Before, nullptr, false, TernaryColon, Enclosing);
    if (Last == nullptr)
        return true;
    if (LineBreak && (Last->Flags & (jfEndsExpr | jfRestricted)) != 0)
        return true;
    if (Last->Kind == jtPunctuation) {
        if (Last->Text == ":")
            return !TernaryColon && Enclosing != TScope::Object;
        return Last->Text == ";" || Last->Text == "{" || Last->Text == "}" ||
               (Last->Flags & jfControlHead) != 0;
    }
    return Last->Kind == jtWord && (Last->Flags & jfAfterDot) == 0 &&
           (Last->Text == "else" || Last->Text == "do" || Last->Text == "export" ||
            Last->Text == "default");
}

} // namespace

TJSC::TJSC() {
    for (std::string_view name : protectedAtStart)
        protectedNames.Add(name, " ");
}

void TJSC::SetSource(std::string_view Text) {
    tokens.Clear();
    source.assign(Text);
    processed = false;
    Scan();
}

std::size_t TJSC::ScanWord(std::size_t From) const {
    const std::size_t n = source.size();
    std::size_t i = From;
    while (i < n) {
        const auto c = static_cast<unsigned char>(source[i]);
        if (IsIdentPart(c)) {
            ++i;
        } else if (c == '\\' && i + 1 < n && source[i + 1] == 'u') {
            i += 2;
            if (i < n && source[i] == '{') {
                while (i < n && source[i] != '}')
                    ++i;
                if (i < n)
                    ++i;
            }
        } else {
            break;
        }
    }
    return i;
}

std::size_t TJSC::ScanNumber(std::size_t From) const {
    const std::size_t n = source.size();
    std::size_t i = From;
    auto digits = [&] {
        while (i < n && (IsDigit(static_cast<unsigned char>(source[i])) || source[i] == '_'))
            ++i;
    };
    if (source[i] == '0' && i + 1 < n &&
        std::string_view("xXoObB").find(source[i + 1]) != std::string_view::npos) {
        i += 2;
        while (i < n && (IsIdentPart(static_cast<unsigned char>(source[i]))))
            ++i;
        return i;
    }
    digits();
    if (i < n && source[i] == '.' && (i + 1 >= n || source[i + 1] != '.')) {
        ++i;
        digits();
    }
    if (i < n && (source[i] == 'e' || source[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < n && (source[j] == '+' || source[j] == '-'))
            ++j;
        if (j < n && IsDigit(static_cast<unsigned char>(source[j]))) {
            i = j;
            digits();
        }
    }
    if (i < n && source[i] == 'n')
        ++i;
    return i;
}

// A piece of a template literal from the character after "`" or "}": up to
// and including the closing "`", or up to and including the next "${".
std::size_t TJSC::ScanTemplate(std::size_t From) const {
    const std::size_t n = source.size();
    std::size_t i = From;
    while (i < n) {
        const char c = source[i];
        if (c == '\\')
            i += 2;
        else if (c == '`')
            return i + 1;
        else if (c == '$' && i + 1 < n && source[i + 1] == '{')
            return i + 2;
        else
            ++i;
    }
    return n;
}

// A regular expression from its opening "/": escapes and character classes
// are skipped, a line break ends an unclosed one, the flags belong to it.
std::size_t TJSC::ScanRegExp(std::size_t From) const {
    const std::size_t n = source.size();
    std::size_t i = From + 1;
    bool inClass = false;
    while (i < n) {
        const char c = source[i];
        if (c == '\n' || c == '\r')
            return i;
        if (c == '\\') {
            i += 2;
            continue;
        }
        ++i;
        if (c == '[')
            inClass = true;
        else if (c == ']')
            inClass = false;
        else if (c == '/' && !inClass)
            break;
    }
    if (i > n)
        return n;
    while (i < n && IsIdentPart(static_cast<unsigned char>(source[i])))
        ++i;
    return i;
}

void TJSC::Scan() {
    const std::size_t n = source.size();
    const std::string_view src(source);
    tokens.Append(jtStart, {});
    const TToken* lastSig = nullptr;  // the previous significant token
    const TToken* lastSig2 = nullptr; // the one before it
    bool lineBreak = false;           // a line break since lastSig
    std::vector<TScopeState> scopes{{TScope::Block, 0}};
    std::size_t classLevel = 0;       // scope depth at which "class" waits for its body
    bool ternaryColon = false;        // the last ":" closed a "?"
    bool functionExpression = false;  // the last "function" is an expression
    const TToken* bodyNext = nullptr; // ")" after which a function expression's body opens
    // The scope depth of the var, let or const whose names are being read
    // (0: none), and whether a word read next is one of its names.
    std::size_t declarationLevel = 0;
    bool bindingNext = false;
    std::size_t pos = 0;
    while (pos < n) {
        const char c = source[pos];
        const auto uc = static_cast<unsigned char>(c);
        const char next = pos + 1 < n ? source[pos + 1] : '\0';
        std::uint8_t kind = jtPunctuation;
        std::size_t end = pos + 1;
        std::uint8_t flags = 0;
        bool closesFunctionParen = false;
        const bool afterDot = IsPunct(lastSig, ".") || IsPunct(lastSig, "?.");
        if (c == ' ' || c == '\t') {
            kind = jtSpace;
            while (end < n && (source[end] == ' ' || source[end] == '\t'))
                ++end;
        } else if (c == '\n' || c == '\r') {
            kind = jtNewline;
            if (next == (c == '\n' ? '\r' : '\n'))
                ++end;
            lineBreak = true;
        } else if (IsIdentStart(uc) || (c == '\\' && next == 'u')) {
            kind = jtWord;
            end = ScanWord(pos);
            const std::string_view word = src.substr(pos, end - pos);
            if (afterDot)
                flags = jfEndsExpr | jfDivisionAfter | jfAfterDot;
            else if (!OneOf(word, operatorKeywords))
                flags = jfEndsExpr | jfDivisionAfter;
            if (!afterDot && (bindingNext || OneOf(word, restrictedKeywords)))
                flags |= jfRestricted;
            if (!afterDot && word == "class")
                classLevel = scopes.size();
            if (!afterDot && word == "function")
                functionExpression = !StatementStartsAfter(lastSig, lastSig2, lineBreak,
                                                           ternaryColon, scopes.back().Kind);
        } else if (IsDigit(uc) || (c == '.' && IsDigit(static_cast<unsigned char>(next)))) {
            kind = jtNumber;
            end = ScanNumber(pos);
            flags = jfEndsExpr | jfDivisionAfter;
        } else if (c == '"' || c == '\'') {
            kind = jtString;
            while (end < n && source[end] != c)
                end += source[end] == '\\' ? 2 : 1;
            end = end < n ? end + 1 : n;
            flags = jfEndsExpr | jfDivisionAfter;
        } else if (c == '`') {
            kind = jtTemplate;
            end = ScanTemplate(pos + 1);
        } else if (c == '}' && scopes.size() > 1 && scopes.back().Kind == TScope::Template) {
            scopes.pop_back();
            kind = jtTemplate;
            end = ScanTemplate(pos + 1);
        } else if (c == '/' && next == '/') {
            kind = jtLineComment;
            end = source.find_first_of("\r\n", pos);
        } else if (c == '/' && next == '*') {
            kind = jtBlockComment;
            const std::size_t close = source.find("*/", pos + 2);
            end = close == std::string::npos ? n : close + 2;
            if (src.substr(pos, end - pos).find_first_of("\r\n") != std::string_view::npos)
                lineBreak = true;
        } else if (c == '/') {
            if (lastSig == nullptr || (lastSig->Flags & jfDivisionAfter) == 0) {
                kind = jtRegExp;
                end = ScanRegExp(pos);
                flags = jfEndsExpr | jfDivisionAfter;
            } else {
                kind = jtOperator;
            }
        } else if (c == '<' && src.substr(pos, 4) == "<!--") {
            kind = jtLineComment;
            end = source.find_first_of("\r\n", pos);
        } else if (c == '-' && src.substr(pos, 3) == "-->" && (lastSig == nullptr || lineBreak)) {
            kind = jtLineComment;
            end = source.find_first_of("\r\n", pos);
        } else if (c == '#' && pos == 0 && next == '!') {
            kind = jtOther;
            end = source.find_first_of("\r\n", pos);
        } else if (c == '!' || c == '*' || c == '<' || c == '=' || c == '>') {
            kind = jtOperator;
            if (next == '=' || (c == '=' && next == '>'))
                ++end;
        } else if (c == '&' || c == '|') {
            kind = jtOperator;
            if (next == c)
                ++end;
        } else if (c == '+' || c == '-') {
            kind = jtOperator;
            if (next == c || next == '=')
                ++end;
            if (next == c && lastSig != nullptr && (lastSig->Flags & jfDivisionAfter) != 0 &&
                !lineBreak)
                flags = jfEndsExpr | jfDivisionAfter; // postfix ++ or --
        } else if (c == '~') {
            kind = jtOperator;
        } else if (c == '.' && src.substr(pos, 3) == "...") {
            end = pos + 3;
        } else if (c == '?' &&
                   (next == '?' ||
                    (next == '.' &&
                     (pos + 2 >= n || !IsDigit(static_cast<unsigned char>(source[pos + 2])))))) {
            end = pos + 2; // "??" and "?." are no conditional operator
        } else if (std::string_view("(),.;[]{}#%:?@\\^").find(c) != std::string_view::npos) {
            TScopeState& scope = scopes.back();
            switch (c) {
            case '(': {
                const bool functionParen =
                    lastSig != nullptr && lastSig->Kind == jtWord &&
                    (lastSig->Flags & jfAfterDot) == 0 &&
                    (lastSig->Text == "function" || Is(lastSig2, jtWord, "function"));
                const bool controlParen = lastSig != nullptr && lastSig->Kind == jtWord &&
                                          (lastSig->Flags & jfAfterDot) == 0 &&
                                          OneOf(lastSig->Text, controlKeywords);
                scopes.push_back({functionParen && functionExpression ? TScope::FunctionParen
                                  : functionParen || controlParen     ? TScope::ControlParen
                                                                      : TScope::Paren,
                                  0});
                break;
            }
            case ')':
                flags =
                    jfEndsExpr | (scope.Kind == TScope::Paren ? jfDivisionAfter : jfControlHead);
                break;
            case ']':
                flags = jfEndsExpr | jfDivisionAfter;
                break;
            case '}':
                // After a block "/" starts a regular expression; after an
                // object literal or a function expression it divides.
                flags =
                    jfEndsExpr | (scope.Kind == TScope::Object || scope.Kind == TScope::FunctionBody
                                      ? jfDivisionAfter
                                      : 0);
                if (scope.Kind == TScope::ArrowBody)
                    flags |= jfRestricted;
                break;
            case '{': {
                TScope opened = TScope::Block;
                if (classLevel == scopes.size()) {
                    opened = TScope::ClassBody;
                    classLevel = 0;
                    flags = jfClassBody;
                } else if (lastSig != nullptr && lastSig == bodyNext) {
                    opened = TScope::FunctionBody;
                } else if (IsOp(lastSig, "=>")) {
                    opened = TScope::ArrowBody;
                } else if (OpensObject(lastSig, ternaryColon, scope.Kind)) {
                    opened = TScope::Object;
                    flags = jfObjectBrace;
                }
                scopes.push_back({opened, 0});
                break;
            }
            case '[':
                scopes.push_back({TScope::Bracket, 0});
                break;
            case '?':
                ++scope.OpenTernaries;
                break;
            case ':':
                ternaryColon = scope.OpenTernaries > 0;
                if (ternaryColon)
                    --scope.OpenTernaries;
                break;
            default:
                break;
            }
            closesFunctionParen = c == ')' && scope.Kind == TScope::FunctionParen;
            if ((c == ')' || c == ']' || c == '}') && scopes.size() > 1)
                scopes.pop_back();
        } else {
            kind = jtOther;
        }
        if (end == std::string::npos || end > n)
            end = n;
        if (kind == jtTemplate) {
            if (src.substr(pos, end - pos).ends_with("${") && end - pos >= 3)
                scopes.push_back({TScope::Template, 0});
            else
                flags = jfEndsExpr | jfDivisionAfter;
        }
        const bool significant = kind != jtSpace && kind != jtNewline && kind != jtLineComment &&
                                 kind != jtBlockComment && kind != jtOther;
        if (significant && lineBreak)
            flags |= jfNewlineBefore;
        TToken* t = tokens.Append(kind, src.substr(pos, end - pos), flags);
        if (closesFunctionParen)
            bodyNext = t;
        if (significant) {
            if (scopes.size() < declarationLevel ||
                (IsPunct(t, ";") && scopes.size() == declarationLevel))
                declarationLevel = 0;
            bindingNext = false;
            if (kind == jtWord && !afterDot &&
                (t->Text == "var" || t->Text == "let" || t->Text == "const")) {
                declarationLevel = scopes.size();
                bindingNext = true;
            } else if (IsPunct(t, ",") && scopes.size() == declarationLevel) {
                bindingNext = true;
            }
            lastSig2 = lastSig;
            lastSig = t;
            lineBreak = false;
        }
        pos = end;
    }
    tokens.Append(jtEnd, {});
}

// Deletes the comments. A block comment that holds a line break leaves a line
// break (automatic semicolon insertion reads it as one); any other block
// comment leaves a space, so that the tokens around it stay apart. A line
// comment ends before its line break, which stays.
void TJSC::DeleteComments() {
    for (TToken* t = tokens.First(); t != nullptr;) {
        TToken* next = t->Next;
        if (t->Kind == jtLineComment) {
            tokens.Unlink(t);
        } else if (t->Kind == jtBlockComment) {
            const bool multiLine = t->Text.find_first_of("\r\n") != std::string_view::npos;
            t->Kind = multiLine ? jtNewline : jtSpace;
            t->Text = multiLine ? "\n" : " ";
        }
        t = next;
    }
}

// Whether the white-space token White may go. It must stay when it is the last
// line break between two tokens that automatic semicolon insertion separates
// (or after a kept line comment), or the last white space between two tokens
// that would otherwise run together.
bool TJSC::MayDelete(const TToken* White) const {
    bool otherWhite = false;
    bool otherNewline = false;
    const TToken* l = White->Prev;
    for (; IsWhite(l); l = l->Prev) {
        otherWhite = true;
        otherNewline = otherNewline || l->Kind == jtNewline;
    }
    const TToken* r = White->Next;
    for (; IsWhite(r); r = r->Next) {
        otherWhite = true;
        otherNewline = otherNewline || r->Kind == jtNewline;
    }
    if (White->Kind == jtNewline && !otherNewline) {
        if (l != nullptr && (l->Kind == jtLineComment || l->Kind == jtOther))
            return false;
        // "-->" is a comment only at the start of a line.
        if (r != nullptr && r->Kind == jtLineComment && r->Text.starts_with("-->"))
            return false;
        const TToken* lSig = l != nullptr && IsSignificant(l) ? l : PrevSignificant(White);
        const TToken* rSig = r != nullptr && IsSignificant(r) ? r : NextSignificant(White);
        if (NewlineNeeded(lSig, rSig))
            return false;
    }
    return otherWhite || !SpaceNeeded(l, r);
}

// Deletes the white space before every punctuation and operator token, and
// after it; after ")", "]" and "}" only spaces go, so a line break after a
// closing bracket stays. White space that MayDelete keeps is left.
void TJSC::OperatorPass() {
    for (TToken* t = tokens.First(); t != nullptr; t = t->Next) {
        if (t->Kind != jtPunctuation && t->Kind != jtOperator)
            continue;
        for (TToken* w = t->Prev; IsWhite(w);) {
            TToken* prev = w->Prev;
            if (MayDelete(w))
                tokens.Unlink(w);
            w = prev;
        }
        const bool closing =
            t->Kind == jtPunctuation && (t->Text == ")" || t->Text == "]" || t->Text == "}");
        for (TToken* w = t->Next; IsWhite(w);) {
            TToken* next = w->Next;
            if ((!closing || w->Kind == jtSpace) && MayDelete(w))
                tokens.Unlink(w);
            w = next;
        }
    }
}

namespace {

// The first token to write: after the start token and one line break.
const TToken* FirstWritten(const TToken* First) {
    const TToken* t = First != nullptr ? First->Next : nullptr;
    if (t != nullptr && t->Kind == jtNewline)
        t = t->Next;
    return t;
}

void WriteToken(TStringWriter& Writer, const TToken* T) {
    if (T->Kind == jtNewline)
        Writer.WriteChar('\n');
    else if (T->Kind == jtSpace)
        Writer.WriteChar(' ');
    else
        Writer.WriteString(T->Text);
}

void TakeTrimmed(const TStringWriter& Writer, std::string& Output) {
    Output.assign(Writer.View());
    TrimTrailingWhiteSpace(Output);
}

} // namespace

void TJSC::WritePlain(std::string& Output) const {
    TStringWriter writer(std::string(source.size() + 1, '\0'));
    for (const TToken* t = FirstWritten(tokens.First()); t != nullptr && t->Kind != jtEnd;
         t = t->Next)
        WriteToken(writer, t);
    TakeTrimmed(writer, Output);
}

std::string TJSC::NewName() {
    return NewNameFor({});
}

std::string TJSC::NewNameFor(std::string_view Name) {
    static constexpr std::string_view digits =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string name;
    do {
        name.clear();
        std::uint32_t value = static_cast<std::uint32_t>(nameCounter);
        do {
            name += digits[value % 62];
            value /= 62;
        } while (value != 0);
        ++nameCounter;
    } while (IsDigit(static_cast<unsigned char>(name[0])) || renameMap.Contains(name) ||
             protectedNames.Contains(name) || OneOf(name, reservedForNames) ||
             (name != Name && wordsOfPiece.Contains(name)));
    return name;
}

std::string TJSC::ShortNameFor(std::string_view Name) {
    if (const THashItem* item = *renameMap.Find(Name))
        return item->value;
    std::string name = NewNameFor(Name);
    renameMap.Add(Name, name);
    return name;
}

namespace {

// Whether the "{" Brace opens the list of names of an import or export:
// after "import" or "export", or after "import name,".
bool OpensSpecifiers(const TToken* Brace) {
    const TToken* before = PrevSignificant(Brace);
    if (IsPunct(before, ",")) {
        const TToken* name = PrevSignificant(before);
        if (name == nullptr || name->Kind != jtWord)
            return false;
        before = PrevSignificant(name);
        return Is(before, jtWord, "import") && (before->Flags & jfAfterDot) == 0;
    }
    return before != nullptr && before->Kind == jtWord && (before->Flags & jfAfterDot) == 0 &&
           (before->Text == "import" || before->Text == "export");
}

// Whether the list of names opened by Brace names the module's own variables:
// an export without "from" after its "}".
bool ExportsLocals(const TToken* Brace) {
    if (!Is(PrevSignificant(Brace), jtWord, "export"))
        return false;
    const TToken* t = NextSignificant(Brace);
    while (t != nullptr && !IsPunct(t, "}"))
        t = NextSignificant(t);
    return t == nullptr || !Is(NextSignificant(t), jtWord, "from");
}

bool IsModifier(const TToken* T) {
    return T != nullptr && ((T->Kind == jtWord && (T->Text == "get" || T->Text == "set" ||
                                                   T->Text == "async" || T->Text == "static")) ||
                            IsOp(T, "*"));
}

} // namespace

// Writes the tokens as WritePlain does, replacing the names of variables
// declared with "var" by short names. After "var" each declared name gets an
// entry in the rename map; elsewhere a name with an entry is replaced unless
// it is a property name (after "." or "#", a key or method name of an object
// literal or class body), a label, or a word that is a keyword in some places
// ("get", "from", "of", ...).
// A shorthand property whose variable is renamed is written as "key:short".
// The name after "function" (when there is one) and the parameters are
// written unchanged, and the parameters become protected names. No generated
// name is a word of this piece of code.
void TJSC::WriteRenamed(std::string& Output) {
    wordsOfPiece.Clear();
    {
        const TToken* prevSignificant = nullptr;
        for (const TToken* t = tokens.First(); t != nullptr && t->Kind != jtEnd; t = t->Next) {
            if (!IsSignificant(t))
                continue;
            if (t->Kind == jtWord && (t->Flags & jfAfterDot) == 0 &&
                !IsPunct(prevSignificant, "#") && !wordsOfPiece.Contains(t->Text))
                wordsOfPiece.Add(t->Text, " ");
            prevSignificant = t;
        }
    }
    enum { stNormal, stDeclaring, stExporting, stAfterFunction, stParameters } state = stNormal;
    std::vector<TScope> scopes{TScope::Block};
    const TToken* prev = nullptr;
    TStringWriter writer(std::string(source.size() + 1, '\0'));
    for (const TToken* t = FirstWritten(tokens.First()); t != nullptr && t->Kind != jtEnd;
         t = t->Next) {
        if (!IsSignificant(t)) {
            WriteToken(writer, t);
            continue;
        }
        if (t->Kind == jtWord) {
            const TToken* next = NextSignificant(t);
            const TScope scope = scopes.back();
            const bool propertyName = (t->Flags & jfAfterDot) != 0 || IsPunct(prev, "#");
            const bool keyPosition =
                IsPunct(prev, "{") || IsPunct(prev, ",") ||
                (IsModifier(prev) && prev != nullptr &&
                 (IsPunct(PrevSignificant(prev), "{") || IsPunct(PrevSignificant(prev), ",")));
            const bool objectKey = scope == TScope::Object && keyPosition &&
                                   (IsPunct(next, ":") || IsPunct(next, "("));
            const bool shorthand = scope == TScope::Object && keyPosition && !objectKey &&
                                   (IsPunct(next, ",") || IsPunct(next, "}") || IsOp(next, "="));
            // A member name, also one that starts a line after a field
            // without ";".
            const bool classMember =
                scope == TScope::ClassBody &&
                (prev == nullptr || IsPunct(prev, "{") || IsPunct(prev, "}") ||
                 IsPunct(prev, ";") || IsModifier(prev) ||
                 ((t->Flags & jfNewlineBefore) != 0 && (prev->Flags & jfEndsExpr) != 0));
            // A label, where it is defined (at the start of a statement) or
            // after break and continue.
            const bool label =
                (prev != nullptr && prev->Kind == jtWord &&
                 (prev->Text == "break" || prev->Text == "continue")) ||
                (scope == TScope::Block && IsPunct(next, ":") &&
                 (prev == nullptr || IsPunct(prev, ";") || IsPunct(prev, "{") ||
                  IsPunct(prev, "}") || IsPunct(prev, ":") || (prev->Flags & jfControlHead) != 0 ||
                  Is(prev, jtWord, "else") || Is(prev, jtWord, "do") ||
                  ((t->Flags & jfNewlineBefore) != 0 && (prev->Flags & jfEndsExpr) != 0)));
            const bool contextual = OneOf(t->Text, contextualKeywords);
            // In the names of an export of its own variables, the first name
            // of each entry is a variable; the name after "as" is what the
            // module exports.
            const bool exportedVariable =
                scope == TScope::LocalExports && (IsPunct(prev, "{") || IsPunct(prev, ","));
            std::string shortName;
            if (state == stAfterFunction) {
                state = stParameters;
            } else if (state == stParameters) {
                if (!protectedNames.Contains(t->Text))
                    protectedNames.Add(t->Text, " ");
            } else if (!propertyName && t->Text == "function") {
                state = stAfterFunction;
            } else if (!propertyName && t->Text == "var") {
                // The names of "export var" are what the module exports.
                state = Is(prev, jtWord, "export") && (prev->Flags & jfAfterDot) == 0 ? stExporting
                                                                                      : stDeclaring;
            } else if (state == stDeclaring || state == stExporting) {
                if (!objectKey) {
                    if (!contextual && state == stDeclaring)
                        shortName = ShortNameFor(t->Text);
                    if (!IsPunct(next, ","))
                        state = stNormal;
                }
            } else if (scope == TScope::Imports ||
                       (scope == TScope::LocalExports && !exportedVariable)) {
                // Imported and exported names stay as they are.
            } else if (!propertyName && !objectKey && !classMember && !label && !contextual) {
                if (const THashItem* item = *renameMap.Find(t->Text))
                    shortName = item->value;
            }
            if (shortName.empty()) {
                writer.WriteString(t->Text);
            } else {
                if (shorthand) {
                    writer.WriteString(t->Text);
                    writer.WriteChar(':');
                }
                writer.WriteString(shortName);
                if (exportedVariable && !Is(next, jtWord, "as")) {
                    writer.WriteString(" as ");
                    writer.WriteString(t->Text);
                }
            }
        } else {
            WriteToken(writer, t);
            if (t->Kind == jtPunctuation) {
                const std::string_view p = t->Text;
                if (p == "{") {
                    scopes.push_back(OpensSpecifiers(t)
                                         ? ExportsLocals(t) ? TScope::LocalExports : TScope::Imports
                                     : (t->Flags & jfObjectBrace) != 0 ? TScope::Object
                                     : (t->Flags & jfClassBody) != 0   ? TScope::ClassBody
                                                                       : TScope::Block);
                } else if (p == "(") {
                    scopes.push_back(TScope::Paren);
                } else if (p == "[") {
                    scopes.push_back(TScope::Bracket);
                } else if ((p == ")" || p == "]" || p == "}") && scopes.size() > 1) {
                    scopes.pop_back();
                }
                if (p == "(" && state == stAfterFunction)
                    state = stParameters; // a function without a name
                else if (p == ")" && state == stParameters)
                    state = stNormal;
            } else if (t->Kind == jtTemplate) {
                if (t->Text.front() == '}' && scopes.size() > 1)
                    scopes.pop_back();
                if (t->Text.size() >= 3 && t->Text.ends_with("${"))
                    scopes.push_back(TScope::Template);
            }
        }
        prev = t;
    }
    TakeTrimmed(writer, Output);
}

void TJSC::GetOutput(std::string& Output) {
    if (!processed && tokens.First() != nullptr) {
        processed = true;
        if (removeComments)
            DeleteComments();
        CollapseLineBreaks(tokens, jtNewline, jtSpace);
        OperatorPass();
        CollapseSpacesAroundWords(tokens, jtWord, jtSpace, std::numeric_limits<long>::max());
    }
    if (renaming)
        WriteRenamed(Output);
    else
        WritePlain(Output);
}

} // namespace tessaly
