/*
 * Minifies VBScript: Scan splits a copy of the source into spaces, line breaks, comments, symbols
 * and words (strings, numbers, date literals and names) between Start and End tokens, throwing on
 * a character it cannot classify. GetOutput runs, once per source, the optional comment deletion,
 * the newline pass, SymbolPass and the word pass, then Write emits the tokens; SetSource must come
 * first.
 */
#include "engine/minify/VbsMinifier.h"

#include "engine/markup/Exceptions.h"
#include "engine/markup/TextCompare.h"

namespace tessaly {

namespace {

bool IsDigit(unsigned char C) {
    return C >= '0' && C <= '9';
}
bool IsWordStart(unsigned char C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_';
}
bool IsWordChar(unsigned char C) {
    return IsWordStart(C) || IsDigit(C);
}
bool IsSymbolChar(unsigned char C) {
    return (C >= 0x23 && C <= 0x26) || (C >= 0x28 && C <= 0x2F) || (C >= 0x3A && C <= 0x3F) ||
           (C >= 0x5B && C <= 0x5E) || (C >= 0x7B && C <= 0x7E);
}
bool IsSpace(const TToken* T) {
    return T != nullptr && T->Kind == vtSpace;
}
bool IsSymbol(const TToken* T, char C) {
    return T != nullptr && T->Kind == vtSymbol && T->Text[0] == C;
}
// Upper + 32 is the ASCII lower-case letter, so 'H' matches both "H" and "h".
bool StartsWithAnyCase(std::string_view Text, char Upper) {
    return !Text.empty() && (Text[0] == Upper || Text[0] == Upper + 32);
}

// A "_" word that ends its line: a line continuation, which needs white space
// before it.
bool IsContinuation(const TToken* T) {
    if (T == nullptr || T->Kind != vtWord || T->Text != "_")
        return false;
    const TToken* after = T->Next;
    while (IsSpace(after))
        after = after->Next;
    return after == nullptr || after->Kind == vtNewline || after->Kind == vtEnd;
}

} // namespace

void TVBSC::SetSource(std::string_view Text) {
    tokens.Clear();
    // Tokens are views into this copy, so it is replaced only after Clear has dropped the old
    // ones.
    source.assign(Text);
    processed = false;
    Scan();
}

void TVBSC::Scan() {
    const std::size_t n = source.size();
    const std::string_view src(source);
    tokens.Append(vtStart, {});
    const TToken* lastSig = nullptr; // the previous token that is not white space
    std::size_t pos = 0;
    while (pos < n) {
        const auto c = static_cast<unsigned char>(source[pos]);
        const char next = pos + 1 < n ? source[pos + 1] : '\0';
        std::uint8_t kind = vtSymbol;
        std::size_t end = pos + 1;
        if (c == ' ' || c == '\t') {
            kind = vtSpace;
            while (end < n && (source[end] == ' ' || source[end] == '\t'))
                ++end;
        } else if (c == '\n' || c == '\r') {
            kind = vtNewline;
            // CR LF or LF CR is one line break; CR CR stays two.
            if (next == (c == '\n' ? '\r' : '\n'))
                ++end;
        } else if (c == '"') {
            kind = vtWord;
            const std::size_t close = source.find('"', pos + 1);
            // An unterminated string runs to the end of the source; a doubled quote splits into
            // two adjacent word tokens, written back with nothing between them.
            end = close == std::string::npos ? n : close + 1;
        } else if (c == '\'') {
            kind = vtComment;
            // The comment stops before the line break, which stays as its own token; without one
            // it runs to the end (npos clipped to n).
            end = std::min(source.find_first_of("\r\n", pos), n);
        } else if (IsDigit(c)) {
            kind = vtWord;
            while (end < n && IsDigit(static_cast<unsigned char>(source[end])))
                ++end;
            // Example: "1.5" and "1." are one token each, but in "1..2" the number stops at "1".
            if (end < n && source[end] == '.' && (end + 1 >= n || source[end + 1] != '.')) {
                ++end;
                while (end < n && IsDigit(static_cast<unsigned char>(source[end])))
                    ++end;
            }
        } else if (IsWordStart(c)) {
            kind = vtWord;
            while (end < n && IsWordChar(static_cast<unsigned char>(source[end])))
                ++end;
            // "Rem" at the start of a statement is a comment to the end of the line.
            const std::string_view word = src.substr(pos, end - pos);
            const bool statementStart =
                lastSig == nullptr || lastSig->Kind == vtNewline || IsSymbol(lastSig, ':') ||
                (lastSig->Kind == vtWord &&
                 (SameText(lastSig->Text, "then") || SameText(lastSig->Text, "else")));
            // A "rem" followed by a symbol such as "(" or "=", or standing after other code on its
            // line, stays a word.
            if (SameText(word, "rem") && statementStart &&
                (end >= n || source[end] == ' ' || source[end] == '\t' || source[end] == '\r' ||
                 source[end] == '\n')) {
                kind = vtComment;
                end = std::min(source.find_first_of("\r\n", pos), n);
            }
        } else if (c == '#') {
            // A date literal "#...#" on one line is one word.
            const std::size_t close = source.find_first_of("#\r\n", pos + 1);
            // A "#" with no closing "#" on its line, or "##", stays a one-character symbol.
            if (close != std::string::npos && source[close] == '#' && close > pos + 1) {
                kind = vtWord;
                end = close + 1;
            }
        } else if (!IsSymbolChar(c)) {
            throw Exception(UnknownCharMessage(static_cast<char>(c), pos));
        }
        TToken* t = tokens.Append(kind, src.substr(pos, end - pos));
        if (kind != vtSpace)
            lastSig = t;
        pos = end;
    }
    tokens.Append(vtEnd, {});
}

void TVBSC::DeleteComments() {
    for (TToken* t = tokens.First(); t != nullptr;) {
        TToken* next = t->Next;
        if (t->Kind == vtComment)
            tokens.Unlink(t);
        t = next;
    }
}

// Deletes the spaces on both sides of every symbol, except the space before a
// line-continuation "_", the space between "&" and a word or number beginning
// with H, O or a digit (which would read as a hexadecimal or octal literal),
// and the space before a "." that follows a word or ")" and starts a member
// name (".Name" inside a With block is not "x.Name").
void TVBSC::SymbolPass() {
    for (TToken* t = tokens.First(); t != nullptr; t = t->Next) {
        if (t->Kind != vtSymbol)
            continue;
        const char c = t->Text[0];
        const TToken* before = t->Prev;
        while (IsSpace(before))
            before = before->Prev;
        const TToken* after = t->Next;
        while (IsSpace(after))
            after = after->Next;
        // Example: in "Call f .Name" the space before "." stays, since f is a word and Name starts
        // with a letter.
        const bool keepBefore = c == '.' && before != nullptr &&
                                (before->Kind == vtWord || IsSymbol(before, ')')) &&
                                after != nullptr && after->Kind == vtWord &&
                                IsWordStart(static_cast<unsigned char>(after->Text[0]));
        // Example: "a & Hex" would become "a&Hex", read as "&H"; the space after "&" stays and
        // only the one before goes, giving "a& Hex".
        const bool keepAfter =
            IsContinuation(after) ||
            (c == '&' && after != nullptr && after->Kind == vtWord &&
             (StartsWithAnyCase(after->Text, 'H') || StartsWithAnyCase(after->Text, 'O') ||
              IsDigit(static_cast<unsigned char>(after->Text[0]))));
        if (!keepBefore) {
            // Unlinking t->Prev leaves t linked, so the loop continues from t itself.
            while (IsSpace(t->Prev))
                tokens.Unlink(t->Prev);
        }
        if (!keepAfter) {
            while (IsSpace(t->Next))
                tokens.Unlink(t->Next);
        }
    }
}

void TVBSC::Write(std::string& Output) const {
    Output.clear();
    Output.reserve(source.size() + source.size() / 8);
    const TToken* t = tokens.First();
    if (t == nullptr)
        return;
    t = t->Next;
    // The newline pass left at most one leading line break, so one skip removes it; a final line
    // break before End is kept.
    if (t != nullptr && t->Kind == vtNewline)
        t = t->Next;
    for (; t != nullptr && t->Kind != vtEnd; t = t->Next) {
        // Every line break is written as CR LF and every Space as one space, whatever the source
        // had.
        if (t->Kind == vtNewline)
            Output += "\r\n";
        else if (t->Kind == vtSpace)
            Output += ' ';
        else
            Output += t->Text;
    }
}

void TVBSC::GetOutput(std::string& Output) {
    // A list with no tokens means SetSource was never called; Write then gives an empty string.
    if (!processed && tokens.First() != nullptr) {
        processed = true;
        if (removeComments)
            DeleteComments();
        // Comments go first so the spaces and blank lines they leave are collapsed by the passes
        // after them.
        CollapseLineBreaks(tokens, vtNewline, vtSpace);
        SymbolPass();
        CollapseSpacesAroundWords(tokens, vtWord, vtSpace);
    }
    Write(Output);
}

} // namespace tessaly
