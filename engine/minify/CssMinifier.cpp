#include "engine/minify/CssMinifier.h"

#include "engine/markup/Exceptions.h"
#include "engine/markup/TextCompare.h"

#include <vector>

namespace tessaly {

namespace {

// Facts MarkContexts records on the tokens of a rule's parts.
constexpr std::uint8_t cfSelector = 1;  // in a selector (a prelude ended by "{")
constexpr std::uint8_t cfAtPrelude = 2; // in the prelude of an at-rule
constexpr std::uint8_t cfInParens = 4;  // inside parentheses
constexpr std::uint8_t cfUnended = 8;   // in a part that the text ends before "{", ";" or "}"

bool IsDigit(unsigned char C) {
    return C >= '0' && C <= '9';
}
bool IsLetter(unsigned char C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
}
bool IsHexDigit(unsigned char C) {
    return IsDigit(C) || (C >= 'A' && C <= 'F') || (C >= 'a' && C <= 'f');
}
// Every byte from 0x80 on is a name character: CSS treats every non-ASCII
// character so, and UTF-8 style sheets consist of such bytes.
bool IsNameChar(unsigned char C) {
    return C == '-' || C == '_' || IsDigit(C) || IsLetter(C) || C >= 0x80;
}
bool IsNameStart(unsigned char C) {
    return C == '#' || C == '.' || C == '@' || C == '_' || IsLetter(C) || C >= 0x80;
}
bool IsSymbolChar(unsigned char C) {
    return C == 0x21 || (C >= 0x24 && C <= 0x26) || (C >= 0x28 && C <= 0x2A) || C == 0x2C ||
           (C >= 0x3A && C <= 0x3F) || (C >= 0x5B && C <= 0x5E) || (C >= 0x7B && C <= 0x7E);
}
bool IsCssWhite(unsigned char C) {
    return C == ' ' || C == '\t' || C == '\n' || C == '\r' || C == '\f';
}
bool IsWhiteToken(const TToken* T) {
    return T != nullptr && (T->Kind == ctSpace || T->Kind == ctNewline);
}
bool IsSymbol(const TToken* T, char C) {
    return T != nullptr && T->Kind == ctSymbol && T->Text[0] == C;
}
// Whether two symbols written together make another token: "/*" opens a
// comment, "|=", "~=", "^=", "$=", "*=" match attributes, "||" is a combinator,
// "<!" begins "<!--", "--" an identifier; "<=" and ">=" are read together in
// media queries.
bool SymbolsJoin(char Left, char Right) {
    switch (Left) {
    case '/':
        return Right == '*';
    case '<':
        return Right == '!' || Right == '=';
    case '|':
        return Right == '=' || Right == '|';
    case '-':
        return Right == '-';
    case '>':
    case '~':
    case '^':
    case '$':
    case '*':
        return Right == '=';
    default:
        return false;
    }
}
// Whether symbol T joins with the token after it when no white space stands
// between them: a sign with anything ("-x", "+1"), another symbol as
// SymbolsJoin says; ")" and "]" count as joining, so that a value keeps the
// space after them ("calc(1px) solid").
bool JoinsWithNext(const TToken* T) {
    const char c = T->Text[0];
    if (c == '-' || c == '+' || c == ')' || c == ']')
        return true;
    return T->Next != nullptr && T->Next->Kind == ctSymbol && SymbolsJoin(c, T->Next->Text[0]);
}
// Symbols that never join with the token on their other side into another
// token; a "(" does after a name (a function), so it only separates on the left.
bool IsSeparatorSymbol(const TToken* T, bool OnTheLeft) {
    if (T->Kind != ctSymbol)
        return false;
    switch (T->Text[0]) {
    case '(':
        return OnTheLeft;
    case '{':
    case '}':
    case ';':
    case ':':
    case ',':
    case ')':
    case '[':
    case ']':
        return true;
    default:
        return false;
    }
}
} // namespace

TCSSC::TCSSC() = default;

void TCSSC::SetBreakStyle(std::uint8_t Style) {
    breakStyle = Style;
    if (Style == 0)
        lineBreak = "\r\n";
    else if (Style == 1)
        lineBreak = "\n";
    else if (Style == 2)
        lineBreak = "";
}

void TCSSC::SetSource(std::string_view Text) {
    tokens.Clear();
    source.assign(Text);
    processed = false;
    Scan();
}

// An escape is a backslash followed by anything but a line break: a hex escape
// takes up to six hex digits and one white-space character that ends it.
std::size_t TCSSC::EscapeEnd(std::size_t From) const {
    const std::size_t n = source.size();
    std::size_t i = From + 1;
    if (!IsHexDigit(static_cast<unsigned char>(source[i])))
        return i + 1;
    const std::size_t limit = i + 6;
    while (i < n && i < limit && IsHexDigit(static_cast<unsigned char>(source[i])))
        ++i;
    if (i < n && IsCssWhite(static_cast<unsigned char>(source[i]))) {
        if (source[i] == '\r' && i + 1 < n && source[i + 1] == '\n')
            ++i;
        ++i;
    }
    return i;
}

std::size_t TCSSC::WordEnd(std::size_t From) const {
    const std::size_t n = source.size();
    std::size_t i = From;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(source[i]);
        if (IsNameChar(c))
            ++i;
        else if (c == '\\' && i + 1 < n && source[i + 1] != '\n' && source[i + 1] != '\r' &&
                 source[i + 1] != '\f')
            i = EscapeEnd(i);
        else
            break;
    }
    return i;
}

