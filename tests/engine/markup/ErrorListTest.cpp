/*
 * Checks that each error code builds the message its catalogue entry gives, and that the error
 * list keeps each message paired with its item. The first test runs a table of code, arguments and
 * position through TErrorItem::BuildMessage. The second test adds entries to a TErrorList, reads
 * them back and clears the list.
 */
#include "engine/markup/ErrorList.h"

#include <gtest/gtest.h>

namespace tessaly {
namespace {

struct MessageCase {
    std::uint8_t Code;
    TErrorArgs Args;
    std::int32_t Line, Column;
    std::string Message;
};

TEST(ErrorList, MessagesFollowTheCatalogue) {
    // Most codes print "[Error] (line,column): " and their catalogue text, and some append their
    // string arguments. The tag and method codes join those arguments in reverse, so
    // {"h","p","html"} reads "html.p.h", while the file procedures keep the given order.
    // ecCompilerMessage prints its first argument as it stands. ecScriptError with a non-empty
    // text and three arguments prints "[Script Error]" at the line and column held in its second
    // and third arguments. An empty text, or only two arguments, falls back to "Method Execution
    // Failure". Code 31 has no catalogue text and gives the bare prefix.
    const MessageCase cases[] = {
        {ecUnidentifiedTag, {std::string("blink"), 7}, 2, 3, "[Error] (2,3): Unidentified Tag: blink"},
        {ecUnableToOpenOutput, {}, 0, 0, "[Error] (0,0): Unable To Open Output"},
        {ecUnableToOpenInput, {}, 0, 0, "[Error] (0,0): Unable To Open Input"},
        {ecExpectWhiteSpaceOrEnd, {3}, 1, 3, "[Error] (1,3): Expect White Space Or End"},
        {ecExpectTagEnd, {}, 0, 0, "[Error] (0,0): Expect Tag End"},
        {ecUnexpectedEOF, {}, 0, 0, "[Error] (0,0): Unexpected EOF"},
        {ecUnrecognisedFileType, {}, 0, 0, "[Error] (0,0): Unrecognised File Type"},
        {ecInfiniteLoopProtection, {1}, 1, 1, "[Error] (1,1): Infinite Loop Protection"},
        {ecCSSFailure, {}, 0, 0, "[Error] (0,0): CSS Failure"},
        {ecJScriptFailure, {}, 0, 0, "[Error] (0,0): JScript Failure"},
        {ecVBScriptFailure, {}, 0, 0, "[Error] (0,0): VBScript Failure"},
        {ecUnknownError, {}, 0, 0, "[Error] (0,0): Unknown Error"},
        {ecCompilerMessage, {std::string("[Hint] (3:1): Variable 'x' never used"), 3, 1, 40}, 3, 1,
         "[Hint] (3:1): Variable 'x' never used"},
        {ecNoPreTagFunction, {std::string("Pre"), std::string("html")}, 0, 0,
         "[Error] (0,0): Unable To Find PreTag function: html.Pre"},
        {ecNoPostTagProcedure, {std::string("Post"), std::string("html")}, 0, 0,
         "[Error] (0,0): Unable To Find PostTag procedure: html.Post"},
        {ecNoPreFileProcedure, {std::string("Pre"), std::string("html")}, 0, 0,
         "[Error] (0,0): Unable To Find PreFile procedure: Pre.html"},
        {ecNoPostFileProcedure, {std::string("Post"), std::string("html")}, 0, 0,
         "[Error] (0,0): Unable To Find PostFile procedure: Post.html"},
        {ecNoTagMethod, {std::string("h"), std::string("p"), std::string("html")}, 0, 0,
         "[Error] (0,0): Unable To Find Tag Method: html.p.h"},
        {ecNoAttrsMethod, {std::string("d"), std::string("c"), std::string("b"), std::string("a")},
         0, 0, "[Error] (0,0): Unable To Find Attrs Methoda.b.c.d"},
        {ecIncorrectParameters, {std::string("HTML")}, 0, 0,
         "[Error] (0,0): Incorrect Parameters: HTML"},
        {ecIncorrectMethodParameters, {std::string("h"), std::string("p"), std::string("html")}, 0,
         0, "[Error] (0,0): Incorrect Parameters: html.p.h"},
        {ecQualifiedName, {std::string("d"), std::string("c"), std::string("b"), std::string("a")},
         0, 0, "[Error] (0,0): a.b.c.d"},
        {ecFunctionTypeMismatch, {}, 0, 0, "[Error] (0,0): Function Type Mismatch"},
        {ecUnrecognisedBuiltIn, {}, 0, 0, "[Error] (0,0): Unrecognised Built in procedure"},
        {ecScriptError, {std::string("Out of range"), 12, 0}, 0, 0,
         "[Script Error] (12,0): Out of range"},
        {ecScriptError, {std::string(""), 12, 0}, 0, 0, "[Error] (0,0): Method Execution Failure"},
        {ecScriptError, {std::string("two args"), 12}, 0, 0,
         "[Error] (0,0): Method Execution Failure"},
        {ecDuplicate, {}, 0, 0, "[Error] (0,0): Duplicate"},
        {ecUnknownFileVersion, {}, 0, 0, "[Error] (0,0): Unknown FileVersion"},
        {ecUnknownFileFormat, {}, 0, 0, "[Error] (0,0): Unknown FileFormat"},
        {ecUnknownTag, {}, 0, 0, "[Error] (0,0): Unknown Tag"},
        {ecUnknownAttribute, {}, 0, 0, "[Error] (0,0): Unknown Attribute"},
        {ecDebug, {std::string("font")}, 0, 0, "[Error] (0,0): Debug font"},
        {31, {}, 4, 5, "[Error] (4,5): "},
    };
    for (const MessageCase& c : cases) {
        TErrorItem item(c.Code, c.Args);
        item.Line = c.Line;
        item.Column = c.Column;
        // The code is streamed as an int because a uint8_t would print as a character.
        EXPECT_EQ(item.BuildMessage(), c.Message) << "code " << int(c.Code);
    }
}

TEST(ErrorList, HoldsMessagesWithTheirItems) {
    TErrorList list;
    EXPECT_TRUE(list.Empty());
    // Clearing an empty list is allowed and leaves it empty.
    list.Clear();
    list.Add("first", std::make_unique<TErrorItem>(ecUnexpectedEOF, TErrorArgs{}));
    // Add keeps a repeated message as a second entry rather than merging the two.
    list.Add("first", std::make_unique<TErrorItem>(ecDebug, TErrorArgs{std::string("x")}));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Strings(1), "first");
    EXPECT_EQ(list.Items(1).Code, ecDebug);
    // Text ends every message with CR LF, the last one included.
    EXPECT_EQ(list.Text(), "first\r\nfirst\r\n");
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

} // namespace
} // namespace tessaly
