/*
 * Tests the option model. A tag option list keeps its options in case-free order and refuses
 * duplicates, and the options it stores keep their addresses. Looking up a node's option falls
 * back to "__default" only when unknown tags are ignored. A file option list picks the first set
 * whose wildcard matches a file's name and builds a file filter from all the sets.
 */
#include "engine/compress/TagOptions.h"
#include "engine/markup/Exceptions.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

// Builds a lone node by value with the given name and type, so that Lookup can be tried without a
// parser.
TNode tagNode(std::string Name, TNodeType Type = ntTag) {
    TNode n;
    n.Name = std::move(Name);
    n.SetNodeType(Type);
    return n;
}

// Sorting ignores case, so "B" lands between "a" and "c".
TEST(TagOptionList, KeepsOptionsSortedAndFindsThemWithoutCase) {
    TTagOptionList set;
    set.Add(TTagOption{.Name = "B"});
    set.Add(TTagOption{.Name = "a"});
    set.Add(TTagOption{.Name = "c"});
    ASSERT_EQ(set.Count(), 3);
    EXPECT_EQ(set.Items(0)->Name, "a");
    EXPECT_EQ(set.Items(1)->Name, "B");
    EXPECT_EQ(set.Items(2)->Name, "c");

    std::int32_t index = -1;
    EXPECT_TRUE(set.Find("A", index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(set.Find("b", index));
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(set.Find("C", index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(set.Find("bb", index));
    // A failed Find leaves index at the place of insertion: "bb" sorts after "B" and before "c",
    // so it goes at 2.
    EXPECT_EQ(index, 2); // where "bb" would go
    EXPECT_FALSE(set.Find("z", index));
    // A name past every item gets index 3, which is Count.
    EXPECT_EQ(index, 3);
}

TEST(TagOptionList, AddStoresACopyAndRefusesDuplicates) {
    TTagOptionList set;
    TTagOption p{.Name = "p", .PackString = 1};
    // Add stores a copy and returns a pointer to it, so changing p afterwards leaves the stored
    // option at 1.
    TTagOption* stored = set.Add(p);
    p.PackString = 3;
    EXPECT_EQ(stored->PackString, 1);
    EXPECT_EQ(set.Items(0), stored);
    try {
        // "P" clashes with "p" because the duplicate check ignores case, and the list stays at one
        // item.
        set.Add(TTagOption{.Name = "P"});
        FAIL() << "duplicate accepted";
    } catch (const EItemExists& e) {
        EXPECT_STREQ(e.what(), "Tag Option List does not allow duplicates");
    }
    EXPECT_EQ(set.Count(), 1);
}

TEST(TagOptionList, StoredOptionsDoNotMoveWhenOthersAreAdded) {
    TTagOptionList set;
    // The pointer taken before 25 more adds, which sort before and after "m", must still be the
    // one Find reaches.
    TTagOption* m = set.Add(TTagOption{.Name = "m"});
    for (char c = 'a'; c <= 'z'; ++c)
        if (c != 'm')
            set.Add(TTagOption{.Name = std::string(1, c)});
    std::int32_t index = 0;
    ASSERT_TRUE(set.Find("M", index));
    EXPECT_EQ(set.Items(index), m);
}

TEST(TagOptionList, LookupByNodeWithClosingTagsAndDefault) {
    TTagOptionList set;
    TTagOption* p = set.Add(TTagOption{.Name = "p"});
    TTagOption* closeP = set.Add(TTagOption{.Name = "/p"});
    const TNode open = tagNode("P");
    const TNode close = tagNode("/P");
    const TNode other = tagNode("div");
    // Matching ignores case, and a leading "/" is part of the name, so "/P" finds the option "/p".
    EXPECT_EQ(set.Lookup(&open), p);
    EXPECT_EQ(set.Lookup(&close), closeP);
    EXPECT_EQ(set.Lookup(&other), nullptr);
    // A null node gives a null option.
    EXPECT_EQ(set.Lookup(nullptr), nullptr);
}

TEST(TagOptionList, DefaultOptionOnlyWhenUnknownTagsAreIgnored) {
    // Not ignoring unknown tags: "__default" is an option like any other.
    TTagOptionList plain;
    // With IgnoreUnknownTags off, "__default" is found only by its own name and never fills
    // DefaultOption.
    TTagOption* d = plain.Add(TTagOption{.Name = "__default"});
    EXPECT_EQ(plain.DefaultOption, nullptr);
    const TNode named = tagNode("__DEFAULT");
    const TNode div = tagNode("div");
    EXPECT_EQ(plain.Lookup(&named), d);
    EXPECT_EQ(plain.Lookup(&div), nullptr);

    TTagOptionList otherCase;
    otherCase.IgnoreUnknownTags = true;
    otherCase.Add(TTagOption{.Name = "__Default"}); // the name must match exactly
    EXPECT_EQ(otherCase.DefaultOption, nullptr);

    TTagOptionList quiet;
    // Set before the Add, so the Add can fill DefaultOption.
    quiet.IgnoreUnknownTags = true;
    TTagOption* def = quiet.Add(TTagOption{.Name = "__default"});
    TTagOption* b = quiet.Add(TTagOption{.Name = "b"});
    EXPECT_EQ(quiet.DefaultOption, def);
    EXPECT_EQ(quiet.Lookup(&div), def);
    const TNode bold = tagNode("B");
    EXPECT_EQ(quiet.Lookup(&bold), b);
    // A node that is not a tag gets the default option too.
    const TNode text = tagNode("b", ntText);
    EXPECT_EQ(quiet.Lookup(&text), def);
}

// AddOptionSet returns a new set with these starting values: comment removal on, every other
// switch off, no wildcard, no pre-file handler and no options.
TEST(TagOptionList, NewSetHasItsInitialValues) {
    TFileOptionList sets;
    const TTagOptionList* set = sets.AddOptionSet();
    EXPECT_TRUE(set->RemoveComments);
    EXPECT_FALSE(set->InTagOnPreTag);
    EXPECT_FALSE(set->IgnoreUnknownTags);
    EXPECT_EQ(set->DefaultOption, nullptr);
    EXPECT_EQ(set->CssBreakStyle, 0);
    EXPECT_FALSE(set->JsVariableRenaming);
    EXPECT_TRUE(set->Wildcard.empty());
    EXPECT_EQ(set->PreFileSlot.Kind, hkNone);
    EXPECT_EQ(set->Count(), 0);
}

struct WildcardCase {
    const char* Wildcard;
    const char* Name;
    bool Matches;
};

class Wildcards : public ::testing::TestWithParam<WildcardCase> {};

TEST_P(Wildcards, Match) {
    const WildcardCase& c = GetParam();
    EXPECT_EQ(MatchesWildcard(c.Wildcard, c.Name), c.Matches);
}

// Patterns are split at ";" and matched without case. "*.*" needs a dot in the name, "?" takes
// exactly one character, and an empty wildcard matches nothing, not even an empty name.
INSTANTIATE_TEST_SUITE_P(
    OptionModel, Wildcards,
    ::testing::Values(WildcardCase{"*.htm;*.html;", "Page.HTML", true},
                      WildcardCase{"*.htm;*.html;", "page.htm", true},
                      WildcardCase{"*.htm;*.html;", "page.css", false},
                      WildcardCase{"", "a", false}, WildcardCase{"", "", false},
                      WildcardCase{"*.*", "README", false}, WildcardCase{"*.*", "a.b", true},
                      WildcardCase{"a*b", "ab", true}, WildcardCase{"a*b", "axxb", true},
                      WildcardCase{"a*b", "axxbc", false}, WildcardCase{"*.htm", "INDEX.HTM", true},
                      // A "*" reached when the name is used up matches nothing.
                      WildcardCase{"*.htm*", "index.htm", false},
                      WildcardCase{"*.htm*", "index.html", true}, WildcardCase{"a*", "a", false},
                      WildcardCase{"*", "x", true}, WildcardCase{"*", "", false},
                      WildcardCase{"?.c", "a.c", true}, WildcardCase{"?.c", "ab.c", false},
                      // Each pattern takes its first character, even a ";".
                      WildcardCase{"a;;b", ";b", true}, WildcardCase{"a;;b", "b", true},
                      WildcardCase{"a;;b", "a", true}, WildcardCase{"a;;b", "", false},
                      WildcardCase{";", ";", true}, WildcardCase{"x;", "x", true}));

// Only the part after the last "/" is matched, and the first set in adding order wins.
// "site/index.html" fits sets 1 and 2, so the result is 1. "index.css/page.js" is matched as
// "page.js", which fits none.
TEST(FileOptionList, FindOptionSetTakesTheFirstMatchOnTheFileNameOnly) {
    TFileOptionList sets;
    sets.AddOptionSet()->Wildcard = "*.css";
    sets.AddOptionSet()->Wildcard = "*.htm;*.html";
    sets.AddOptionSet()->Wildcard = "index.*";
    EXPECT_EQ(sets.FindOptionSet("site/index.html"), 1);
    EXPECT_EQ(sets.FindOptionSet("/x/index.txt"), 2);
    EXPECT_EQ(sets.FindOptionSet("style.css"), 0);
    EXPECT_EQ(sets.FindOptionSet("index.css/page.js"), -1);
    EXPECT_EQ(sets.FindOptionSet("dir/"), -1);
    EXPECT_EQ(TFileOptionList().FindOptionSet("a.htm"), -1);
}

TEST(FileOptionList, FileFilter) {
    TFileOptionList sets;
    TTagOptionList* html = sets.AddOptionSet();
    html->Name = "HTML";
    html->Wildcard = "*.htm;*.html";
    TTagOptionList* style = sets.AddOptionSet();
    style->Name = "Style";
    style->Wildcard = "*.css";
    // The first entry joins every wildcard, each ended with ";". Each set's own entry then keeps
    // its wildcard as stored, without the ";" added.
    EXPECT_EQ(sets.GetFileFilter(), "All Supported Files (*.htm;*.html;*.css;)|*.htm;*.html;*.css;|"
                                    "HTML|*.htm;*.html|Style|*.css|All Files (*.*)|*.*");

    // A wildcard that already ends with ";" gets none added; an empty list
    // still offers all files.
    TFileOptionList one;
    TTagOptionList* js = one.AddOptionSet();
    js->Name = "JS";
    js->Wildcard = "*.js;";
    EXPECT_EQ(one.GetFileFilter(),
              "All Supported Files (*.js;)|*.js;|JS|*.js;|All Files (*.*)|*.*");
    EXPECT_EQ(TFileOptionList().GetFileFilter(), "All Supported Files ()||All Files (*.*)|*.*");
}

} // namespace
} // namespace tessaly
