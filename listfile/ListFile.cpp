/*
 * Reads and writes list files: the text is cut into lines, each line is split once into a trimmed
 * line, an upper-cased key and a raw value, and a small state machine over Section walks the
 * banner, header, columns and files sections. Three readers share that walk with different
 * strictness: the full reader fills a TListDocument, the entries reader only collects paths, and
 * the header reader stops at the header's end. Header lines and "#BEGIN_" sections the full reader
 * does not know are kept in the document, so FormatListFile can write them again. Outside any
 * section a line counts only when it names an existing regular file, resolved against the list
 * file's folder.
 */
#include "listfile/ListFile.h"

#include "engine/compress/FileIO.h"
#include "engine/markup/BaseParser.h"
#include "engine/markup/TextCompare.h"

#include <optional>

namespace tessaly {

namespace {

namespace fs = std::filesystem;

// One line of a list file split the way every reader splits it.
struct SplitLine {
    std::string Line; // trimmed
    // Upper-cased and trimmed text before the first "=", or the whole trimmed line when there is
    // none.
    std::string Key;
    // The raw line from one past the key's length, untrimmed; for "#BACKUP_TYPE=TARGET" the key
    // has 12 characters and the value starts at index 13.
    std::string Value;
};

// Every byte up to the space counts, control characters included; the unsigned cast keeps bytes of
// 128 and up, such as UTF-8 continuation bytes, from counting as blanks.
bool isTrimmed(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && isTrimmed(s[b]))
        ++b;
    while (e > b && isTrimmed(s[e - 1]))
        --e;
    return std::string(s.substr(b, e - b));
}

// substr clamps to the string, so a string shorter than the prefix compares unequal instead of
// throwing.
bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

SplitLine splitLine(std::string_view raw) {
    SplitLine out;
    const std::size_t eq = raw.find('=');
    // A line without "=" is its own key, trimmed like the line: the trimmed
    // line is what a writer keeps of an unknown line, and it must mean the
    // same when read again (an indented "#END_HEADER" ends the header).
    if (eq != std::string_view::npos)
        out.Key = UpperCaseAscii(trim(raw.substr(0, eq)));
    else
        out.Key = trim(raw);
    // A line that is only its key leaves the value empty rather than reading past the end.
    if (out.Key.size() + 1 <= raw.size())
        out.Value = std::string(raw.substr(out.Key.size() + 1));
    out.Line = trim(raw);
    return out;
}

// The lines of a text; CR LF, LF and a lone CR all end a line.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.emplace_back(text, start, i - start);
            // A CR directly followed by LF is one ending, so "a\r\nb\rc" gives a, b and c; two
            // endings in a row give an empty line.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    // A last line without an ending is kept; a text ending in a line break adds no empty line
    // after it.
    if (start < text.size())
        lines.emplace_back(text, start);
    return lines;
}

std::optional<std::vector<std::string>> readLines(const fs::path& fileName) {
    // Only a file that is not there counts as missing; one that cannot be
    // looked at (a folder on its path that may not be read) is read and fails.
    std::error_code ec;
    // exists reports an error through ec instead of throwing; with an error set the file is not
    // treated as missing, and ReadWholeFile is left to fail on it.
    if (!fs::exists(fileName, ec) && !ec)
        return std::nullopt;
    return splitLines(ReadWholeFile(fileName));
}

