// The tscmd program: compresses every file of a list file with one engine
// data file into a target folder, keeping the files' folder structure below
// their common folder.
//
// Standard output carries the usage text, one line per file
// ("Compressing x......Done", flushed as it happens) and the timing line, all
// ended by CR LF. Standard error carries the engine's messages for each file
// (prefixed by its path) and, when a file cannot be read or written, one line
// naming the file and the reason, after which the program ends with a
// non-zero status. Outputs already written stay; no output is ever left
// half-written.
#pragma once

#include <iosfwd>
#include <locale>
#include <string>
#include <vector>

namespace tessaly {

// Runs tscmd with the given arguments (without the program name); returns
// the exit status.
int RunConsoleProgram(const std::vector<std::string>& Arguments, std::ostream& Out,
                      std::ostream& Err, std::istream& In);

// The seconds of the timing line: six decimals and the thousands separators
// of the given locale (the user's, from the environment, by default).
std::string FormatSeconds(double Seconds, const std::locale& Locale);

// The classic locale with the number format of the user's locale as the
// environment sets it (the classic format when the environment names a
// locale the system does not have). It sets the C library's number category
// for a moment: no other thread may use that meanwhile.
std::locale UserLocale();

} // namespace tessaly
