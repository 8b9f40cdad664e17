// THandlerDeclarations: the headings of the procedures of a compiled script.
//
// One entry per procedure (NAME=DECLARATION, the declaration in the script
// engine's export form such as "0 @STRING !LONGINT"). Handler binding looks
// names up here, ignoring the case of letters. Each compressor owns its own
// list, so compressors can load engine files at the same time.
#pragma once

#include "engine/markup/TextCompare.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

class THandlerDeclarations {
  public:
    struct Entry {
        std::string Name;
        std::string Declaration;
        // The procedure's number in the compiled script.
        std::int32_t Number = -1;
    };

    void Clear() { entries.clear(); }
    void Add(std::string Name, std::string Declaration, std::int32_t Number = -1) {
        entries.push_back({std::move(Name), std::move(Declaration), Number});
    }
    // The first procedure called Name (case ignored), or nullptr.
    const Entry* Find(std::string_view Name) const {
        for (const Entry& e : entries)
            if (SameText(e.Name, Name))
                return &e;
        return nullptr;
    }
    std::int32_t Count() const { return static_cast<std::int32_t>(entries.size()); }
    // The entry as NAME=DECLARATION.
    std::string Strings(std::int32_t Index) const {
        return entries[Index].Name + "=" + entries[Index].Declaration;
    }

  private:
    std::vector<Entry> entries;
};

} // namespace tessaly
