/*
 * Scans script text one token at a time. Next skips blanks and comments, then picks a scanner by
 * the first character: identifier or keyword, number, $hex, quoted or #code string, or symbol. It
 * stamps each token with its offsets, line and column. Line counting is done by advance, so the
 * places that step with ++pos only pass over characters that cannot be line breaks. Keywords are
 * found by upper-casing a word and binary-searching the sorted table, which TokenKindName also
 * scans to spell keyword kinds; Tokenize drives Next to the end of the text.
 */
#include "engine/script/Lexer.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace tessaly::script {

namespace {

// One table entry: the keyword's upper-case spelling and its token kind; the Name is also what
// TokenKindName returns for that kind.
struct Keyword {
    std::string_view Name; // upper case
    TokenKind Kind;
};

// Sorted by name for binary search.
constexpr std::array<Keyword, 59> keywords{{
    {"AND", TokenKind::And},
    {"ARRAY", TokenKind::Array},
    {"AS", TokenKind::As},
    {"BEGIN", TokenKind::Begin},
    {"CASE", TokenKind::Case},
    {"CLASS", TokenKind::Class},
    {"CONST", TokenKind::Const},
    {"CONSTRUCTOR", TokenKind::Constructor},
    {"DESTRUCTOR", TokenKind::Destructor},
    {"DIV", TokenKind::Div},
    {"DO", TokenKind::Do},
    {"DOWNTO", TokenKind::Downto},
    {"ELSE", TokenKind::Else},
    {"END", TokenKind::End},
    {"EXCEPT", TokenKind::Except},
    {"EXTERNAL", TokenKind::External},
    {"FINALLY", TokenKind::Finally},
    {"FOR", TokenKind::For},
    {"FORWARD", TokenKind::Forward},
    {"FUNCTION", TokenKind::Function},
    {"GOTO", TokenKind::Goto},
    {"IF", TokenKind::If},
    {"IMPLEMENTATION", TokenKind::Implementation},
    {"IN", TokenKind::In},
    {"INHERITED", TokenKind::Inherited},
    {"INTERFACE", TokenKind::Interface},
    {"IS", TokenKind::Is},
    {"LABEL", TokenKind::Label},
    {"MOD", TokenKind::Mod},
    {"NIL", TokenKind::Nil},
    {"NOT", TokenKind::Not},
    {"OBJECT", TokenKind::Object},
    {"OF", TokenKind::Of},
    {"OR", TokenKind::Or},
    {"OUT", TokenKind::Out},
    {"PRIVATE", TokenKind::Private},
    {"PROCEDURE", TokenKind::Procedure},
    {"PROGRAM", TokenKind::Program},
    {"PROPERTY", TokenKind::Property},
    {"PROTECTED", TokenKind::Protected},
    {"PUBLIC", TokenKind::Public},
    {"PUBLISHED", TokenKind::Published},
    {"RAISE", TokenKind::Raise},
    {"RECORD", TokenKind::Record},
    {"REPEAT", TokenKind::Repeat},
    {"SET", TokenKind::Set},
    {"SHL", TokenKind::Shl},
    {"SHR", TokenKind::Shr},
    {"THEN", TokenKind::Then},
    {"TO", TokenKind::To},
    {"TRY", TokenKind::Try},
    {"TYPE", TokenKind::Type},
    {"UNIT", TokenKind::Unit},
    {"UNTIL", TokenKind::Until},
    {"USES", TokenKind::Uses},
    {"VAR", TokenKind::Var},
    {"WHILE", TokenKind::While},
    {"WITH", TokenKind::With},
    {"XOR", TokenKind::Xor},
}};

// ASCII letters and underscore only; bytes above 127 outside strings fall to the symbol switch and
// become Invalid tokens one byte at a time.
bool isIdentStart(char C) {
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || C == '_';
}
bool isIdentChar(char C) {
    return isIdentStart(C) || (C >= '0' && C <= '9');
}
bool isDigit(char C) {
    return C >= '0' && C <= '9';
}
// Goes through unsigned char so bytes above 127 do not reach isxdigit as negative values, which
// the C character functions do not accept.
bool isHexDigit(char C) {
    return std::isxdigit(static_cast<unsigned char>(C)) != 0;
}

TokenKind keywordKind(std::string_view Word) {
    // No keyword is longer than 14 characters (IMPLEMENTATION), so longer words are identifiers at
    // once and the 16-byte buffer below cannot overflow.
    if (Word.size() > 14)
        return TokenKind::Identifier;
    char upper[16];
    for (std::size_t i = 0; i < Word.size(); ++i)
        upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(Word[i])));
    std::string_view key(upper, Word.size());
    // Binary search over the sorted table: 'begin' becomes BEGIN, lands on the BEGIN entry and
    // matches; 'beg' also lands on BEGIN but fails the equality test and stays an identifier.
    auto it = std::lower_bound(keywords.begin(), keywords.end(), key,
                               [](const Keyword& K, std::string_view S) { return K.Name < S; });
    if (it != keywords.end() && it->Name == key)
        return it->Kind;
    return TokenKind::Identifier;
}

} // namespace

