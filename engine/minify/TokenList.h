// The token record and the doubly linked token list shared by the three
// minifiers, the two passes they share, and the message of their
// unknown-character failures.
//
// Each minifier scans its source into a TTokenList, edits the list with its
// passes (unlinking tokens and inserting new ones) and writes the tokens back
// out. Token texts are views into the minifier's own copy of the source or into
// static strings, so a token never owns memory; the list owns every token and
// drops them all at once on Clear or destruction. Unlinked tokens stay valid
// until then, so a pass may unlink the token it stands on and still read its
// neighbours through it. Tokens live in blocks that Clear keeps, so a minifier
// that is given one text after another reuses them instead of allocating.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

struct TToken {
    std::uint8_t Kind = 0;
    // Facts a minifier records while scanning (its own bit values).
    std::uint8_t Flags = 0;
    std::string_view Text;
    TToken* Next = nullptr;
    TToken* Prev = nullptr;
};

class TTokenList {
  public:
    TTokenList() = default;
    TTokenList(const TTokenList&) = delete;
    TTokenList& operator=(const TTokenList&) = delete;

    TToken* First() const { return first; }
    TToken* Last() const { return last; }

    TToken* Append(std::uint8_t Kind, std::string_view Text, std::uint8_t Flags = 0);
    // Inserts a new token directly after At (which must be linked).
    TToken* InsertAfter(TToken* At, std::uint8_t Kind, std::string_view Text);
    // Unlinks T; T keeps its own Next and Prev so a walk can continue from it.
    void Unlink(TToken* T);
    void Clear();

  private:
    static constexpr std::size_t tokensPerBlock = 1024;

    // A new record in the blocks holding Token.
    TToken& newToken(const TToken& Token);
    // Moves on to the next block when the current one is full, making it
    // when the list has not had it before.
    void nextBlock();

    std::vector<std::unique_ptr<TToken[]>> blocks;
    // The block new tokens come from, and how many of its records are taken.
    std::size_t block = 0;
    std::size_t used = 0;
    TToken* first = nullptr;
    TToken* last = nullptr;
};

// The newline pass: for every Newline token, deletes the Space tokens directly
// before it and the Space and Newline tokens directly after it (blank lines
// go; a line break itself stays).
void CollapseLineBreaks(TTokenList& Tokens, std::uint8_t Newline, std::uint8_t Space);

// The word pass: for every Word token, where several Space tokens stand
// directly before it, deletes them until one remains, and the same after it.
// It visits at most MaxVisits tokens.
void CollapseSpacesAroundWords(TTokenList& Tokens, std::uint8_t Word, std::uint8_t Space,
                               long MaxVisits = 10000000);

// Removes trailing TAB, LF, CR and space characters.
void TrimTrailingWhiteSpace(std::string& Text);

// "Unknown char " C "  (" decimal code ") at " Offset: the message raised by
// the CSS and VBScript scanners for a character they cannot classify.
std::string UnknownCharMessage(char C, std::size_t Offset);

} // namespace tessaly