// The text after the first "=" of a line.
std::string afterEquals(const std::string& line) {
    const std::size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

std::optional<bool> toBoolean(const std::string& text) {
    if (SameText(text, "True"))
        return true;
    if (SameText(text, "False"))
        return false;
    std::int32_t n;
    // Text other than True or False in any case falls back to an integer, so the "-1" and "0"
    // written for columns read as true and false; other text gives no value and callers use false.
    if (TryParseInt(text, n))
        return n != 0;
    return std::nullopt;
}

// Matching is exact and case-sensitive; an unknown name gives no value, and callers then keep the
// mode they had.
std::optional<TBackupType> backupTypeOf(const std::string& value) {
    if (value == "TARGET")
        return btTargetDirectory;
    if (value == "NO_BACKUP")
        return btNoBackup;
    if (value == "Hoard")
        return btHoard;
    return std::nullopt;
}

const char* backupTypeName(TBackupType type) {
    switch (type) {
    case btTargetDirectory:
        return "TARGET";
    case btNoBackup:
        return "NO_BACKUP";
    // btHoard and any other value are written as "Hoard".
    default:
        return "Hoard";
    }
}

// A path of the list resolved against the list file's folder.
fs::path resolve(const fs::path& listFile, const std::string& entry) {
    const fs::path p(entry);
    if (p.is_absolute())
        return p;
    // A list file named without a folder has an empty parent, so its relative entries stay
    // relative to the working folder.
    return listFile.parent_path() / p;
}

bool namesExistingFile(const fs::path& listFile, const std::string& line) {
    if (line.empty())
        return false;
    std::error_code ec;
    // Errors are swallowed through ec: a missing entry, a folder or a path that cannot be examined
    // all count as no file.
    return fs::is_regular_file(resolve(listFile, line), ec);
}

void applyWindow(const std::string& value, TWindowPlacement& window) {
    std::int32_t* parts[] = {&window.State, &window.Left, &window.Top, &window.Width,
                             &window.Height};
    std::size_t index = 0;
    std::size_t pos = 0;
    // Parts are separated by single spaces; pos may equal the size so a trailing empty part is
    // still visited, and the loop ends after five parts, so the space the writer puts at the end
    // is harmless.
    while (index < std::size(parts) && pos <= value.size()) {
        std::size_t space = value.find(' ', pos);
        if (space == std::string::npos)
            space = value.size();
        std::int32_t n;
        // A part that is not an integer leaves that field as it was.
        if (TryParseInt(value.substr(pos, space - pos), n))
            *parts[index] = n;
        // A state other than 0 after the first part stops here and keeps the earlier bounds: "2 10
        // 20 300 400" sets only State to 2.
        if (index == 0 && window.State != 0)
            return;
        ++index;
        pos = space + 1;
    }
}

// Where each reader's walk stands; Unknown is a "#BEGIN_" section the reader does not handle.
enum class Section { Top, Header, Files, Columns, Unknown };

} // namespace

