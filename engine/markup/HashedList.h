// THashedList: a string-to-string hash table with a fixed number of buckets.
//
// Keys are compared exactly. Add never checks for an existing key: a later Add
// of the same key shadows the earlier one (both items are kept). The hash is
// the engine's own: rotate left by 2 bits and exclusive-or each byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

struct THashItem {
    THashItem* next = nullptr;
    std::string key;
    std::string value;
};

class THashedList {
  public:
    explicit THashedList(int BucketCount);
    virtual ~THashedList();
    THashedList(const THashedList&) = delete;
    THashedList& operator=(const THashedList&) = delete;

    void Add(std::string_view Key, std::string_view Value);
    // The link pointing at the first item with this key in its bucket, or at
    // the end of that chain (a null link) when there is none.
    THashItem** Find(std::string_view Key);
    bool Contains(std::string_view Key) { return *Find(Key) != nullptr; }
    // Value of the first item found for Key, or the empty string.
    std::string ValueOf(std::string_view Key);
    void Clear();
    std::int32_t Count() const { return count; }

    virtual std::uint32_t Hash(std::string_view Key) const;

  private:
    std::vector<THashItem*> buckets;
    std::int32_t count = 0;
};

} // namespace tessaly
