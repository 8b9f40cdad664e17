/*
 * Tests the compressor's rule logic. EvalCondition compares one condition, and EvalConditions
 * folds a condition list, including one-pass searches for single characters. IsClosingTagOf
 * matches closing tags. Attribute rules are checked as they act during compression, and derived
 * tag options are built from a matching rule and kept in DerivedOptions. The static evaluators are
 * called directly on hand-made values. Rule application is checked either through Compress output
 * or by calling MatchAttrRules on a parsed list.
 */
#include "engine/compress/Compressor.h"
#include "tests/engine/compress/CompressTestSupport.h"
#include "tests/support/NodeDump.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

using testing::AddSet;
using testing::Compress;
using testing::DumpNodes;

// One check: the match kind, the condition's Value, the value of the single attribute, and whether
// the condition should hold.
struct ConditionCase {
    TMatchValue Match;
    const char* ConditionValue;
    const char* AttributeValue;
    bool Holds;
};

class Conditions : public ::testing::TestWithParam<ConditionCase> {};

TEST_P(Conditions, CompareConditionValueWithAttributeValue) {
    const ConditionCase& c = GetParam();
    // No Name and MatchName off, so the attribute's name "x" plays no part.
    const TAttrCondition condition{.Value = c.ConditionValue, .MatchValue = c.Match};
    const TNameValues values{{"x", c.AttributeValue}};
    EXPECT_EQ(TCompressor::EvalCondition(condition, values), c.Holds);
}

// The condition's Value is the left operand: mvLess holds for "10" against "9" because "10" < "9"
// byte by byte. mvStringMatch ignores case but needs the whole string. mvEqual, mvNotEqual and the
// ordered kinds are case-sensitive ("b" > "B"). mvContains looks for Value in the attribute's
// value ignoring case, and always finds an empty Value. mvNone holds whenever an attribute exists.
INSTANTIATE_TEST_SUITE_P(
    Rules, Conditions,
    ::testing::Values(
        ConditionCase{mvStringMatch, "Red", "rED", true},
        ConditionCase{mvStringMatch, "red", "reds", false},
        ConditionCase{mvEqual, "red", "red", true}, ConditionCase{mvEqual, "red", "Red", false},
        ConditionCase{mvNotEqual, "red", "Red", true},
        ConditionCase{mvNotEqual, "red", "red", false},
        // Strings, not numbers: "10" sorts before "9".
        ConditionCase{mvLess, "10", "9", true}, ConditionCase{mvLess, "9", "10", false},
        ConditionCase{mvLess, "a", "a", false}, ConditionCase{mvLessEqual, "a", "a", true},
        ConditionCase{mvLessEqual, "b", "a", false}, ConditionCase{mvGreater, "100", "20", false},
        ConditionCase{mvGreater, "b", "B", true}, ConditionCase{mvGreaterEqual, "b", "b", true},
        ConditionCase{mvGreaterEqual, "a", "b", false},
        ConditionCase{mvContains, "RED", "dark-red-x", true},
        ConditionCase{mvContains, "", "abc", true}, ConditionCase{mvContains, "abcd", "abc", false},
        ConditionCase{mvNone, "x", "y", true}));

TEST(Rules, ConditionLooksAtNamedAttributesOnlyWithMatchName) {
    const TNameValues values{{"id", "a"}, {"CLASS", "b"}};
    TAttrCondition condition{.Name = "class", .Value = "a", .MatchValue = mvEqual};
    EXPECT_TRUE(TCompressor::EvalCondition(condition, values)); // id's value
    // With MatchName on, only attributes whose name matches are compared, here CLASS regardless of
    // case, so "a" fails and "b" holds.
    condition.MatchName = true;
    EXPECT_FALSE(TCompressor::EvalCondition(condition, values));
    condition.Value = "b";
    EXPECT_TRUE(TCompressor::EvalCondition(condition, values));
    // No attribute at all: nothing holds, not even mvNone.
    condition.MatchValue = mvNone;
    EXPECT_FALSE(TCompressor::EvalCondition(condition, {}));
}