// An unquoted url(...) is one token: its content is not CSS and is copied as
// it stands. Returns 0 when From does not start one (quoted or unclosed).
std::size_t TCSSC::UrlEnd(std::size_t From) const {
    const std::size_t n = source.size();
    std::size_t i = From + 1;
    while (i < n && IsCssWhite(static_cast<unsigned char>(source[i])))
        ++i;
    if (i >= n || source[i] == '"' || source[i] == '\'')
        return 0;
    while (i < n) {
        const char c = source[i];
        if (c == ')')
            return i + 1;
        if (c == '"' || c == '\'' || c == '(')
            return 0;
        i += c == '\\' ? 2 : 1;
    }
    return 0;
}

void TCSSC::Scan() {
    const std::size_t n = source.size();
    const std::string_view src(source);
    tokens.Append(ctStart, {});
    std::size_t pos = 0;
    while (pos < n) {
        const unsigned char c = static_cast<unsigned char>(source[pos]);
        const unsigned char next = pos + 1 < n ? static_cast<unsigned char>(source[pos + 1]) : 0;
        std::uint8_t kind = ctSymbol;
        std::size_t end = pos + 1;
        if (c == ' ' || c == '\t') {
            kind = ctSpace;
            while (end < n && (source[end] == ' ' || source[end] == '\t'))
                ++end;
        } else if (c == '\n' || c == '\r') {
            kind = ctNewline;
            if (end < n && next == (c == '\n' ? '\r' : '\n'))
                ++end;
        } else if (c == '"' || c == '\'') {
            kind = ctWord;
            while (end < n && static_cast<unsigned char>(source[end]) != c)
                end += source[end] == '\\' ? 2 : 1;
            end = end < n ? end + 1 : n;
        } else if (IsNameStart(c) ||
                   (c == '\\' && pos + 1 < n && next != '\n' && next != '\r' && next != '\f')) {
            kind = ctWord;
            end = WordEnd(c == '\\' ? EscapeEnd(pos) : pos + 1);
            if (end < n && source[end] == '(' && SameText(src.substr(pos, end - pos), "url")) {
                if (const std::size_t urlEnd = UrlEnd(end))
                    end = urlEnd;
            }
        } else if (IsDigit(c) || ((c == '+' || c == '-') && IsDigit(next))) {
            kind = ctWord;
            while (end < n && IsDigit(static_cast<unsigned char>(source[end])))
                ++end;
            if (end < n && source[end] == '.' && (end + 1 >= n || source[end + 1] != '.')) {
                ++end;
                while (end < n && IsDigit(static_cast<unsigned char>(source[end])))
                    ++end;
            }
            if (end < n && source[end] == '%')
                ++end;
        } else if (c == '/') {
            if (next == '*') {
                kind = ctComment;
                // "/*/" does not close itself: the search starts after "/*".
                const std::size_t close = source.find("*/", pos + 2);
                end = close == std::string::npos ? n : close + 2;
            }
        } else if (!(c == '+' || c == '-' || c == '\\' || IsSymbolChar(c))) {
            throw EUnknownChar(UnknownCharMessage(static_cast<char>(c), pos));
        }
        tokens.Append(kind, src.substr(pos, end - pos));
        pos = end;
    }
    tokens.Append(ctEnd, {});
}

