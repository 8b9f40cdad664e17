#include "engine/markup/ClosingTagIndex.h"

namespace tessaly {

namespace {

// Name is "/" followed by Opening.
bool closes(std::string_view Name, std::string_view Opening) {
    return Name.size() == Opening.size() + 1 && Name[0] == '/' && Name.substr(1) == Opening;
}

} // namespace

TNode* TClosingTagIndex::Find(TNode* Tag) {
    if (Tag == nullptr || Tag->IsEmptyElement())
        return nullptr;
    TPairs& pairs = byName[Tag->Name.str()];
    for (std::size_t i = pairs.Next; i < pairs.Pairs.size(); ++i) {
        if (pairs.Pairs[i].first == Tag) {
            pairs.Next = i + 1;
            return pairs.Pairs[i].second;
        }
    }
    // Not paired yet, or asked out of order: pair from here on.
    PairFrom(Tag, pairs);
    pairs.Next = 1;
    return pairs.Pairs.front().second;
}

void TClosingTagIndex::PairFrom(TNode* Tag, TPairs& Result) {
    // A tag's closing tag is the first closing tag of its name at which as
    // many closing tags as tags of that name follow it: matching them with a
    // stack gives every tag its closing tag in one pass.
    const std::string name = Tag->Name.str();
    Result.Pairs.clear();
    std::vector<std::size_t> open;
    for (TNode* n = Tag; n != nullptr; n = n->Next) {
        if (n->NodeType() != ntTag || n->IsEmptyElement())
            continue;
        if (n->Name == name) {
            open.push_back(Result.Pairs.size());
            Result.Pairs.emplace_back(n, nullptr);
        } else if (!open.empty() && closes(n->Name, name)) {
            Result.Pairs[open.back()].second = n;
            open.pop_back();
        }
    }
}

void TClosingTagIndex::ClosingRenamed(const TNode* Closing, const std::string& OldName) {
    if (Closing->Name == OldName)
        return;
    // The renamed tag was the closing tag of the tag asked about last, so no
    // later question about OldName without its "/" can reach it. As a tag of
    // its old and its new name, and as a closing tag of its new name, it may
    // change later answers.
    byName.erase(OldName);
    byName.erase(Closing->Name.str());
    if (!Closing->Name.empty() && Closing->Name[0] == '/')
        byName.erase(Closing->Name.substr(1));
}

void TClosingTagIndex::ClosingDeleted(const TNode* Closing) {
    byName.erase(Closing->Name.str());
}

} // namespace tessaly