// EvalConditions starts from true and folds each condition into the running result with that
// condition's own BooleanOperation, so an empty rule holds.
TEST(Rules, ConditionsFoldLeftToRightFromTrue) {
    const TNameValues values{{"a", "1"}};
    const TAttrCondition yes{.Value = "1", .MatchValue = mvEqual};
    const TAttrCondition no{.Value = "2", .MatchValue = mvEqual};
    // Builds a rule, writing each operation into a copy of its condition.
    auto rule = [](std::vector<std::pair<TAttrCondition, TBooleanOperation>> conditions) {
        TAttrOption r;
        for (auto& [c, op] : conditions) {
            c.BooleanOperation = op;
            r.Conditions.push_back(c);
        }
        return r;
    };
    EXPECT_TRUE(TCompressor::EvalConditions(TAttrOption{}, values));
    // "(a) or (b)": true and a, then or b.
    EXPECT_TRUE(TCompressor::EvalConditions(rule({{no, boAnd}, {yes, boOr}}), values));
    // true and false gives false, then false or false stays false.
    EXPECT_FALSE(TCompressor::EvalConditions(rule({{no, boAnd}, {no, boOr}}), values));
    // true and true, then and false: false.
    EXPECT_FALSE(TCompressor::EvalConditions(rule({{yes, boAnd}, {no, boAnd}}), values));
    // No precedence: "a or b and c" is "(a or b) and c".
    EXPECT_FALSE(
        TCompressor::EvalConditions(rule({{yes, boAnd}, {yes, boOr}, {no, boAnd}}), values));
    // A first condition marked "or" still starts from true.
    EXPECT_TRUE(TCompressor::EvalConditions(rule({{no, boOr}}), values));
}

// One row: a title for failure messages, the conditions, and the expected result.
struct CharacterRunCase {
    const char* Title;
    std::vector<TAttrCondition> Conditions;
    bool Holds;
};

// Conditions that each look for one character, joined by "or", are searched
// for in one pass; the fold around them stays strictly left to right.
TEST(Rules, CharacterConditionsJoinedByOr) {
    // These rules carry no Name, so a search looks through the values of a, b and c. c holds two
    // bytes above 127, which are matched byte by byte.
    const TNameValues values{{"a", "1"}, {"b", "Mx"}, {"c", "\xC3\xA9"}};
    // find builds an unnamed mvContains condition, defaulting to boOr so a run of them reads as
    // "or".
    auto find = [](const char* Value, TBooleanOperation Op = boOr) {
        return TAttrCondition{.Value = Value, .MatchValue = mvContains, .BooleanOperation = Op};
    };
    // no fails on every value, since no attribute equals "2"; noOr is the same joined by "or".
    const TAttrCondition no{.Value = "2", .MatchValue = mvEqual};
    const TAttrCondition noOr{.Value = "2", .MatchValue = mvEqual, .BooleanOperation = boOr};
    // Traces: "after a false condition" is true and no = false, or "<" false, or "x" true. "\"or\"
    // on true is not searched" is "1" true, or "<" still true, and no = false. In "a named
    // condition ends the run", a's value "1" lacks x, so all three fail.
    const CharacterRunCase cases[] = {
        {"none of the characters", {find("<", boAnd), find("="), find("\"")}, false},
        {"a later character of the run", {find("<", boAnd), find("="), find("1")}, true},
        {"letters in either case", {find("m", boAnd), find("<")}, true},
        {"upper-case condition", {find("X", boAnd)}, true},
        {"a byte above 127", {find("\xA9", boAnd)}, true},
        {"another byte above 127", {find("\xE9", boAnd)}, false},
        {"after a false condition", {no, find("<"), find("x")}, true},
        {"\"and\" after the run", {find("x", boAnd), find("1"), no}, false},
        {"\"and\" ends the run", {find("<", boAnd), find("x", boAnd)}, false},
        {"a longer text ends the run", {find("<", boAnd), find("Mx"), find("9")}, true},
        {"a named condition ends the run",
         {find("<", boAnd),
          TAttrCondition{.Name = "a",
                         .Value = "x",
                         .MatchValue = mvContains,
                         .MatchName = true,
                         .BooleanOperation = boOr},
          noOr},
         false},
        {"a first \"or\" starts from true", {find("<"), find("=")}, true},
        {"\"or\" on true is not searched", {find("1", boAnd), find("<"), no}, false},
    };
    for (const CharacterRunCase& c : cases) {
        TAttrOption rule;
        rule.Conditions = c.Conditions;
        // The title marks which row failed.
        EXPECT_EQ(TCompressor::EvalConditions(rule, values), c.Holds) << c.Title;
    }
}

