// TJSC: the JavaScript minifier.
//
// It scans a piece of JavaScript (a script element's content or a whole script
// file) into a token list, deletes comments and needless white space by a
// fixed sequence of passes, and writes the tokens back out. Without renaming it
// never changes what valid code does: a line break that automatic semicolon
// insertion relies on stays, and no two tokens are ever joined into a
// different one. Strings, regular expressions and the text of template
// literals are copied as they stand (the code inside "${...}" is minified like
// any other). The scanner never raises.
//
// On request it also gives the names of variables declared with "var" short
// generated names. Renaming knows no scopes: it is safe only for code whose
// "var" names are not shared with other scripts, parameters or properties
// reached by name.
//
// One object is meant to be reused for many pieces of code: its rename map,
// its protected names and its name counter carry over from one piece to the
// next, so a run gives a variable the same short name everywhere.
#pragma once

#include "engine/markup/HashedList.h"
#include "engine/minify/TokenList.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

enum TJsTokenKind : std::uint8_t {
    jtWord = 0,         // identifiers and keywords
    jtPunctuation = 1,  // ( ) , . ; [ ] { } # % : ? @ \ ^ and "...", "?.", "??"
    jtOperator = 2,     // operators, and "/" as division
    jtString = 3,       // quoted strings
    jtNumber = 4,       // numbers
    jtNewline = 5,      // a line break, written as one LF
    jtSpace = 6,        // a run of spaces and tabs, written as one space
    jtLineComment = 7,  // "//", "<!--" or a line-start "-->" to the end of the line
    jtBlockComment = 8, // "/*" to "*/"
    jtEnd = 9,
    jtStart = 10,
    jtOther = 11,    // a character the scanner does not know, or a "#!" line
    jtRegExp = 12,   // a regular-expression literal with its flags
    jtTemplate = 13, // a piece of a template literal: "`...`", "`...${", "}...${", "}...`"
};

class TJSC {
  public:
    TJSC();
    TJSC(const TJSC&) = delete;
    TJSC& operator=(const TJSC&) = delete;

    void SetRemoveComments(bool Value) { removeComments = Value; }
    void SetVariableRenaming(bool Value) { renaming = Value; }
    bool VariableRenaming() const { return renaming; }
    // Discards the previous tokens and scans the whole text at once.
    void SetSource(std::string_view Text);
    // Runs the passes and writes the result into Output (replacing its
    // content), without trailing TAB, LF, CR and space characters.
    void GetOutput(std::string& Output);

    // The next short name: the name counter in base 62, least significant
    // digit first, skipping names that begin with a digit, are already used as
    // a source name of the rename map, are protected, are reserved words, or
    // are words of the piece of code being written.
    std::string NewName();

  private:
    void Scan();
    std::size_t ScanTemplate(std::size_t From) const;
    std::size_t ScanRegExp(std::size_t From) const;
    std::size_t ScanNumber(std::size_t From) const;
    std::size_t ScanWord(std::size_t From) const;
    void DeleteComments();
    void OperatorPass();
    bool MayDelete(const TToken* White) const;
    void WritePlain(std::string& Output) const;
    void WriteRenamed(std::string& Output);
    std::string ShortNameFor(std::string_view Name);
    // NewName for the variable Name, which may keep its own name when that
    // is the next one.
    std::string NewNameFor(std::string_view Name);

    TTokenList tokens;
    std::string source;
    THashedList renameMap{300};      // source name -> short name
    THashedList protectedNames{300}; // names never given out; values a single space
    // The words of the piece of code being written (not names after "." or
    // "#"): a generated name is never one of them, so that renaming cannot
    // turn a variable into another one the same code reads (a global, a
    // parameter, a "let" or "const" name).
    THashedList wordsOfPiece{300};
    bool renaming = false;
    std::int32_t nameCounter = 36;
    bool removeComments = true;
    bool processed = false; // the passes have run on the current list
};

} // namespace tessaly
