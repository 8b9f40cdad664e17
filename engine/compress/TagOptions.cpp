#include "engine/compress/TagOptions.h"

#include "engine/markup/Exceptions.h"
#include "engine/markup/TextCompare.h"

#include <vector>

namespace tessaly {

bool TTagOptionList::Find(std::string_view Name, std::int32_t& Index) const {
    bool found = false;
    std::int32_t lo = 0;
    std::int32_t hi = Count() - 1;
    while (hi >= lo) {
        const std::int32_t mid = (lo + hi) / 2;
        const std::int32_t c = CompareText(items[mid]->Name, Name);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                lo = mid;
                found = true;
            }
        }
    }
    Index = lo;
    return found;
}

TTagOption* TTagOptionList::Add(TTagOption Option) {
    std::int32_t index = 0;
    if (Find(Option.Name, index))
        throw EItemExists("Tag Option List does not allow duplicates");
    auto stored = std::make_unique<TTagOption>(std::move(Option));
    TTagOption* result = stored.get();
    items.insert(items.begin() + index, std::move(stored));
    nameIndex.clear();
    if (IgnoreUnknownTags && result->Name == DefaultOptionName)
        DefaultOption = result;
    return result;
}

namespace {

// FNV-1a over the name with the letters a to z folded to upper case.
std::uint32_t nameHash(std::string_view Name) {
    std::uint32_t h = 2166136261u;
    for (const char c : Name)
        h = (h ^ static_cast<unsigned char>(UpCaseAscii(c))) * 16777619u;
    return h;
}

} // namespace

void TTagOptionList::BuildIndex() const {
    std::size_t slots = 16;
    while (slots < items.size() * 2)
        slots *= 2;
    nameIndex.assign(slots, 0);
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::size_t s = nameHash(items[i]->Name) & (slots - 1);
        while (nameIndex[s] != 0)
            s = (s + 1) & (slots - 1);
        nameIndex[s] = static_cast<std::int32_t>(i + 1);
    }
}

std::unique_ptr<TTagOptionList> TTagOptionList::Copy() const {
    auto copy = std::make_unique<TTagOptionList>();
    static_cast<TOptionSetSettings&>(*copy) = *this;
    copy->DefaultOption = nullptr;
    copy->items.reserve(items.size());
    for (const std::unique_ptr<TTagOption>& option : items) {
        copy->items.push_back(std::make_unique<TTagOption>(*option));
        if (option.get() == DefaultOption)
            copy->DefaultOption = copy->items.back().get();
    }
    copy->indexUsable = indexUsable;
    return copy;
}

TTagOption* TTagOptionList::Lookup(const TNode* Node) const {
    if (Node == nullptr || Node->NodeType() != ntTag)
        return DefaultOption;
    if (!indexUsable) {
        std::int32_t found = 0;
        return Find(Node->Name, found) ? items[found].get() : DefaultOption;
    }
    if (nameIndex.empty())
        BuildIndex();
    const std::size_t mask = nameIndex.size() - 1;
    for (std::size_t s = nameHash(Node->Name) & mask; nameIndex[s] != 0; s = (s + 1) & mask) {
        TTagOption* option = items[static_cast<std::size_t>(nameIndex[s] - 1)].get();
        if (SameText(option->Name, Node->Name))
            return option;
    }
    return DefaultOption;
}

TTagOptionList* TFileOptionList::AddOptionSet() {
    sets.push_back(std::make_unique<TTagOptionList>());
    return sets.back().get();
}

std::unique_ptr<TFileOptionList> TFileOptionList::Copy() const {
    auto copy = std::make_unique<TFileOptionList>();
    copy->sets.reserve(sets.size());
    for (const std::unique_ptr<TTagOptionList>& set : sets)
        copy->sets.push_back(set->Copy());
    return copy;
}

namespace {

// Matches Name against one pattern; letters compare without case. "?" takes
// one character and "*" any number, but no pattern character, "*" included,
// matches after the name is used up, so "a*" does not match "a". Answered
// for every suffix of the pattern against every suffix of the name, from the
// end, so the time grows with the product of their lengths whatever the
// number of stars (trying each way to place the stars took exponential time).
bool matchPattern(std::string_view Pattern, std::string_view Name) {
    const std::size_t n = Name.size();
    // matches[k]: the rest of the pattern matches the name from k on.
    std::vector<char> matches(n + 1, 0), before(n + 1, 0);
    matches.back() = 1;
    for (std::size_t p = Pattern.size(); p-- > 0;) {
        const char pc = UpCaseAscii(Pattern[p]);
        before[n] = 0;
        char fromHereOn = matches[n]; // the rest matches from some k >= i
        for (std::size_t i = n; i-- > 0;) {
            fromHereOn = fromHereOn || matches[i];
            if (pc == '*')
                before[i] = fromHereOn;
            else
                before[i] = (pc == '?' || pc == UpCaseAscii(Name[i])) && matches[i + 1];
        }
        matches.swap(before);
    }
    return matches[0] != 0;
}

std::string_view fileNamePart(std::string_view FileName) {
    const std::size_t slash = FileName.rfind('/');
    return slash == std::string_view::npos ? FileName : FileName.substr(slash + 1);
}

} // namespace

bool MatchesWildcard(std::string_view Wildcard, std::string_view Name) {
    if (Wildcard.empty())
        return false;
    // A ";" in the last place ends the last pattern and starts none. Each
    // pattern takes its first character whatever it is, so ";;" holds the
    // patterns ";" and ";".
    std::size_t start = 0;
    for (;;) {
        std::size_t end = Wildcard.find(';', start + 1);
        if (end == std::string_view::npos)
            end = Wildcard.size();
        if (matchPattern(Wildcard.substr(start, end - start), Name))
            return true;
        const std::size_t nextSemicolon = Wildcard.find(';', start);
        if (nextSemicolon == std::string_view::npos || nextSemicolon + 1 >= Wildcard.size())
            return false;
        start = nextSemicolon + 1;
    }
}

std::int32_t TFileOptionList::FindOptionSet(std::string_view FileName) const {
    const std::string_view name = fileNamePart(FileName);
    for (std::int32_t i = 0; i < Count(); ++i)
        if (MatchesWildcard(sets[i]->Wildcard, name))
            return i;
    return -1;
}

std::string TFileOptionList::GetFileFilter() const {
    std::string filter;
    std::string all;
    for (std::int32_t i = 0; i < Count(); ++i) {
        const TTagOptionList& set = *sets[i];
        filter += set.Name + "|" + set.Wildcard;
        all += set.Wildcard;
        if (set.Wildcard.empty() || set.Wildcard.back() != ';')
            all += ';';
        if (i != Count() - 1)
            filter += '|';
    }
    filter = "All Supported Files (" + all + ")|" + all + "|" + filter;
    if (filter.back() != '|')
        filter += '|';
    filter += "All Files (*.*)|*.*";
    return filter;
}

} // namespace tessaly