struct ClosingCase {
    const char* Tag;
    const char* Node;
    TNodeType NodeType;
    bool Closes;
};

// A node closes a tag when it is an ntTag named "/" followed by the tag's name as a prefix,
// ignoring case. So "/prefix" closes "pre" and "/pre x" closes "PRE", while "/p", "/" and an empty
// tag name do not.
TEST(Rules, IsClosingTagOf) {
    const ClosingCase cases[] = {
        {"pre", "/pre", ntTag, true},    {"pre", "/PRE", ntTag, true},
        {"pre", "/prefix", ntTag, true}, {"pre", "/p", ntTag, false},
        {"pre", "pre", ntTag, false},    {"pre", "/", ntTag, false},
        {"pre", "/pre", ntText, false},  {"", "/x", ntTag, false},
        {"PRE", "/pre x", ntTag, true},
    };
    for (const ClosingCase& c : cases) {
        TNode tag, node;
        tag.Name = c.Tag;
        node.Name = c.Node;
        node.SetNodeType(c.NodeType);
        EXPECT_EQ(TCompressor::IsClosingTagOf(&tag, &node), c.Closes) << c.Tag << " " << c.Node;
    }
    TNode tag;
    tag.Name = "pre";
    // A null node or a null tag never matches.
    EXPECT_FALSE(TCompressor::IsClosingTagOf(&tag, nullptr));
    EXPECT_FALSE(TCompressor::IsClosingTagOf(nullptr, &tag));
}

// A condition on the attribute with this name, matched by default with mvStringMatch.
TAttrCondition has(const char* Name, const char* Value, TMatchValue Match = mvStringMatch) {
    return TAttrCondition{.Name = Name, .Value = Value, .MatchValue = Match, .MatchName = true};
}

struct RuleCase {
    const char* Title;
    TTagOption Tag;
    const char* Input;
    const char* Output;
};

class AttributeRules : public ::testing::TestWithParam<RuleCase> {};

// Each case puts one tag option in a set and checks the compressed output.
TEST_P(AttributeRules, Output) {
    const RuleCase& c = GetParam();
    TCompressor compressor;
    AddSet(compressor, {c.Tag}, true, true);
    // ReplaceWith renames only the opening tag, as "<span ...>t</a>" shows.
    EXPECT_EQ(Compress(compressor, c.Input), c.Output) << c.Title;
}