// Symbols and the special kinds have fixed spellings; keyword kinds fall through the default and
// are found by a linear scan of the table, which returns the upper-case keyword.
std::string_view TokenKindName(TokenKind Kind) {
    switch (Kind) {
    case TokenKind::EndOfText:
        return "end of text";
    case TokenKind::Identifier:
        return "identifier";
    case TokenKind::Integer:
        return "integer constant";
    case TokenKind::Real:
        return "real constant";
    case TokenKind::String:
        return "string constant";
    case TokenKind::Invalid:
        return "invalid character";
    case TokenKind::Unterminated:
        return "unterminated string or comment";
    case TokenKind::Plus:
        return "'+'";
    case TokenKind::Minus:
        return "'-'";
    case TokenKind::Star:
        return "'*'";
    case TokenKind::Slash:
        return "'/'";
    case TokenKind::Equal:
        return "'='";
    case TokenKind::NotEqual:
        return "'<>'";
    case TokenKind::Less:
        return "'<'";
    case TokenKind::LessEqual:
        return "'<='";
    case TokenKind::Greater:
        return "'>'";
    case TokenKind::GreaterEqual:
        return "'>='";
    case TokenKind::Assign:
        return "':='";
    case TokenKind::Colon:
        return "':'";
    case TokenKind::Semicolon:
        return "';'";
    case TokenKind::Comma:
        return "','";
    case TokenKind::Dot:
        return "'.'";
    case TokenKind::DotDot:
        return "'..'";
    case TokenKind::LeftParen:
        return "'('";
    case TokenKind::RightParen:
        return "')'";
    case TokenKind::LeftBracket:
        return "'['";
    case TokenKind::RightBracket:
        return "']'";
    case TokenKind::Caret:
        return "'^'";
    case TokenKind::At:
        return "'@'";
    default:
        break;
    }
    for (const Keyword& K : keywords)
        if (K.Kind == Kind)
            return K.Name;
    // Only reached for a kind that is in neither the switch nor the table.
    return "token";
}

// Moves one character and keeps line and lineStart current. A line feed or a lone carriage return
// ends a line, while the carriage return of a CR LF pair does not, so each pair counts once. pos
// must be inside the text.
void Lexer::advance() {
    if (text[pos] == '\n' || (text[pos] == '\r' && peek(1) != '\n')) {
        ++line;
        lineStart = pos + 1;
    }
    ++pos;
}

// Skips white space and all three comment forms until a token character or the end. A block
// comment writes its own start into Pending, so an unterminated one is reported where it opened
// rather than at the end of the text.
void Lexer::skipBlanksAndComments(Token& Pending) {
    for (;;) {
        char c = peek();
        // peek gives '\0' past the end, so the end test is on pos and not on c; a real NUL byte in
        // the text returns here and becomes an Invalid token in Next.
        if (pos >= text.size())
            return;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            advance();
            continue;
        }
        const char* close = nullptr;
        std::size_t openLength = 0;
        if (c == '{') {
            close = "}";
            openLength = 1;
        } else if (c == '(' && peek(1) == '*') {
            close = "*)";
            openLength = 2;
        } else if (c == '/' && peek(1) == '/') {
            // A line comment stops before the line break, which is then skipped as a blank on the
            // next pass.
            while (pos < text.size() && text[pos] != '\n' && text[pos] != '\r')
                advance();
            continue;
        } else {
            return;
        }
        Pending.Start = static_cast<std::int32_t>(pos);
        Pending.Line = line;
        Pending.Column = static_cast<std::int32_t>(pos - lineStart + 1);
        // The opener is passed before the search for the close, so '(*)' is not a complete
        // comment; comments do not nest, and the first close ends them.
        for (std::size_t i = 0; i < openLength; ++i)
            advance();
        std::string_view closing(close);
        std::size_t found = text.find(closing, pos);
        if (found == std::string_view::npos) {
            // Consumed to the end through advance, so line and column stay right for anything
            // reported later.
            while (pos < text.size())
                advance();
            Pending.Kind = TokenKind::Unterminated;
            return;
        }
        // Stepping with advance rather than setting pos keeps the line count right across comments
        // that span lines.
        while (pos < found + closing.size())
            advance();
    }
}