// Marks every token of a selector or an at-rule prelude, and every token inside
// parentheses, so that the symbol pass knows where white space is a combinator.
// A part of a rule ends at "{", ";" or "}"; it is a selector when "{" ends it,
// an at-rule prelude when it begins with an at-keyword, and a declaration
// otherwise. Parentheses that hold a selector inside an at-rule prelude
// ("@scope (.a :hover) to (.b)", "@supports selector(a *)") mark their content
// as a selector too.
void TCSSC::MarkContexts() {
    std::vector<TToken*> part;
    int depth = 0;
    int selectorDepth = 0;         // depth of the parentheses holding a selector, 0 outside
    const TToken* first = nullptr; // the first word or symbol of the part
    auto finish = [&](bool EndsWithBrace, bool Ended) {
        std::uint8_t flag = Ended ? 0 : cfUnended;
        for (const TToken* t : part) {
            if (t->Kind == ctWord || t->Kind == ctSymbol) {
                flag |= t->Kind == ctWord && t->Text[0] == '@' ? cfAtPrelude
                        : EndsWithBrace                        ? cfSelector
                                                               : 0;
                break;
            }
        }
        for (TToken* t : part)
            t->Flags |= flag;
        part.clear();
        depth = 0;
        selectorDepth = 0;
        first = nullptr;
    };
    for (TToken* t = tokens.First(); t != nullptr; t = t->Next) {
        if (t->Kind == ctSymbol && (t->Text[0] == '{' || t->Text[0] == '}' || t->Text[0] == ';')) {
            finish(t->Text[0] == '{', true);
            continue;
        }
        if (first == nullptr && (t->Kind == ctWord || t->Kind == ctSymbol))
            first = t;
        if (IsSymbol(t, ')') && depth > 0) {
            if (depth == selectorDepth)
                selectorDepth = 0;
            --depth;
        }
        if (depth > 0)
            t->Flags |= selectorDepth > 0 ? cfInParens | cfSelector : cfInParens;
        if (IsSymbol(t, '(')) {
            ++depth;
            const bool scopeLimit =
                depth == 1 && first->Kind == ctWord && SameText(first->Text, "@scope");
            const bool selectorFunction =
                t->Prev->Kind == ctWord && SameText(t->Prev->Text, "selector");
            if (selectorDepth == 0 && (scopeLimit || selectorFunction))
                selectorDepth = depth;
        }
        part.push_back(t);
    }
    finish(false, false);
}

// Deletes the comments. A comment glued to tokens on both sides that would
// join into another token without it becomes the empty comment "/**/".
void TCSSC::DeleteComments() {
    static constexpr std::string_view emptyComment = "/**/";
    for (TToken* t = tokens.First(); t != nullptr;) {
        TToken* next = t->Next;
        if (t->Kind == ctComment) {
            const TToken* l = t->Prev;
            const TToken* r = t->Next;
            const bool glued = l != nullptr && r != nullptr && l->Kind != ctStart &&
                               r->Kind != ctEnd && !IsWhiteToken(l) && !IsWhiteToken(r) &&
                               r->Kind != ctComment && !IsSeparatorSymbol(l, true) &&
                               !IsSeparatorSymbol(r, false);
            if (glued) {
                t->Kind = ctWord;
                t->Text = emptyComment;
            } else {
                tokens.Unlink(t);
            }
        }
        t = next;
    }
}

