/*
 * Checks how BindHandlers turns the handler names on file option sets, tag options and attr
 * options into HandlerSlots. A name becomes a script procedure taken from HandlerDeclarations,
 * with its number, or a built-in routine, or nothing, with a message recorded. Bindings stands in
 * for a compiled script by declaring five procedures with numbered signatures. Names match
 * regardless of case, each slot accepts only the signatures and built-in names it allows, and
 * rebinding resets slots.
 */
#include "engine/compress/Compressor.h"
#include "tests/engine/compress/CompressTestSupport.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

// A compressor whose "compiled script" declares these procedures.
struct Bindings {
    TCompressor C;
    // Points at the set inside C's list that AddSet returned. It is valid while C lives.
    TTagOptionList* Set;

    Bindings() {
        // The last argument is the procedure number that a bound slot reports in Procedure.
        C.HandlerDeclarations.Add("PREFILE", "0 !STRING !LONGINT", 1);
        C.HandlerDeclarations.Add("PREFILEBYVALUE", "0 @STRING !LONGINT", 2);
        C.HandlerDeclarations.Add("PRETAG", "BOOLEAN @STRING !LONGINT", 3);
        C.HandlerDeclarations.Add("Walk", "0", 4);
        C.HandlerDeclarations.Add("Content", "0 @STRING !LONGINT", 5);
        Set = &testing::AddSet(C, {});
        Set->Id = "html";
        Set->Name = "HTML";
    }
    // Binds, returns the messages as text and clears them, so each call reports only its own
    // binding.
    std::string Messages() {
        C.BindHandlers();
        std::string m = C.Errors.Text();
        C.ClearErrors();
        return m;
    }
};

TEST(HandlerBinding, FileLevelHandlers) {
    struct Case {
        // Member pointers let one table cover each handler name field together with the slot it
        // binds.
        std::string TTagOptionList::*Field;
        HandlerSlot TTagOptionList::*Slot;
        const char* Name;
        THandlerKind Kind;
        std::int32_t Number; // procedure number or built-in routine
        const char* Message;
    };
    using L = TTagOptionList;
    // A declaration of the wrong signature gives "Incorrect Parameters", and a name found nowhere
    // gives "Unable To Find". Only some built-ins fit each slot: _fcss binds as PreFile but _CSS
    // does not. An empty name binds nothing and reports nothing.
    const Case cases[] = {
        {&L::PreFileHandler, &L::PreFileSlot, "prefile", hkScript, 1, ""},
        {&L::PreFileHandler, &L::PreFileSlot, "PreFileByValue", hkNone, 0,
         "[Error] (0,0): Incorrect Parameters: HTML\r\n"},
        {&L::PreFileHandler, &L::PreFileSlot, "Nothing", hkNone, 0,
         "[Error] (0,0): Unable To Find PreFile procedure: Nothing.html\r\n"},
        {&L::PreFileHandler, &L::PreFileSlot, "_fcss", hkBuiltIn, brFCSS, ""},
        {&L::PreFileHandler, &L::PreFileSlot, "_CSS", hkNone, 0,
         "[Error] (0,0): Unable To Find PreFile procedure: _CSS.html\r\n"},
        {&L::PreTagHandler, &L::PreTagSlot, "pretag", hkScript, 3, ""},
        {&L::PreTagHandler, &L::PreTagSlot, "_ScriptHandler", hkBuiltIn, brScriptHandler, ""},
        {&L::PreTagHandler, &L::PreTagSlot, "walk", hkNone, 0,
         "[Error] (0,0): Incorrect Parameters: HTML\r\n"},
        {&L::PreTagHandler, &L::PreTagSlot, "none", hkNone, 0,
         "[Error] (0,0): Unable To Find PreTag function: html.none\r\n"},
        {&L::PostTagHandler, &L::PostTagSlot, "content", hkScript, 5, ""},
        {&L::PostTagHandler, &L::PostTagSlot, "_VBScript", hkBuiltIn, brVBScript, ""},
        {&L::PostTagHandler, &L::PostTagSlot, "none", hkNone, 0,
         "[Error] (0,0): Unable To Find PostTag procedure: html.none\r\n"},
        {&L::PostFileHandler, &L::PostFileSlot, "walk", hkScript, 4, ""},
        {&L::PostParseHandler, &L::PostParseSlot, "none", hkNone, 0,
         "[Error] (0,0): Unable To Find PostFile procedure: none.html\r\n"},
        {&L::PostOptimizeHandler, &L::PostOptimizeSlot, "_FJScript", hkBuiltIn, brFJScript, ""},
        {&L::PostOptimizeHandler, &L::PostOptimizeSlot, "", hkNone, 0, ""},
    };
    for (const Case& c : cases) {
        // A fresh compressor per case, so no slot or message carries over.
        Bindings b;
        b.Set->*c.Field = c.Name;
        EXPECT_EQ(b.Messages(), c.Message) << c.Name;
        const HandlerSlot& slot = b.Set->*c.Slot;
        EXPECT_EQ(slot.Kind, c.Kind) << c.Name;
        if (c.Kind == hkScript) {
            EXPECT_EQ(slot.Procedure, c.Number) << c.Name;
        } else if (c.Kind == hkBuiltIn) {
            EXPECT_EQ(slot.Routine, c.Number) << c.Name;
        }
    }
}

