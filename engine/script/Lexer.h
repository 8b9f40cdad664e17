// Lexer: the tokeniser of the script language.
//
// Turns a script text into tokens (kind, text, start and end offset, line and
// column). Keywords are recognised ignoring case; comments ({ }, (* *) and
// //) and white space are skipped. String tokens cover any run of quoted
// pieces and #nn character codes ('it''s'#13#10) and carry the decoded value.
// The tokeniser never fails: a character it does not know becomes an Invalid
// token and an unterminated string or comment an Unterminated token, so the
// editor can use it on any text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::script {

enum class TokenKind : std::uint8_t {
    EndOfText,
    Identifier,
    Integer,      // decimal or $hex
    Real,         // 1.5, 2e3
    String,       // quoted text and #nn codes; Value holds the decoded bytes
    Invalid,      // a character no token starts with
    Unterminated, // a string or comment running to the end of the text
    // Symbols
    Plus,
    Minus,
    Star,
    Slash,
    Equal,
    NotEqual,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    Assign,
    Colon,
    Semicolon,
    Comma,
    Dot,
    DotDot,
    LeftParen,
    RightParen,
    LeftBracket,
    RightBracket,
    Caret,
    At,
    // Keywords
    And,
    Array,
    As,
    Begin,
    Case,
    Class,
    Const,
    Constructor,
    Destructor,
    Div,
    Do,
    Downto,
    Else,
    End,
    Except,
    External,
    Finally,
    For,
    Forward,
    Function,
    Goto,
    If,
    Implementation,
    In,
    Inherited,
    Interface,
    Is,
    Label,
    Mod,
    Nil,
    Not,
    Object,
    Of,
    Or,
    Out,
    Private,
    Procedure,
    Program,
    Property,
    Protected,
    Public,
    Published,
    Raise,
    Record,
    Repeat,
    Set,
    Shl,
    Shr,
    Then,
    To,
    Try,
    Type,
    Unit,
    Until,
    Uses,
    Var,
    While,
    With,
    Xor,
};

struct Token {
    TokenKind Kind = TokenKind::EndOfText;
    std::int32_t Start = 0;  // 0-based offset of the first character
    std::int32_t End = 0;    // 0-based offset just after the last character
    std::int32_t Line = 1;   // 1-based
    std::int32_t Column = 1; // 1-based
    std::string Value;       // decoded value of String tokens
};

// The spelling of a kind for messages: "';'", "'BEGIN'", "identifier".
std::string_view TokenKindName(TokenKind Kind);

class Lexer {
  public:
    explicit Lexer(std::string_view Text) : text(Text) {}

    // The next token; EndOfText at the end, and again on every later call.
    Token Next();

  private:
    void skipBlanksAndComments(Token& Pending);
    void advance();
    char peek(std::size_t Ahead = 0) const {
        return pos + Ahead < text.size() ? text[pos + Ahead] : '\0';
    }

    std::string_view text;
    std::size_t pos = 0;
    std::int32_t line = 1;
    std::size_t lineStart = 0;
};

// The whole text as tokens, without the final EndOfText.
std::vector<Token> Tokenize(std::string_view Text);

// The text of a token as it stands in the source.
inline std::string_view TokenText(std::string_view Text, const Token& T) {
    return Text.substr(static_cast<std::size_t>(T.Start),
                       static_cast<std::size_t>(T.End - T.Start));
}

} // namespace tessaly::script