// Deletes the white space around every symbol, except where CSS reads it:
// - a word followed by "(" (white space keeps "and (" from becoming a function)
//   or by "%" ("50 %" is not the percentage "50%");
// - "+" and "-" standing between white space inside parentheses (calc());
// - before a "-" that follows a word ("a -b" is not "a-" "b"), before a "+"
//   that signs the token after it, and after a "\" that escapes it;
// - before ":", "*", "[", "&" and "|" in a selector, where it is a descendant
//   combinator (and in an at-rule prelude outside parentheses, "@page :first");
// - between ":" and ";" or "}", the value of an empty custom property, and
//   after ":" in a selector ("a: hover" is not "a:hover").
// When anything was deleted and the symbol is not one of , : ; { } a single
// space follows it in a selector, unless the token after it was glued to it
// and the space would split them; elsewhere only where it keeps the symbol
// apart from a token it would join with.
void TCSSC::SymbolPass() {
    for (TToken* t = tokens.First(); t != nullptr; t = t->Next) {
        if (t->Kind != ctSymbol)
            continue;
        const char c = t->Text[0];
        const bool whiteBefore = IsWhiteToken(t->Prev);
        const bool whiteAfter = IsWhiteToken(t->Next);
        const TToken* l = t->Prev;
        while (IsWhiteToken(l))
            l = l->Prev;
        const TToken* r = t->Next;
        while (IsWhiteToken(r))
            r = r->Next;
        const bool inSelector = (t->Flags & cfSelector) != 0 ||
                                ((t->Flags & cfAtPrelude) != 0 && (t->Flags & cfInParens) == 0);
        bool keepBefore = false;
        // A custom property whose value is only white space ("--x: ;") keeps it
        // (older browsers reject an empty value), and so does ":" in a selector.
        bool keepAfter =
            c == '\\' || (c == ':' && (inSelector || IsSymbol(r, ';') || IsSymbol(r, '}')));
        if (whiteBefore) {
            const bool afterWord = l != nullptr && l->Kind == ctWord;
            switch (c) {
            case '(':
            case '%':
                keepBefore = afterWord;
                break;
            case '-':
            case '+':
                if (whiteAfter && (t->Flags & cfInParens) != 0)
                    keepBefore = keepAfter = true;
                else
                    keepBefore = (c == '-' && afterWord) ||
                                 (!whiteAfter && t->Next != nullptr && t->Next->Kind == ctWord);
                break;
            case ';':
            case '}':
                keepBefore = IsSymbol(l, ':');
                break;
            case ':':
            case '*':
            case '[':
            case '&':
            case '|':
                keepBefore = inSelector;
                break;
            default:
                break;
            }
            // "/ *" and "| =" stay apart, and an operator of calc() that kept
            // its white space keeps it on both sides: "calc(1px - (2px))".
            const bool afterOperator = (IsSymbol(l, '-') || IsSymbol(l, '+')) &&
                                       (l->Flags & cfInParens) != 0 && IsWhiteToken(l->Prev);
            keepBefore = keepBefore || afterOperator ||
                         (l != nullptr && l->Kind == ctSymbol && SymbolsJoin(l->Text[0], c));
        }
        bool deleted = false;
        bool deletedAfter = false;
        if (!keepBefore) {
            while (IsWhiteToken(t->Prev)) {
                tokens.Unlink(t->Prev);
                deleted = true;
            }
        }
        if (!keepAfter) {
            while (IsWhiteToken(t->Next)) {
                tokens.Unlink(t->Next);
                deleted = deletedAfter = true;
            }
        }
        // No space goes between a symbol and a token glued to it that it would
        // split: "--x", "|=", ":not(a).b", "[x].b", "-webkit-x". In a
        // declaration or a condition in parentheses a space only goes back
        // where white space was taken from after the symbol and kept it apart
        // from a token it joins with ("calc(-1 * (var(--x)))" needs none,
        // "a - b" does); a part the text ends in may be anything.
        const bool splits =
            !whiteAfter && t->Next != nullptr &&
            (t->Next->Kind == ctSymbol || c == ')' || c == ']' || c == '-' || c == '+');
        const bool needed =
            inSelector || (t->Flags & cfUnended) != 0 || (deletedAfter && JoinsWithNext(t));
        if (deleted && needed && c != ',' && c != ':' && c != ';' && c != '{' && c != '}' &&
            !splits && !IsWhiteToken(t->Next))
            tokens.InsertAfter(t, ctSpace, " ");
    }
}

void TCSSC::SemicolonPass() {
    for (TToken* t = tokens.First(); t != nullptr;) {
        TToken* next = t->Next;
        if (IsSymbol(t, ';') && IsSymbol(next, '}'))
            tokens.Unlink(t);
        t = next;
    }
}

void TCSSC::BreakPass() {
    for (TToken* t = tokens.First(); t != nullptr; t = t->Next) {
        if (IsSymbol(t, '}'))
            t = tokens.InsertAfter(t, ctBreak, {});
    }
}

void TCSSC::Write(std::string& Output) const {
    Output.clear();
    Output.reserve(source.size());
    const TToken* t = tokens.First();
    if (t == nullptr)
        return;
    t = t->Next;
    if (t != nullptr && t->Kind == ctNewline)
        t = t->Next;
    for (; t != nullptr && t->Kind != ctEnd; t = t->Next) {
        switch (t->Kind) {
        case ctNewline:
        case ctSpace:
            Output += ' ';
            break;
        case ctBreak:
            Output += lineBreak;
            break;
        default:
            Output += t->Text;
            break;
        }
    }
    TrimTrailingWhiteSpace(Output);
}

void TCSSC::GetOutput(std::string& Output) {
    if (!processed && tokens.First() != nullptr) {
        processed = true;
        MarkContexts();
        if (removeComments)
            DeleteComments();
        CollapseLineBreaks(tokens, ctNewline, ctSpace);
        SymbolPass();
        CollapseSpacesAroundWords(tokens, ctWord, ctSpace);
        SemicolonPass();
        if (breakStyle != 2)
            BreakPass();
    }
    Write(Output);
}

} // namespace tessaly