void ReadListFile(const fs::path& FileName, TListDocument& Document, bool ApplyWindow) {
    const auto lines = readLines(FileName);
    if (!lines)
        return;
    Document.Entries.clear();
    // The lines kept unrecognised are those of this file only, so that
    // reading a list again does not repeat them.
    Document.ExtraHeaderLines.clear();
    Document.ExtraTrailingLines.clear();
    // Only the backup mode is reset; the target folder and the log, window and column settings
    // keep earlier values when the file lacks them, and Columns only grows.
    Document.BackupType = btHoard;
    Section section = Section::Top;
    for (const std::string& raw : *lines) {
        const SplitLine s = splitLine(raw);
        const std::string& L = s.Line;
        switch (section) {
        case Section::Top:
            if (startsWith(L, "#BEGIN_")) {
                // 7 is the length of "#BEGIN_".
                const std::string name = L.substr(7);
                if (name == "HEADER") {
                    section = Section::Header;
                } else if (name == "COMPRESS_FILES") {
                    section = Section::Files;
                } else if (name == "COLUMNS") {
                    section = Section::Columns;
                } else {
                    // An unknown section is kept from its "#BEGIN_" line to the end of the file,
                    // since Unknown is never left; the writer puts these lines after the files
                    // section.
                    Document.ExtraTrailingLines.push_back(L);
                    section = Section::Unknown;
                }
            } else if (namesExistingFile(FileName, L)) {
                // A line outside any section is an entry of the one-path-per-line form, kept as
                // written, and only when it names an existing file.
                Document.Entries.push_back(L);
            }
            break;
        case Section::Header:
            // Key is upper-cased, so exact keys match in any case, while the prefix tests below
            // also take longer keys such as "#LOG_HEIGHT2".
            if (s.Key == "#TARGET_DIRECTORY") {
                Document.TargetDirectory = s.Value;
            } else if (s.Key == "#BACKUP_TYPE") {
                if (const auto type = backupTypeOf(s.Value))
                    Document.BackupType = *type;
            } else if (startsWith(L, "#TARGET_DIRECTORY=")) {
                Document.TargetDirectory = afterEquals(L);
            } else if (startsWith(s.Key, "#LOG_HEIGHT")) {
                const std::string text = afterEquals(L);
                std::int32_t n;
                // A height that is not an integer aborts the read after the lines before it have
                // already been applied.
                if (!TryParseInt(text, n))
                    throw EConvertError("'" + text + "' is not a valid integer value");
                Document.LogHeight = n;
            } else if (startsWith(s.Key, "#JS_RESET")) {
                // The file stores the inverse: "#JS_RESET=True" gives false, and a value toBoolean
                // cannot read gives true.
                Document.SiteWideJScript = !toBoolean(afterEquals(L)).value_or(false);
            } else if (startsWith(s.Key, "#WINDOW")) {
                if (ApplyWindow)
                    applyWindow(s.Value, Document.Window);
            } else if (startsWith(s.Key, "#LOG_VISIBLE")) {
                Document.LogVisible = toBoolean(afterEquals(L)).value_or(false);
            } else if (startsWith(s.Key, "#PROJECT_PROPERTIES_VISIBLE")) {
                Document.ProjectPropertiesVisible = toBoolean(afterEquals(L)).value_or(false);
            } else if (startsWith(s.Key, "#VERSION")) {
            } else if (startsWith(s.Key, "#END")) {
                section = Section::Top;
            } else {
                // Any other header line, blank ones included, is kept trimmed with CR LF, ready
                // for FormatListFile to put back before "#END_HEADER".
                Document.ExtraHeaderLines += L + "\r\n";
            }
            break;
        case Section::Files:
            // "#EXTINF" lines are skipped; every other line, empty ones included, becomes an entry
            // without any existence check.
            if (startsWith(L, "#EXTINF")) {
            } else if (startsWith(L, "#END")) {
                section = Section::Top;
            } else {
                Document.Entries.push_back(L);
            }
            break;
        case Section::Columns:
            if (startsWith(L, "#COL")) {
                // For "#COL3_WIDTH=80" the index is the text from position 4 up to the next
                // underscore, "3"; the >= 4 tests keep the marker after "#COL".
                const std::size_t width = L.find("_WIDTH=");
                const std::size_t visible = L.find("_VISIBLE=");
                const bool isWidth = width != std::string::npos && width >= 4;
                const bool isVisible = visible != std::string::npos && visible >= 4;
                if (isWidth || isVisible) {
                    std::int32_t index;
                    const std::size_t underscore = L.find('_', 4);
                    // Indexes outside 0 to 999 are ignored, which bounds the resize; new columns
                    // take the TColumnSetting defaults.
                    if (TryParseInt(L.substr(4, underscore - 4), index) && index >= 0 &&
                        index < 1000) {
                        if (Document.Columns.size() <= static_cast<std::size_t>(index))
                            Document.Columns.resize(static_cast<std::size_t>(index) + 1);
                        TColumnSetting& column = Document.Columns[static_cast<std::size_t>(index)];
                        std::int32_t n;
                        // A line holding both markers is read as a width only.
                        if (isWidth && TryParseInt(afterEquals(L), n))
                            column.Width = n;
                        else if (!isWidth && isVisible)
                            column.Visible = toBoolean(afterEquals(L)).value_or(false);
                    }
                }
            } else if (startsWith(L, "#END")) {
                section = Section::Top;
            }
            break;
        case Section::Unknown:
            Document.ExtraTrailingLines.push_back(L);
            break;
        }
    }
}

// Collects the paths to compress without building a document: section markers must match exactly,
// header and column lines are passed over, and each entry is returned resolved against the list
// file's folder.
std::vector<std::string> ReadListFileEntries(const fs::path& FileName) {
    std::vector<std::string> entries;
    const auto lines = readLines(FileName);
    if (!lines)
        return entries;
    Section section = Section::Top;
    for (const std::string& raw : *lines) {
        const SplitLine s = splitLine(raw);
        const std::string& L = s.Line;
        switch (section) {
        case Section::Top:
            if (L == "#BEGIN_HEADER")
                section = Section::Header;
            else if (L == "#BEGIN_COMPRESS_FILES")
                section = Section::Files;
            else if (startsWith(L, "#BEGIN_"))
                section = Section::Unknown;
            else if (namesExistingFile(FileName, L))
                entries.push_back(resolve(FileName, L).string());
            break;
        case Section::Header:
            if (startsWith(s.Key, "#END"))
                section = Section::Top;
            break;
        case Section::Files:
            if (startsWith(L, "#EXTINF")) {
            } else if (startsWith(L, "#END")) {
                section = Section::Top;
            } else if (!L.empty()) {
                entries.push_back(resolve(FileName, L).string());
            }
            break;
        case Section::Columns:
        case Section::Unknown:
            if (startsWith(L, "#END"))
                section = Section::Top;
            break;
        }
    }
    return entries;
}