// A matching rule gives the tag a derived option built from that rule alone, so the tag option's
// RemoveQuote is lost and 'x' keeps its quotes. With several matches, every rule deletes its named
// attribute (both rel here, name case ignored), but only the first declared supplies the option.
// Rules see the attributes before deletions. A rule without conditions applies only to a tag with
// attributes. Container also drops the matching closing tag. Quoted values compare unquoted: "10"
// < "9" holds, "10" < "05" does not.
INSTANTIATE_TEST_SUITE_P(
    Rules, AttributeRules,
    ::testing::Values(
        RuleCase{"matching rule replaces the option completely",
                 TTagOption{.Name = "a",
                            .RemoveQuote = 1,
                            .AttrOptions = {TAttrOption{.ReplaceWith = "span",
                                                        .Conditions = {has("class", "x")}}}},
                 "<a class='x' id='y'>t</a><a class='z' id='y'>u</a>",
                 "<span class='x' id='y'>t</a><a class=z id=y>u</a>"},
        RuleCase{"every matching rule deletes; the first declared applies",
                 TTagOption{.Name = "a",
                            .AttrOptions = {TAttrOption{.Name = "target",
                                                        .DeleteAttr = true,
                                                        .RemoveQuote = 1,
                                                        .Conditions = {has("href", "x")}},
                                            TAttrOption{.Name = "REL",
                                                        .DeleteAttr = true,
                                                        .ReplaceWith = "b",
                                                        .Conditions = {has("href", "x")}}}},
                 "<a href='x' target=_blank rel='y' rel=z>t</a>", "<a href=x>t</a>"},
        RuleCase{"rules see the attributes as they were before deletions",
                 TTagOption{.Name = "a",
                            .AttrOptions = {TAttrOption{.ReplaceWith = "first",
                                                        .Conditions = {has("rel", "y")}},
                                            TAttrOption{.Name = "rel", .DeleteAttr = true}}},
                 "<a rel=y id=1>", "<first id=1>"},
        RuleCase{"a rule without conditions needs the tag to have attributes",
                 TTagOption{.Name = "a", .AttrOptions = {TAttrOption{.DeleteTag = true}}},
                 "<a>1</a><a x>2</a>", "<a>1</a>2</a>"},
        RuleCase{"no rule matches: the tag option stays",
                 TTagOption{.Name = "a",
                            .RemoveQuote = 1,
                            .AttrOptions = {TAttrOption{.DeleteTag = true,
                                                        .Conditions = {has("x", "1")}}}},
                 "<a x='2'>", "<a x=2>"},
        RuleCase{"derived option deletes a container with its closing tag",
                 TTagOption{
                     .Name = "span",
                     .AttrOptions = {TAttrOption{.DeleteTag = true,
                                                 .Container = true,
                                                 .Conditions = {has("class", "", mvEqual)}}}},
                 "<span class=''>a<span>b</span>c</span>d", "a<span>b</span>cd"},
        RuleCase{
            "quoted values are matched unquoted; mvLess on strings",
            TTagOption{.Name = "td",
                       .AttrOptions = {TAttrOption{.Name = "width",
                                                   .DeleteAttr = true,
                                                   .Conditions = {has("width", "10", mvLess)}}}},
            "<td width=\"9\"><td width='05'>", "<td><td width='05'>"}));

// MatchAttrRules returns 0 here, where the single rule matched, and -1 when nothing applies. A
// deletion that removes CurrentNode moves the cursor.
TEST(Rules, DeletedAttributeMovesCurrentNode) {
    TCompressor compressor;
    TTagOption tag{.Name = "a"};
    // Parsed but not compressed, the list is a, x, y, z; the option is set by hand.
    compressor.ParseSource("<a x=1 y=2 z=3>", -1);
    TNode* a = compressor.FirstNode;
    TNode* x = a->Next;
    TNode* y = x->Next;
    TNode* z = y->Next;
    a->SetOption(&tag);

    tag.AttrOptions = {TAttrOption{.Name = "z", .DeleteAttr = true}};
    compressor.CurrentNode = z;
    EXPECT_EQ(compressor.MatchAttrRules(x), 0);
    EXPECT_EQ(compressor.CurrentNode, y); // no Next: to the previous node

    tag.AttrOptions[0].Name = "x";
    compressor.CurrentNode = x;
    EXPECT_EQ(compressor.MatchAttrRules(x), 0);
    // Deleting x while the cursor is on it moves the cursor forward to y; z is already gone.
    EXPECT_EQ(compressor.CurrentNode, y);
    EXPECT_EQ(DumpNodes(compressor.FirstNode), "T:a|A:y=2");
    EXPECT_EQ(testing::CheckLinks(compressor.FirstNode), "");

    // Not an attribute, or a tag without option or rules: no rule.
    EXPECT_EQ(compressor.MatchAttrRules(a), -1);
    tag.AttrOptions.clear();
    EXPECT_EQ(compressor.MatchAttrRules(y), -1);
    a->SetOption(nullptr);
}

