// TVBSC: the VBScript minifier.
//
// It scans VBScript (a script element's content or a whole file) into a token
// list, deletes comments, blank lines, white space next to symbols and
// repeated white space, and writes the tokens back out with CR LF line breaks.
// Line breaks end statements in VBScript, so it never joins two lines. White
// space the language reads is kept: before a line-continuation "_", between
// "&" and a word or number that would form a "&H" or "&O" literal with it, and
// before a "." that starts a member of a With block. A character the scanner
// cannot classify raises tessaly::Exception from SetSource.
#pragma once

#include "engine/minify/TokenList.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tessaly {

enum TVbsTokenKind : std::uint8_t {
    vtWord = 0,    // identifiers, numbers, strings, date literals
    vtSymbol = 1,  // one punctuation character
    vtNewline = 2, // a line break, written as CR LF
    vtSpace = 3,   // a run of spaces and tabs, written as one space
    vtComment = 4, // "'" or a "Rem" statement to the end of the line
    vtEnd = 6,
    vtStart = 7,
};

class TVBSC {
  public:
    TVBSC() = default;
    TVBSC(const TVBSC&) = delete;
    TVBSC& operator=(const TVBSC&) = delete;

    void SetRemoveComments(bool Value) { removeComments = Value; }
    // Scans the whole text into a new token list; raises tessaly::Exception
    // with "Unknown char ..." on a character it cannot classify.
    void SetSource(std::string_view Text);
    // Runs the passes and writes the result into Output (replacing its
    // content). Trailing white space is kept.
    void GetOutput(std::string& Output);

  private:
    void Scan();
    void DeleteComments();
    void SymbolPass();
    void Write(std::string& Output) const;

    bool removeComments = true;
    TTokenList tokens;
    std::string source;
    bool processed = false; // the passes have run on the current list
};

} // namespace tessaly