TListHeader ReadListFileHeader(const fs::path& FileName) {
    TListHeader header;
    const auto lines = readLines(FileName);
    if (!lines)
        return header;
    // AnyLine tells a file with no lines from one with content; a missing file returns all
    // defaults with AnyLine false.
    header.AnyLine = !lines->empty();
    bool inHeader = false;
    for (const std::string& raw : *lines) {
        const SplitLine s = splitLine(raw);
        if (!inHeader) {
            // Lines are ignored until one equals "#BEGIN_HEADER", and the continue skips that line
            // itself.
            inHeader = s.Line == "#BEGIN_HEADER";
            continue;
        }
        if (s.Key == "#TARGET_DIRECTORY") {
            header.TargetDirectory = s.Value;
        } else if (s.Key == "#BACKUP_TYPE") {
            if (const auto type = backupTypeOf(s.Value))
                header.BackupType = *type;
        } else if (s.Key == "#END_HEADER") {
            break;
        }
    }
    return header;
}

// The order is fixed and every line ends in CR LF, so ReadListFile reads the text back into the
// same fields.
std::string FormatListFile(const TListDocument& Document) {
    const char* const crlf = "\r\n";
    auto boolText = [](bool b) { return b ? "True" : "False"; };
    std::string out;
    out += std::string("#Tessaly NV List") + crlf;
    out += std::string("#BEGIN_HEADER") + crlf;
    out += std::string("#VERSION=1.0") + crlf;
    out += std::string("#BACKUP_TYPE=") + backupTypeName(Document.BackupType) + crlf;
    const TWindowPlacement& w = Document.Window;
    // The trailing space before CR LF is written on purpose here and is ignored by applyWindow,
    // which stops after five parts.
    out += "#WINDOW=" + std::to_string(w.State) + " " + std::to_string(w.Left) + " " +
           std::to_string(w.Top) + " " + std::to_string(w.Width) + " " + std::to_string(w.Height) +
           " " + crlf;
    out += "#TARGET_DIRECTORY=" + Document.TargetDirectory + crlf;
    out += std::string("#JS_RESET=") + boolText(!Document.SiteWideJScript) + crlf;
    out += std::string("#LOG_VISIBLE=") + boolText(Document.LogVisible) + crlf;
    out += "#LOG_HEIGHT=" + std::to_string(Document.LogHeight) + crlf;
    out += std::string("#PROJECT_PROPERTIES_VISIBLE=") +
           boolText(Document.ProjectPropertiesVisible) + crlf;
    // Each kept line already carries its CR LF.
    out += Document.ExtraHeaderLines;
    // The blank line after each section is dropped on reading, since an empty line outside a
    // section names no file.
    out += std::string("#END_HEADER") + crlf + crlf;
    out += std::string("#BEGIN_COLUMNS") + crlf;
    for (std::size_t n = 0; n < Document.Columns.size(); ++n) {
        const std::string col = "#COL" + std::to_string(n);
        out += col + "_WIDTH=" + std::to_string(Document.Columns[n].Width) + crlf;
        // -1 and 0 are what toBoolean reads back as true and false.
        out += col + "_VISIBLE=" + (Document.Columns[n].Visible ? "-1" : "0") + crlf;
    }
    out += std::string("#END_COLUMNS") + crlf + crlf;
    out += std::string("#BEGIN_COMPRESS_FILES") + crlf;
    for (const std::string& entry : Document.Entries)
        out += entry + crlf;
    out += std::string("#END_COMPRESS_FILES") + crlf + crlf;
    // Lines of unknown sections come last, so such a section placed elsewhere in the read file
    // moves to the end.
    for (const std::string& line : Document.ExtraTrailingLines)
        out += line + crlf;
    return out;
}

void WriteListFile(const fs::path& FileName, const TListDocument& Document) {
    WriteFileAtomically(FileName, FormatListFile(Document));
}

} // namespace tessaly
