/*
 * Implements the block-allocated token list and the shared passes: Append and InsertAfter take
 * each record from the current block via newToken and nextBlock and link it, Unlink only rewires
 * neighbours, and Clear rewinds the cursor so the next text overwrites old records.
 */
#include "engine/minify/TokenList.h"

namespace tessaly {

void TTokenList::nextBlock() {
    if (used == tokensPerBlock) {
        ++block;
        used = 0;
    }
    // Also reached on the first token after construction (block 0 equals size 0); after Clear the
    // kept block is reused instead.
    if (block == blocks.size())
        blocks.push_back(std::make_unique<TToken[]>(tokensPerBlock));
}

TToken& TTokenList::newToken(const TToken& Token) {
    // With 1024 per block, the 1025th token arrives with used 1024 and goes to block 1, index 0.
    if (used == tokensPerBlock || block == blocks.size())
        nextBlock();
    TToken& t = blocks[block][used++];
    t = Token;
    return t;
}

TToken* TTokenList::Append(std::uint8_t Kind, std::string_view Text, std::uint8_t Flags) {
    TToken& t = newToken({.Kind = Kind, .Flags = Flags, .Text = Text, .Prev = last});
    if (last != nullptr)
        last->Next = &t;
    else
        first = &t;
    last = &t;
    return &t;
}

TToken* TTokenList::InsertAfter(TToken* At, std::uint8_t Kind, std::string_view Text) {
    TToken& t = newToken({.Kind = Kind, .Text = Text, .Next = At->Next, .Prev = At});
    if (At->Next != nullptr)
        At->Next->Prev = &t;
    else
        last = &t;
    At->Next = &t;
    return &t;
}

void TTokenList::Unlink(TToken* T) {
    if (T->Prev != nullptr)
        T->Prev->Next = T->Next;
    else
        first = T->Next;
    if (T->Next != nullptr)
        T->Next->Prev = T->Prev;
    else
        last = T->Prev;
}

void TTokenList::Clear() {
    // Blocks stay allocated; records handed out earlier get overwritten by later Appends.
    block = 0;
    used = 0;
    first = nullptr;
    last = nullptr;
}

void CollapseLineBreaks(TTokenList& Tokens, std::uint8_t Newline, std::uint8_t Space) {
    for (TToken* t = Tokens.First(); t != nullptr; t = t->Next) {
        if (t->Kind != Newline)
            continue;
        // Example: Space Newline Newline Space becomes one Newline.
        while (t->Prev != nullptr && t->Prev->Kind == Space)
            Tokens.Unlink(t->Prev);
        while (t->Next != nullptr && (t->Next->Kind == Space || t->Next->Kind == Newline))
            Tokens.Unlink(t->Next);
    }
}

void CollapseSpacesAroundWords(TTokenList& Tokens, std::uint8_t Word, std::uint8_t Space,
                               long MaxVisits) {
    auto isSpace = [Space](const TToken* T) { return T != nullptr && T->Kind == Space; };
    long visited = 0;
    for (TToken* t = Tokens.First(); t != nullptr && visited < MaxVisits; t = t->Next, ++visited) {
        if (t->Kind != Word)
            continue;
        // Unlinking the farther Space keeps the one touching the word: Space Space Word ends as
        // Space Word.
        while (isSpace(t->Prev) && isSpace(t->Prev->Prev))
            Tokens.Unlink(t->Prev->Prev);
        while (isSpace(t->Next) && isSpace(t->Next->Next))
            Tokens.Unlink(t->Next->Next);
    }
}

void TrimTrailingWhiteSpace(std::string& Text) {
    while (!Text.empty() && (Text.back() == ' ' || Text.back() == '\t' || Text.back() == '\n' ||
                             Text.back() == '\r'))
        Text.pop_back();
}

std::string UnknownCharMessage(char C, std::size_t Offset) {
    std::string m = "Unknown char ";
    m += C;
    m += "  (";
    // The cast prints a byte above 127 as 128 to 255 rather than as a negative number.
    m += std::to_string(static_cast<unsigned char>(C));
    m += ") at ";
    m += std::to_string(Offset);
    return m;
}

} // namespace tessaly
