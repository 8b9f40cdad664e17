// List files: the files one list document compresses, with its project
// options and window layout.
//
// The current form (".ls5") is a banner, a header section, a columns section
// and a files section, each line ended by CR LF; the older ".lst" form is one
// path per line. This module holds the document model and every reader and
// the writer, independent of any window: the full reader and the writer
// round-trip a file byte for byte, keeping header lines and whole sections
// they do not know in place. Relative entries are taken relative to the list
// file's folder when their existence is checked or (files-only reader) when
// they are returned.
#pragma once

#include "engine/markup/Exceptions.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tessaly {

// A header value that must be a number is not one.
class EConvertError : public Exception {
    using Exception::Exception;
};

enum TBackupType { btHoard, btTargetDirectory, btNoBackup };

// The placement of a list window as the "#WINDOW=" line stores it.
struct TWindowPlacement {
    std::int32_t State = 0; // 0 normal, 1 minimised, 2 maximised
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};

struct TColumnSetting {
    std::int32_t Width = 0;
    bool Visible = true;
};

struct TListDocument {
    std::vector<std::string> Entries;
    TBackupType BackupType = btHoard;
    TWindowPlacement Window;
    std::string TargetDirectory;
    bool SiteWideJScript = false; // stored inverted as "#JS_RESET="
    bool LogVisible = false;
    std::int32_t LogHeight = 0;
    bool ProjectPropertiesVisible = false;
    std::vector<TColumnSetting> Columns; // by creation index
    std::string ExtraHeaderLines;        // each line followed by CR LF
    std::vector<std::string> ExtraTrailingLines;
};

// Full reader. Does nothing when the file does not exist; otherwise replaces
// the entries and the unrecognised lines and sets what the file holds. The "#WINDOW=" line is applied
// only when ApplyWindow is true (the desktop passes false for its "OfficeXP"
// look). Raises EFileError when the file cannot be read and
// EConvertError when "#LOG_HEIGHT=" is not an integer.
void ReadListFile(const std::filesystem::path& FileName, TListDocument& Document,
                  bool ApplyWindow = true);

// Files-only reader: the entries of the list (empty when the file does not
// exist), relative paths joined to the list file's folder.
std::vector<std::string> ReadListFileEntries(const std::filesystem::path& FileName);

struct TListHeader {
    bool AnyLine = false;
    TBackupType BackupType = btHoard;
    std::string TargetDirectory;
};

// Header reader (is-modified test): the stored backup mode and target folder.
TListHeader ReadListFileHeader(const std::filesystem::path& FileName);

// Writes the whole file (created or overwritten atomically).
void WriteListFile(const std::filesystem::path& FileName, const TListDocument& Document);

// The text WriteListFile writes.
std::string FormatListFile(const TListDocument& Document);

} // namespace tessaly
