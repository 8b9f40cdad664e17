// TClosingTagIndex: the closing tags of many elements of one node list, found
// in time that grows linearly with the list.
//
// FindClosingTag answers for one element by walking the list from it, so a
// walk that asks it for every element of a deeply nested page takes time that
// grows with the square of the page. The index gives exactly the answers
// FindClosingTag would give at the moment of each question: on the first
// question about a tag name it pairs every tag of that name from the asking
// tag to the end of the list with its closing tag in one pass, and later
// questions about that name are looked up.
//
// Questions are meant to come from a walk that goes forward through the list
// (asked in another order, the index still answers rightly, only slower). The
// walk may change the list between questions as the rule pass does; it tells
// the index when the closing tag it was just given is renamed or deleted.
// Nodes before the tag asked about may change freely; no node may be added to
// the list while the index is in use.
#pragma once

#include "engine/markup/NodePool.h"

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tessaly {

class TClosingTagIndex {
  public:
    // The closing tag of Tag (a tag node), as FindClosingTag gives it.
    TNode* Find(TNode* Tag);
    // Closing, the answer to the last question, has been renamed from OldName.
    void ClosingRenamed(const TNode* Closing, const std::string& OldName);
    // Closing, the answer to the last question, is about to be deleted.
    void ClosingDeleted(const TNode* Closing);

  private:
    // Every tag of one name from the first one asked about, in list order,
    // with its closing tag; Next is where the last answer was found.
    struct TPairs {
        std::vector<std::pair<const TNode*, TNode*>> Pairs;
        std::size_t Next = 0;
    };
    static void PairFrom(TNode* Tag, TPairs& Result);

    std::unordered_map<std::string, TPairs> byName;
};

} // namespace tessaly
