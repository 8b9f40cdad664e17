/*
 * Each bucket holds a singly linked chain, and Add pushes onto its head, so Find meets the newest
 * item of a repeated key first. Clear frees every chain.
 */
#include "engine/markup/HashedList.h"

namespace tessaly {

// A bucket count below 1 becomes 1, so the modulo in Add and Find never divides by zero.
THashedList::THashedList(int BucketCount)
    : buckets(static_cast<std::size_t>(BucketCount > 0 ? BucketCount : 1), nullptr) {}

THashedList::~THashedList() { Clear(); }

std::uint32_t THashedList::Hash(std::string_view Key) const {
    std::uint32_t h = 0;
    for (unsigned char b : Key)
        h = ((h << 2) | (h >> 30)) ^ b;
    return h;
}

void THashedList::Add(std::string_view Key, std::string_view Value) {
    THashItem*& head = buckets[Hash(Key) % buckets.size()];
    auto* item = new THashItem{head, std::string(Key), std::string(Value)};
    head = item;
    ++count;
}

THashItem** THashedList::Find(std::string_view Key) {
    THashItem** link = &buckets[Hash(Key) % buckets.size()];
    // Returns the link itself, so a caller can unlink or insert at that spot.
    while (*link != nullptr && (*link)->key != Key)
        link = &(*link)->next;
    return link;
}

std::string THashedList::ValueOf(std::string_view Key) {
    THashItem* item = *Find(Key);
    return item != nullptr ? item->value : std::string();
}

void THashedList::Clear() {
    for (THashItem*& head : buckets) {
        while (head != nullptr) {
            THashItem* next = head->next;
            delete head;
            head = next;
        }
    }
    count = 0;
}

} // namespace tessaly
