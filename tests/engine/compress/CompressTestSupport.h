// Test helpers for the compressor: one option set built in memory from tag
// options, and compressing a text to its output in one call.
#pragma once

#include "engine/compress/Compressor.h"

#include <string>
#include <vector>

namespace tessaly::testing {

// Adds a set (matching every file name) holding Tags to the compressor's
// FileOptions, creating FileOptions when needed.
inline TTagOptionList& AddSet(TCompressor& C, std::vector<TTagOption> Tags,
                              bool RemoveComments = true, bool IgnoreUnknownTags = false) {
    if (C.FileOptions == nullptr)
        C.FileOptions = std::make_unique<TFileOptionList>();
    TTagOptionList& set = *C.FileOptions->AddOptionSet();
    set.Wildcard = "*";
    set.RemoveComments = RemoveComments;
    set.IgnoreUnknownTags = IgnoreUnknownTags;
    for (TTagOption& tag : Tags)
        set.Add(std::move(tag));
    return set;
}

// ParseSource and WriteOutput; the output text.
inline std::string Compress(TCompressor& C, std::string Text, std::int32_t SetIndex = 0) {
    C.ParseSource(std::move(Text), SetIndex);
    std::string out;
    C.WriteOutput(out);
    return out;
}

} // namespace tessaly::testing