TEST(HandlerBinding, TagAndRuleHandlers) {
    Bindings b;
    TTagOption style;
    style.Name = "style";
    style.OnParseContent = "_css";
    style.OnParseTag = "_css";
    style.OnOutputTag = "walk";
    TAttrOption rule;
    rule.Name = "type";
    rule.OnParseContent = "Walk";
    rule.OnOutputTag = "missing";
    style.AttrOptions.push_back(rule);
    // Add stores a copy of style, so the slots are checked on the returned copy.
    TTagOption* stored = b.Set->Add(style);
    // "_css" binds to brCSS as OnParseContent but not as OnParseTag. Walk is refused on the attr's
    // OnParseContent, and "missing" on its OnOutputTag is not found.
    EXPECT_EQ(b.Messages(), "[Error] (0,0): Unable To Find Tag Method: html.style._css\r\n"
                            "[Error] (0,0): Unable To Find Attrs Methodhtml.style.type.missing\r\n"
                            "[Error] (0,0): html.style.type.Walk\r\n");
    EXPECT_EQ(stored->OnParseContentSlot.Kind, hkBuiltIn);
    EXPECT_EQ(stored->OnParseContentSlot.Routine, brCSS);
    EXPECT_EQ(stored->OnParseTagSlot.Kind, hkNone);
    EXPECT_EQ(stored->OnOutputTagSlot.Kind, hkScript);
    EXPECT_EQ(stored->OnOutputTagSlot.Procedure, 4);
    EXPECT_EQ(stored->AttrOptions[0].OnParseContentSlot.Kind, hkNone);

    // A wrong declaration on a tag handler.
    Bindings w;
    TTagOption p;
    p.Name = "p";
    p.OnParseTag = "walk";
    w.Set->Add(p);
    EXPECT_EQ(w.Messages(), "[Error] (0,0): Incorrect Parameters: html.p.walk\r\n");
}

// With no declarations, _FCSS still binds as a built-in, while Finish reports a missing PostFile
// procedure.
TEST(HandlerBinding, WithoutScriptOnlyBuiltInsBind) {
    TCompressor c;
    TTagOptionList& set = testing::AddSet(c, {});
    set.Id = "css";
    set.PreFileHandler = "_FCSS";
    set.PostFileHandler = "Finish";
    c.BindHandlers();
    EXPECT_EQ(set.PreFileSlot.Kind, hkBuiltIn);
    ASSERT_EQ(c.Errors.Count(), 1);
    EXPECT_EQ(c.Errors.Items(0).Code, ecNoPostFileProcedure);

    // A procedure name where a built-in routine may stand finds nothing.
    c.ClearErrors();
    set.PreFileHandler = "Prepare";
    set.PostFileHandler.clear();
    c.BindHandlers();
    EXPECT_EQ(set.PreFileSlot.Kind, hkNone);
    ASSERT_EQ(c.Errors.Count(), 1);
    EXPECT_EQ(c.Errors.Items(0).Code, ecNoPreFileProcedure);
}

TEST(HandlerBinding, RebindingClearsOldSlots) {
    Bindings b;
    b.Set->PreFileHandler = "prefile";
    b.Messages();
    ASSERT_EQ(b.Set->PreFileSlot.Kind, hkScript);
    // Once the declarations are gone, binding again reports an error and resets the slot that was
    // bound to a script.
    b.C.HandlerDeclarations.Clear();
    EXPECT_NE(b.Messages(), "");
    EXPECT_EQ(b.Set->PreFileSlot.Kind, hkNone);
}

} // namespace
} // namespace tessaly
