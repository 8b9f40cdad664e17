// The tokeniser on its own, as the editor uses it to list procedures.
#include "engine/script/Lexer.h"

#include <gtest/gtest.h>

namespace tessaly::script {
namespace {

TEST(Tokenizer, KindsOffsetsAndLines) {
    std::string text = "PROCEDURE Foo;\r\n{ c }function bar(S: string): Integer; // x\n  X := "
                       "'it''s'#13 + $FF + 1.5e3;";
    std::vector<Token> tokens = Tokenize(text);
    ASSERT_GE(tokens.size(), 10u);
    EXPECT_EQ(tokens[0].Kind, TokenKind::Procedure);
    EXPECT_EQ(tokens[1].Kind, TokenKind::Identifier);
    EXPECT_EQ(TokenText(text, tokens[1]), "Foo");
    EXPECT_EQ(tokens[1].Start, 10);
    EXPECT_EQ(tokens[1].End, 13);
    EXPECT_EQ(tokens[1].Line, 1);
    EXPECT_EQ(tokens[3].Kind, TokenKind::Function);
    EXPECT_EQ(tokens[3].Line, 2);
    EXPECT_EQ(tokens[3].Start, 21);
    EXPECT_EQ(tokens[3].Column, 6);
    EXPECT_EQ(TokenText(text, tokens[4]), "bar");

    // The last eight tokens: 'it''s'#13 forms one String token, $FF is an Integer and 1.5e3 a
    // Real.
    std::vector<TokenKind> tail;
    for (std::size_t i = tokens.size() - 8; i < tokens.size(); ++i)
        tail.push_back(tokens[i].Kind);
    EXPECT_EQ(tail,
              (std::vector<TokenKind>{TokenKind::Identifier, TokenKind::Assign, TokenKind::String,
                                      TokenKind::Plus, TokenKind::Integer, TokenKind::Plus,
                                      TokenKind::Real, TokenKind::Semicolon}));
    const Token& str = tokens[tokens.size() - 6];
    EXPECT_EQ(str.Kind, TokenKind::String);
    // The doubled quote collapses to one, and #13 becomes a carriage return.
    EXPECT_EQ(str.Value, "it's\r");
    EXPECT_EQ(str.Line, 3);
}

// Keywords match in any case, commented text gives no tokens, and procedureX is one Identifier, so
// only Foo and bar are found.
TEST(Tokenizer, ProcedureNamesAsTheEditorFindsThem) {
    std::string text = "procedure Foo;\nbegin end;\nFUNCTION bar: Integer; begin end;\n"
                       "{ procedure Hidden; }\n// function Gone;\nvar procedureX: Integer;";
    std::vector<std::string> names;
    std::vector<Token> tokens = Tokenize(text);
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i)
        if ((tokens[i].Kind == TokenKind::Procedure || tokens[i].Kind == TokenKind::Function) &&
            tokens[i + 1].Kind == TokenKind::Identifier)
            names.emplace_back(TokenText(text, tokens[i + 1]));
    EXPECT_EQ(names, (std::vector<std::string>{"Foo", "bar"}));
}

TEST(Tokenizer, NeverFailsOnBrokenText) {
    for (std::string text :
         {"'open string", "{ open comment", "(* open", "#", "$", "a ? b", "#999"}) {
        // Broken text still yields tokens rather than failing, with at least one marked Invalid or
        // Unterminated.
        std::vector<Token> tokens = Tokenize(text);
        ASSERT_FALSE(tokens.empty()) << text;
        bool flagged = false;
        for (const Token& t : tokens)
            flagged = flagged || t.Kind == TokenKind::Invalid || t.Kind == TokenKind::Unterminated;
        EXPECT_TRUE(flagged) << text;
    }
}

} // namespace
} // namespace tessaly::script