// DeriveTagOption copies the rule's output fields and handlers into a new unnamed option with no
// OnParseTag and no rules. The option is stored in the first free slot of DerivedOptions.
TEST(Rules, DerivedOptionsCopyTheRuleAndGrowByHalf) {
    TCompressor compressor;
    const TAttrOption rule{.DeleteTag = true,
                           .RemoveQuote = 2,
                           .PackString = 3,
                           .ReplaceWith = "r",
                           .Container = true,
                           .RemovePrecedingWhitespace = 1,
                           .DeleteEmptyAttr = true,
                           .OnOutputTag = "Out",
                           .OnParseContent = "_CSS",
                           .OnOutputTagSlot = HandlerSlot::Script(4),
                           .OnParseContentSlot = HandlerSlot::BuiltIn(brCSS)};
    const TTagOption* d = compressor.DeriveTagOption(rule);
    EXPECT_EQ(compressor.DerivedOptions[0].get(), d);
    EXPECT_TRUE(d->Name.empty());
    EXPECT_TRUE(d->DeleteTag && d->Container && d->DeleteEmptyAttr);
    EXPECT_EQ(d->RemoveQuote, 2);
    EXPECT_EQ(d->PackString, 3);
    EXPECT_EQ(d->RemovePrecedingWhitespace, 1);
    EXPECT_EQ(d->ReplaceWith, "r");
    EXPECT_EQ(d->OnOutputTag, "Out");
    EXPECT_EQ(d->OnParseContent, "_CSS");
    EXPECT_EQ(d->OnOutputTagSlot.Kind, hkScript);
    EXPECT_EQ(d->OnOutputTagSlot.Procedure, 4);
    EXPECT_EQ(d->OnParseContentSlot.Routine, brCSS);
    EXPECT_TRUE(d->OnParseTag.empty());
    EXPECT_EQ(d->OnParseTagSlot.Kind, hkNone);
    EXPECT_TRUE(d->AttrOptions.empty());

    // The table starts with 4096 slots.
    ASSERT_EQ(compressor.DerivedOptions.size(), 4096u);
    // 4094 more calls fill slots 1 to 4094, one short of full, so the table does not grow yet.
    for (int i = 1; i < 4095; ++i)
        compressor.DeriveTagOption(rule);
    EXPECT_EQ(compressor.DerivedOptions.size(), 4096u);
    compressor.DeriveTagOption(rule); // takes the last slot
    // Filling slot 4095 grows the table to 6143 slots, with the new ones empty.
    EXPECT_EQ(compressor.DerivedOptions.size(), 6143u);
    EXPECT_NE(compressor.DerivedOptions[4095], nullptr);
    EXPECT_EQ(compressor.DerivedOptions[4096], nullptr);

    // Clearing frees every option and shrinks the table back to 4096 empty slots.
    compressor.ClearDerivedOptions();
    EXPECT_EQ(compressor.DerivedOptions.size(), 4096u);
    for (const auto& slot : compressor.DerivedOptions)
        EXPECT_EQ(slot, nullptr);
}

// The rule has no conditions, so each <a> with an attribute takes a derived option.
TEST(Rules, DerivedOptionsLiveForOneText) {
    TCompressor compressor;
    AddSet(compressor, {TTagOption{.Name = "a", .AttrOptions = {TAttrOption{.RemoveQuote = 3}}}});
    compressor.ParseSource("<a x='1'><a y='2'>", 0);
    // Tags whose option comes from the same rule share it.
    EXPECT_EQ(compressor.FirstNode->Option(), compressor.DerivedOptions[0].get());
    // Next->Next skips attribute x to reach the second a, and slot 1 stays empty.
    EXPECT_EQ(compressor.FirstNode->Next->Next->Option(), compressor.DerivedOptions[0].get());
    EXPECT_EQ(compressor.DerivedOptions[1], nullptr);
    // Parsing the next text drops the derived option from slot 0.
    compressor.ParseSource("<a>", 0);
    EXPECT_EQ(compressor.DerivedOptions[0], nullptr);
}

} // namespace
} // namespace tessaly
