// TCSSC: the CSS minifier.
//
// It scans a piece of CSS (a style element's content or a whole style sheet)
// into a token list, deletes comments and needless white space by a fixed
// sequence of passes, optionally puts a line break after every closing brace,
// and writes the tokens back out. It never changes what the style sheet means:
// white space that CSS reads (descendant combinators, "and (" in media
// queries, signs and the operators of calc()) is kept, and no two tokens are
// ever joined into a different one. A character the scanner cannot classify
// raises EUnknownChar from SetSource.
#pragma once

#include "engine/minify/TokenList.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tessaly {

enum TCssTokenKind : std::uint8_t {
    ctWord = 0,    // identifiers, numbers, quoted strings
    ctSymbol = 1,  // one punctuation character
    ctNewline = 2, // a line break, written as one space
    ctBreak = 3,   // inserted after a closing brace, written as the line-break string
    ctSpace = 4,   // a run of spaces and tabs, written as one space
    ctComment = 6, // "/*" to "*/"
    ctEnd = 7,
    ctStart = 8,
};

class TCSSC {
  public:
    TCSSC();
    TCSSC(const TCSSC&) = delete;
    TCSSC& operator=(const TCSSC&) = delete;

    void SetRemoveComments(bool Value) { removeComments = Value; }
    // 0: CR LF after every "}", 1: LF, 2: no line breaks; other values change
    // only the stored style.
    void SetBreakStyle(std::uint8_t Style);
    std::uint8_t BreakStyle() const { return breakStyle; }
    // Scans the whole text into a new token list; raises EUnknownChar.
    void SetSource(std::string_view Text);
    // Runs the passes and writes the result into Output (replacing its
    // content). Call once after each SetSource.
    void GetOutput(std::string& Output);

  private:
    void Scan();
    std::size_t WordEnd(std::size_t From) const;
    std::size_t EscapeEnd(std::size_t From) const;
    std::size_t UrlEnd(std::size_t From) const;
    void MarkContexts();
    void DeleteComments();
    void SymbolPass();
    void SemicolonPass();
    void BreakPass();
    void Write(std::string& Output) const;

    std::uint8_t breakStyle = 0;
    TTokenList tokens;
    std::string source;
    std::string_view lineBreak = "\r\n";
    bool removeComments = true;
    bool processed = false; // the passes have run on the current list
};

} // namespace tessaly
