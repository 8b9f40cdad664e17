#include "engine/minify/TokenList.h"

namespace tessaly {

TToken* TTokenList::Append(std::uint8_t Kind, std::string_view Text, std::uint8_t Flags) {
    TToken& t = store.emplace_back();
    t.Kind = Kind;
    t.Flags = Flags;
    t.Text = Text;
    t.Prev = last;
    if (last != nullptr)
        last->Next = &t;
    else
        first = &t;
    last = &t;
    return &t;
}

TToken* TTokenList::InsertAfter(TToken* At, std::uint8_t Kind, std::string_view Text) {
    TToken& t = store.emplace_back();
    t.Kind = Kind;
    t.Text = Text;
    t.Prev = At;
    t.Next = At->Next;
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
    store.clear();
    first = nullptr;
    last = nullptr;
}

std::string UnknownCharMessage(char C, std::size_t Offset) {
    std::string m = "Unknown char ";
    m += C;
    m += "  (";
    m += std::to_string(static_cast<unsigned char>(C));
    m += ") at ";
    m += std::to_string(Offset);
    return m;
}

} // namespace tessaly
