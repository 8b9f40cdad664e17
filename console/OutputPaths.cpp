/*
 * Plans where each compressed file goes: PlanOutputs narrows a common prefix over the whole list,
 * starting from the first entry's folder. OutputPathFor then cuts that prefix length off each
 * entry and joins the rest to the target folder.
 */
#include "console/OutputPaths.h"

#include <algorithm>

namespace tessaly {

namespace {

// Keeps everything up to and including the last "/", so "a/b/c.html" gives "a/b/"; a bare file
// name gives an empty string.
std::string folderPart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::size_t sharedLength(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

} // namespace

TOutputPlan PlanOutputs(const std::vector<std::string>& Entries) {
    TOutputPlan plan;
    if (Entries.empty())
        return plan;
    std::string prefix = folderPart(Entries.front());
    for (std::size_t i = 1; i < Entries.size(); ++i) {
        // While the prefix is empty (only bare names so far), the folder of the next entry starts
        // it anew.
        if (prefix.empty()) {
            prefix = folderPart(Entries[i]);
            continue;
        }
        const std::size_t shared = sharedLength(prefix, Entries[i]);
        // Sharing nothing would cut the prefix to nothing, so such an entry is set aside and the
        // prefix is kept.
        if (shared == 0) {
            plan.Unplaced.push_back(i);
            continue;
        }
        prefix.resize(shared);
    }
    plan.PrefixLength = prefix.size();
    return plan;
}

std::string OutputPathFor(const std::string& Entry, std::size_t PrefixLength,
                          const std::string& Target) {
    std::string relative =
        PrefixLength == 0 ? Entry : Entry.substr(std::min(PrefixLength - 1, Entry.size()));
    if (!relative.empty() && relative.front() == '/')
        relative.erase(0, 1);
    std::string out = Target;
    if (out.empty() || out.back() != '/')
        out += '/';
    return out + relative;
}

} // namespace tessaly
