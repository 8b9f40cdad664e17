/*
 * Exercises the node list the parser builds: walking from a node to the next tag or to its owning
 * tag, finding a matching closing tag, and inserting, unlinking and appending nodes. It also
 * covers the pool that hands out and frees nodes and keeps a live count. Attributes follow their
 * tag in the list as nodes of their own, so "<a x=1 y=2>t<b>" gives a, x, y, t, b at indexes 0 to
 * 4. The last tests pack option, kind and flags into one node and reuse freed slots across
 * threads.
 */
#include "engine/markup/BaseParser.h"
#include "tests/support/NodeDump.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tessaly {
namespace {

using testing::CheckLinks;
using testing::DumpNodes;

// The n-th node (0-based) of a list.
TNode* nth(TNode* first, int n) {
    // The walk stops at null when the list is shorter than n, so an index past the end yields
    // nullptr.
    while (n-- > 0 && first != nullptr)
        first = first->Next;
    return first;
}

TEST(NodeList, NextTagAndTagOf) {
    TBaseParser p;
    p.ParseText("<a x=1 y=2>t<b>");
    TNode* a = p.FirstNode;
    TNode* y = nth(a, 2);
    TNode* t = nth(a, 3);
    TNode* b = nth(a, 4);
    // NextTag skips attributes and text, and the last tag has no tag after it.
    EXPECT_EQ(TBaseParser::NextTag(a), b);
    EXPECT_EQ(TBaseParser::NextTag(t), b);
    EXPECT_EQ(TBaseParser::NextTag(b), nullptr);
    // TagOf leads an attribute back to its tag and returns any other node as itself.
    EXPECT_EQ(TBaseParser::TagOf(y), a);
    EXPECT_EQ(TBaseParser::TagOf(a), a);
    EXPECT_EQ(TBaseParser::TagOf(t), t);
}

TEST(NodeList, FindClosingTag) {
    struct Case {
        const char* Text;
        int From;    // index of the opening node
        int Closing; // index of the expected closing node, -1 for none
    };
    // Nested pairs are matched by depth, so the outer div closes at node 3. An element closed with
    // "/" has no closing tag and does not count as a level. Names are compared by case, so "</p>"
    // does not close "<P>". Attribute nodes count in the indexes, which puts "</a>" at node 3.
    const Case cases[] = {
        {"<div><div></div></div>", 0, 3},
        {"<div><div></div></div>", 1, 2},
        {"<p>never closed", 0, -1},
        {"<br/>x</br>", 0, -1},
        {"<x><x/></x>", 0, 2},
        {"<P>x</p>", 0, -1},
        {"<a href=1>x</a>", 0, 3},
    };
    for (const Case& c : cases) {
        TBaseParser p;
        p.ParseText(c.Text);
        TNode* found = TBaseParser::FindClosingTag(nth(p.FirstNode, c.From));
        TNode* expected = c.Closing < 0 ? nullptr : nth(p.FirstNode, c.Closing);
        EXPECT_EQ(found, expected) << c.Text;
    }
}

TEST(NodeList, InsertUnlinkAndAppend) {
    TBaseParser p;
    p.ParseText("<a><b>");
    TNode* a = p.FirstNode;
    TNode* b = a->Next;
    TNode* cursor = nullptr;

    TNode* last = NewNode();
    last->SetNodeType(ntText);
    last->Name = "end";
    // Inserting after the last node makes it the new tail and leaves the cursor as it was.
    InsertAfter(b, last, cursor);
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(DumpNodes(p.FirstNode), "T:a|T:b|X:end");
    EXPECT_EQ(last->Next, nullptr);

    // UnlinkAndFree does not move the parser's head, so FirstNode is moved off the node first.
    p.FirstNode = a->Next;
    UnlinkAndFree(a);
    EXPECT_EQ(p.FirstNode->Prev, nullptr);
    EXPECT_EQ(DumpNodes(p.FirstNode), "T:b|X:end");
    EXPECT_EQ(CheckLinks(p.FirstNode), "");

    TNode* free = NewNode();
    // With no node to follow, the inserted node becomes the cursor.
    InsertAfter(nullptr, free, cursor);
    EXPECT_EQ(cursor, free);
    FreeNode(free);
    // FreeNode takes the pointer by reference and sets it to null.
    EXPECT_EQ(free, nullptr);

    cursor = last;
    TNode* appended = NewNode();
    appended->SetNodeType(ntCustom);
    appended->Name = "more";
    // AppendAfterCursor links the node after the cursor and moves the cursor onto it.
    AppendAfterCursor(cursor, appended);
    EXPECT_EQ(cursor, appended);
    EXPECT_EQ(DumpNodes(p.FirstNode), "T:b|X:end|U:more");
}

TEST(NodeList, LiveNodeCountFollowsEveryNode) {
    const std::int64_t before = LiveNodeCount();
    TNode* n = NewNode();
    EXPECT_EQ(LiveNodeCount(), before + 1);
    EXPECT_TRUE(n->Name.empty());
    EXPECT_TRUE(n->Value.empty());
    FreeNode(n);
    EXPECT_EQ(LiveNodeCount(), before);
}

// A node's option, kind and flags share one word: setting one leaves the
// others as they were, whatever was set before.
TEST(NodeList, OptionKindAndFlagsAreKeptApart) {
    // Option values are 8-aligned and range from null up to the largest below 2^47; 2^48 is out of
    // range.
    TTagOption* const options[] = {nullptr, reinterpret_cast<TTagOption*>(std::uintptr_t{8}),
                                   reinterpret_cast<TTagOption*>((std::uintptr_t{1} << 47) - 8)};
    const TNodeType types[] = {ntTag, ntText, ntAttribute, ntComment, ntCustom, ntStart};
    const std::int32_t flags[] = {0, EmptyElement, InsideTag | RoutineOutput, 0xFF};
    for (TTagOption* option : options)
        for (TNodeType type : types)
            for (std::int32_t flag : flags) {
                TNode node;
                // Every field first gets a non-zero value, so any bits left over from an earlier
                // set would show in the checks below.
                node.SetFlags(0xFF);
                node.SetNodeType(ntStart);
                node.SetOption(options[2]);
                node.SetFlags(flag);
                node.SetOption(option);
                node.SetNodeType(type);
                EXPECT_EQ(node.Option(), option);
                EXPECT_EQ(node.NodeType(), type);
                EXPECT_EQ(node.Flags(), flag);
                EXPECT_EQ(node.IsEmptyElement(), (flag & EmptyElement) != 0);
            }
    TNode node;
    // The out-of-range option throws std::length_error and leaves the stored option null.
    EXPECT_THROW(node.SetOption(reinterpret_cast<TTagOption*>(std::uintptr_t{1} << 48)),
                 std::length_error);
    EXPECT_EQ(node.Option(), nullptr);
}

// Slots released by threads that have ended serve the threads after them:
// every node made is a node of its own, its texts stay intact, and the count
// stays exact throughout.
TEST(NodeList, SlotsOfEndedThreadsServeLaterThreads) {
    const std::int64_t before = LiveNodeCount();
    constexpr int perThread = 40000;
    for (int round = 0; round < 3; ++round) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 2; ++t)
            threads.emplace_back([] {
                // Each thread makes and frees all of its 40000 nodes, so every slot it used is
                // released before it ends.
                std::vector<TNode*> nodes;
                for (int i = 0; i < perThread; ++i)
                    nodes.push_back(NewNode(ntText, std::string_view("x"), std::to_string(i)));
                for (TNode*& n : nodes)
                    FreeNode(n);
            });
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(LiveNodeCount(), before);
    }
    // More nodes than any one thread released.
    std::thread taker([&] {
        // This makes 200000 nodes, more than the 80000 that both threads of a round made together.
        constexpr int count = 5 * perThread;
        std::vector<TNode*> nodes;
        // Each name is longer than the seven characters a node text keeps inside itself.
        for (int i = 0; i < count; ++i)
            nodes.push_back(
                NewNode(ntText, std::string_view(std::to_string(i) + " is a longer name"), ""));
        EXPECT_EQ(LiveNodeCount(), before + count);
        // A set of the pointers has one entry per node only when no slot was handed out twice.
        EXPECT_EQ(std::set<TNode*>(nodes.begin(), nodes.end()).size(), nodes.size());
        int intact = 0;
        for (int i = 0; i < count; ++i)
            intact += std::string_view(nodes[i]->Name) == std::to_string(i) + " is a longer name";
        EXPECT_EQ(intact, count);
        for (TNode*& n : nodes)
            FreeNode(n);
    });
    taker.join();
    EXPECT_EQ(LiveNodeCount(), before);
}

} // namespace
} // namespace tessaly