// Start, Line and Column are taken before scanning and End after it, so TokenText gives the source
// spelling; only String tokens fill Value.
Token Lexer::Next() {
    Token t;
    skipBlanksAndComments(t);
    // An unterminated comment keeps the start set by skipBlanksAndComments and ends at the end of
    // the text.
    if (t.Kind == TokenKind::Unterminated) {
        t.End = static_cast<std::int32_t>(pos);
        return t;
    }
    t.Start = static_cast<std::int32_t>(pos);
    t.Line = line;
    t.Column = static_cast<std::int32_t>(pos - lineStart + 1);
    // At the end an empty EndOfText token is returned, and again on each later call, because pos
    // no longer moves.
    if (pos >= text.size()) {
        t.End = t.Start;
        return t;
    }
    char c = text[pos];
    // Used for the symbols: steps over Length characters and returns a copy of t with its kind and
    // end.
    auto finish = [&](TokenKind Kind, std::size_t Length) {
        for (std::size_t i = 0; i < Length; ++i)
            advance();
        t.Kind = Kind;
        t.End = static_cast<std::int32_t>(pos);
        return t;
    };
    if (isIdentStart(c)) {
        std::size_t start = pos;
        while (pos < text.size() && isIdentChar(text[pos]))
            ++pos;
        // Every identifier is checked against the keywords, so 'Begin', 'BEGIN' and 'begin' all
        // give TokenKind::Begin.
        t.Kind = keywordKind(text.substr(start, pos - start));
        t.End = static_cast<std::int32_t>(pos);
        return t;
    }
    if (isDigit(c)) {
        while (isDigit(peek()))
            ++pos;
        t.Kind = TokenKind::Integer;
        // A fraction needs a digit after the dot, so in '1..5' the 1 stays an Integer and '..' is
        // left for DotDot; '1.' is an Integer followed by a Dot.
        if (peek() == '.' && isDigit(peek(1))) {
            ++pos;
            while (isDigit(peek()))
                ++pos;
            t.Kind = TokenKind::Real;
        }
        // An exponent is taken only when digits follow, either directly or after a sign: '2e3' and
        // '2E-3' are Real, while in '2ex' the 2 is an Integer and 'ex' starts an identifier.
        if ((peek() == 'e' || peek() == 'E') &&
            (isDigit(peek(1)) || ((peek(1) == '+' || peek(1) == '-') && isDigit(peek(2))))) {
            // Skips the 'e' and either the sign or the first digit; the loop takes the rest.
            pos += 2;
            while (isDigit(peek()))
                ++pos;
            t.Kind = TokenKind::Real;
        }
        t.End = static_cast<std::int32_t>(pos);
        return t;
    }
    if (c == '$') {
        ++pos;
        while (isHexDigit(peek()))
            ++pos;
        // A '$' with no hex digit after it is a one-character Invalid token; '$1F' is a
        // three-character Integer token.
        t.Kind =
            static_cast<std::int32_t>(pos) - t.Start > 1 ? TokenKind::Integer : TokenKind::Invalid;
        t.End = static_cast<std::int32_t>(pos);
        return t;
    }
    // Pieces are read until a character that is neither a quote nor '#': 'it''s'#13#10 gives Value
    // it's followed by bytes 13 and 10, while a space between pieces ends the token.
    if (c == '\'' || c == '#') {
        t.Kind = TokenKind::String;
        for (;;) {
            if (peek() == '\'') {
                advance();
                for (;;) {
                    // A quoted piece may not cross a line break; the token becomes Unterminated,
                    // keeps its start and ends at the break.
                    if (pos >= text.size() || text[pos] == '\n' || text[pos] == '\r') {
                        t.Kind = TokenKind::Unterminated;
                        t.End = static_cast<std::int32_t>(pos);
                        return t;
                    }
                    if (text[pos] == '\'') {
                        // Two quotes inside a piece stand for one quote character.
                        if (peek(1) == '\'') {
                            t.Value += '\'';
                            pos += 2;
                            continue;
                        }
                        ++pos;
                        break;
                    }
                    t.Value += text[pos++];
                }
            } else if (peek() == '#') {
                // start is just after the '#'.
                std::size_t start = ++pos;
                unsigned code = 0;
                bool valid = false;
                if (peek() == '$') {
                    ++pos;
                    while (isHexDigit(peek())) {
                        code = code * 16 +
                               static_cast<unsigned>(
                                   std::isdigit(static_cast<unsigned char>(peek()))
                                       ? peek() - '0'
                                       : (std::toupper(static_cast<unsigned char>(peek())) - 'A' +
                                          10));
                        valid = true;
                        // Clamping to 256 keeps the running value from overflowing on long digit
                        // runs while still marking it as too large; the decimal loop below does
                        // the same.
                        if (code > 255)
                            code = 256;
                        ++pos;
                    }
                } else {
                    while (isDigit(peek())) {
                        code = code * 10 + static_cast<unsigned>(peek() - '0');
                        if (code > 255)
                            code = 256;
                        valid = true;
                        ++pos;
                    }
                }
                // A '#' with no digits, or a code over 255 such as #300, makes the whole token
                // Invalid, ending where the digits stopped.
                if (!valid || code > 255) {
                    t.Kind = TokenKind::Invalid;
                    t.End = static_cast<std::int32_t>(pos > start ? pos : start);
                    return t;
                }
                // Codes 128 to 255 are stored as single bytes, not encoded.
                t.Value += static_cast<char>(code);
            } else {
                break;
            }
        }
        t.End = static_cast<std::int32_t>(pos);
        return t;
    }
    // Two-character symbols are tested before their one-character prefixes; '{' never gets here
    // because it always opens a comment.
    switch (c) {
    case '+':
        return finish(TokenKind::Plus, 1);
    case '-':
        return finish(TokenKind::Minus, 1);
    case '*':
        return finish(TokenKind::Star, 1);
    case '/':
        return finish(TokenKind::Slash, 1);
    case '=':
        return finish(TokenKind::Equal, 1);
    case '<':
        if (peek(1) == '>')
            return finish(TokenKind::NotEqual, 2);
        if (peek(1) == '=')
            return finish(TokenKind::LessEqual, 2);
        return finish(TokenKind::Less, 1);
    case '>':
        if (peek(1) == '=')
            return finish(TokenKind::GreaterEqual, 2);
        return finish(TokenKind::Greater, 1);
    case ':':
        if (peek(1) == '=')
            return finish(TokenKind::Assign, 2);
        return finish(TokenKind::Colon, 1);
    case ';':
        return finish(TokenKind::Semicolon, 1);
    case ',':
        return finish(TokenKind::Comma, 1);
    case '.':
        if (peek(1) == '.')
            return finish(TokenKind::DotDot, 2);
        return finish(TokenKind::Dot, 1);
    case '(':
        return finish(TokenKind::LeftParen, 1);
    case ')':
        return finish(TokenKind::RightParen, 1);
    case '[':
        return finish(TokenKind::LeftBracket, 1);
    case ']':
        return finish(TokenKind::RightBracket, 1);
    case '^':
        return finish(TokenKind::Caret, 1);
    case '@':
        return finish(TokenKind::At, 1);
    default:
        // Any other character, such as an unmatched '}', becomes a one-character Invalid token so
        // scanning can go on.
        return finish(TokenKind::Invalid, 1);
    }
}

// Invalid and Unterminated tokens are kept in the list; only the final EndOfText is dropped.
std::vector<Token> Tokenize(std::string_view Text) {
    std::vector<Token> out;
    Lexer lexer(Text);
    for (Token t = lexer.Next(); t.Kind != TokenKind::EndOfText; t = lexer.Next())
        out.push_back(std::move(t));
    return out;
}

} // namespace tessaly::script
