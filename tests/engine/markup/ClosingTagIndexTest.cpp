/*
 * Checks TClosingTagIndex against TBaseParser::FindClosingTag on random node lists, which must
 * agree on every answer. The first test walks forward and reports each rename and deletion to the
 * index; the second asks about the tags in shuffled order. Fixed seeds make each round repeatable.
 */
#include "engine/markup/ClosingTagIndex.h"
#include "engine/markup/BaseParser.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace tessaly {
namespace {

// A random list of tags with few names (so that they nest and cross), some of
// them "/>" tags, with text nodes between.
TNode* randomList(std::mt19937& Random, int Count) {
    // Besides a and b with their closing names, the list includes an upper-case name, an empty
    // name, a lone "/" and "//a", so the edge cases are compared too.
    static const char* const names[] = {"a", "/a", "b", "/b", "//a", "", "/", "A"};
    TNode* first = nullptr;
    TNode* cursor = nullptr;
    for (int i = 0; i < Count; ++i) {
        TNode* n = NewNode();
        // About one node in five is text, and about one tag in seven is marked EmptyElement.
        if (Random() % 5 == 0) {
            n->SetNodeType(ntText);
            n->Name = "t";
        } else {
            n->SetNodeType(ntTag);
            n->Name = names[Random() % std::size(names)];
            n->SetFlags(Random() % 7 == 0 ? EmptyElement : 0);
        }
        AppendAfterCursor(cursor, n);
        if (first == nullptr)
            first = n;
    }
    return first;
}

TEST(ClosingTagIndex, AnswersAsFindClosingTagDuringARulePassWalk) {
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round) {
        TNode* first = randomList(random, 1 + static_cast<int>(random() % 60));
        TClosingTagIndex index;
        // Walk forward as the rule pass does: ask for some tags, then rename
        // or delete the closing tag found, or delete the tag itself.
        for (TNode* n = first; n != nullptr;) {
            // Taken before any change, since n or its closing tag may be freed below.
            TNode* next = n->Next;
            if (n->NodeType() == ntTag && random() % 3 != 0) {
                TNode* expected = TBaseParser::FindClosingTag(n);
                TNode* found = index.Find(n);
                ASSERT_EQ(found, expected) << "round " << round;
                if (found != nullptr && random() % 2 == 0) {
                    const std::string oldName = found->Name.str();
                    found->Name = random() % 2 == 0 ? "/a" : "/b";
                    // The index gets the old name so that it can update its record of the renamed
                    // closing tag.
                    index.ClosingRenamed(found, oldName);
                } else if (found != nullptr) {
                    // When the closing tag is the very next node, the walk must skip past it
                    // before it is freed.
                    if (next == found)
                        next = found->Next;
                    index.ClosingDeleted(found);
                    UnlinkAndFree(found);
                }
                if (random() % 4 == 0) {
                    // Keeps first pointing at a live node, so that ReleaseAll frees the remaining
                    // list.
                    if (n == first)
                        first = next;
                    UnlinkAndFree(n);
                }
            }
            n = next;
        }
        ReleaseAll(first);
    }
}

TEST(ClosingTagIndex, AnswersQuestionsInAnyOrder) {
    std::mt19937 random(11);
    for (int round = 0; round < 100; ++round) {
        TNode* first = randomList(random, 40);
        std::vector<TNode*> tags;
        for (TNode* n = first; n != nullptr; n = n->Next)
            if (n->NodeType() == ntTag)
                tags.push_back(n);
        // The shuffle makes the index answer in any order, not only front to back.
        std::shuffle(tags.begin(), tags.end(), random);
        TClosingTagIndex index;
        for (TNode* tag : tags)
            ASSERT_EQ(index.Find(tag), TBaseParser::FindClosingTag(tag)) << "round " << round;
        ReleaseAll(first);
    }
}

} // namespace
} // namespace tessaly
