// Where tscmd writes each compressed file.
//
// The entries' common prefix is the longest run of leading characters they
// share, starting from the first entry's folder; it may end inside a folder
// name (entries in "web" and "webs" share ".../web"). An entry's output path
// is the target folder followed by the entry's path after the prefix.
#pragma once

#include <string>
#include <vector>

namespace tessaly {

struct TOutputPlan {
    // Length of the common prefix of the entries that were placed.
    std::size_t PrefixLength = 0;
    // Indexes of entries that share no leading character with the others
    // and cannot be placed below the target folder.
    std::vector<std::size_t> Unplaced;
};

TOutputPlan PlanOutputs(const std::vector<std::string>& Entries);

// Target with a trailing "/", then the entry from the last character of the
// prefix on, with a leading "/" of that part dropped.
std::string OutputPathFor(const std::string& Entry, std::size_t PrefixLength,
                          const std::string& Target);

} // namespace tessaly
