/*
 * Checks the list-file reader and writer against files made in a temporary folder. ReadListFile
 * fills a TListDocument, and WriteListFile writes one back out. ReadListFileEntries reads only the
 * entries, and ReadListFileHeader reads only the header. The canonical text goes through a full
 * read and write and is compared byte for byte. Other cases cover the window line, the older
 * headerless list form, relative paths, missing or empty files, and a header value that fails to
 * convert.
 */
#include "listfile/ListFile.h"
#include "engine/compress/FileIO.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tessaly {
namespace {

namespace fs = std::filesystem;

class ListFileTest : public ::testing::Test {
  protected:
    fs::path write(const std::string& name, const std::string& text) {
        return temp.Write(name, text);
    }

    tessaly::testing::TempFolder temp{"tessaly-listfile"};
    // This line must come after temp, because members are initialised in declaration order and dir
    // needs temp already constructed.
    const fs::path dir = temp.Path();
};

// Uses CR LF line ends throughout. COLOR is an unknown header key, and the notes section has no
// end marker, so the text runs to the end of the file.
const char* const canonical = "#Tessaly NV List\r\n"
                              "#BEGIN_HEADER\r\n"
                              "#VERSION=1.0\r\n"
                              "#BACKUP_TYPE=NO_BACKUP\r\n"
                              "#WINDOW=0 10 20 500 400 \r\n"
                              "#TARGET_DIRECTORY=/srv/out\r\n"
                              "#JS_RESET=False\r\n"
                              "#LOG_VISIBLE=True\r\n"
                              "#LOG_HEIGHT=120\r\n"
                              "#PROJECT_PROPERTIES_VISIBLE=False\r\n"
                              "#COLOR=red\r\n"
                              "#END_HEADER\r\n"
                              "\r\n"
                              "#BEGIN_COLUMNS\r\n"
                              "#COL0_WIDTH=250\r\n"
                              "#COL0_VISIBLE=-1\r\n"
                              "#COL1_WIDTH=80\r\n"
                              "#COL1_VISIBLE=0\r\n"
                              "#END_COLUMNS\r\n"
                              "\r\n"
                              "#BEGIN_COMPRESS_FILES\r\n"
                              "/site/index.htm\r\n"
                              "/site/missing.htm\r\n"
                              "#END_COMPRESS_FILES\r\n"
                              "\r\n"
                              "#BEGIN_NOTES\r\n"
                              "remember the\r\n"
                              "\r\n"
                              "  indented line\r\n";

TEST_F(ListFileTest, FullReaderAndWriterRoundTripByteForByte) {
    const fs::path file = write("a.ls5", canonical);
    TListDocument doc;
    ReadListFile(file, doc);
    EXPECT_EQ(doc.BackupType, btNoBackup);
    EXPECT_EQ(doc.TargetDirectory, "/srv/out");
    // JS_RESET=False in the file reads as SiteWideJScript true.
    EXPECT_TRUE(doc.SiteWideJScript);
    EXPECT_TRUE(doc.LogVisible);
    EXPECT_EQ(doc.LogHeight, 120);
    EXPECT_EQ(doc.Window.Left, 10);
    EXPECT_EQ(doc.Window.Height, 400);
    ASSERT_EQ(doc.Columns.size(), 2u);
    EXPECT_EQ(doc.Columns[1].Width, 80);
    EXPECT_FALSE(doc.Columns[1].Visible);
    EXPECT_EQ(doc.Entries, (std::vector<std::string>{"/site/index.htm", "/site/missing.htm"}));
    // The unknown header key is kept verbatim in ExtraHeaderLines, so the writer can put it back.
    EXPECT_EQ(doc.ExtraHeaderLines, "#COLOR=red\r\n");

    const fs::path copy = dir / "copy.ls5";
    WriteListFile(copy, doc);
    // Lines of an unknown section are kept trimmed, as every line is read.
    std::string expected = canonical;
    // Removes only the two leading spaces of the notes line. Everything else, including
    // /site/missing.htm, must come back exactly.
    expected.replace(expected.find("  indented"), 2, "");
    EXPECT_EQ(ReadWholeFile(copy), expected);
}

TEST_F(ListFileTest, WindowLine) {
    struct Case {
        const char* Line;
        TWindowPlacement Expected;
    };
    const Case cases[] = {
        {"#WINDOW=2 10 10 500 400 ", {2, 1, 2, 3, 4}}, // maximised: bounds kept
        {"#WINDOW=0 10 10 500 400 ", {0, 10, 10, 500, 400}},
        {"#WINDOW=0 x 7 y 9 ", {0, 1, 7, 3, 9}}, // non-numbers keep the old
    };
    for (const Case& c : cases) {
        const fs::path file =
            write("w.ls5", std::string("#BEGIN_HEADER\r\n") + c.Line + "\r\n#END_HEADER\r\n");
        TListDocument doc;
        // Preset bounds let each case tell values kept from values parsed. In "0 x 7 y 9", only
        // Top and Height change, giving {0, 1, 7, 3, 9}.
        doc.Window = {0, 1, 2, 3, 4};
        ReadListFile(file, doc);
        EXPECT_EQ(doc.Window.State, c.Expected.State) << c.Line;
        EXPECT_EQ(doc.Window.Left, c.Expected.Left) << c.Line;
        EXPECT_EQ(doc.Window.Top, c.Expected.Top) << c.Line;
        EXPECT_EQ(doc.Window.Width, c.Expected.Width) << c.Line;
        EXPECT_EQ(doc.Window.Height, c.Expected.Height) << c.Line;

        TListDocument untouched;
        // With false as the third argument, the window line is not applied, so Width keeps a fresh
        // document's 0 in every case.
        ReadListFile(file, untouched, false);
        EXPECT_EQ(untouched.Window.Width, 0) << c.Line;
    }
}

// Without a header, absolute entries are kept only if the file exists, so gone.htm is dropped. The
// relative entry stays as written, while the files-only reader resolves it against the list file's
// folder.
TEST_F(ListFileTest, OldListFormKeepsOnlyExistingFiles) {
    write("site/a.htm", "a");
    write("site/b.htm", "b");
    const fs::path file =
        write("old.lst", (dir / "site/a.htm").string() + "\r\n" + (dir / "site/gone.htm").string() +
                             "\r\n" + "site/b.htm\r\n");
    TListDocument doc;
    ReadListFile(file, doc);
    EXPECT_EQ(doc.Entries, (std::vector<std::string>{(dir / "site/a.htm").string(), "site/b.htm"}));
    EXPECT_EQ(ReadListFileEntries(file), (std::vector<std::string>{(dir / "site/a.htm").string(),
                                                                   (dir / "site/b.htm").string()}));
}

// Only lines of the compress-files section count. Lines starting with # and blank lines are
// skipped, surrounding spaces are trimmed, and a bare LF also ends a line. Relative entries
// resolve against sub, and a missing list gives an empty result.
TEST_F(ListFileTest, FilesOnlyReader) {
    const fs::path file = write("sub/list.ls5", "#Tessaly NV List\r\n"
                                                "#BEGIN_HEADER\r\n"
                                                "#TARGET_DIRECTORY=/ignored\r\n"
                                                "#END_HEADER\r\n"
                                                "#BEGIN_NOTES\r\n"
                                                "/not/an/entry.htm\r\n"
                                                "#END_NOTES\r\n"
                                                "#BEGIN_COMPRESS_FILES\r\n"
                                                "#EXTINF:10,title\r\n"
                                                "/abs/page.htm\n"
                                                "  rel/page.htm  \r\n"
                                                "\r\n"
                                                "#END_COMPRESS_FILES\r\n");
    EXPECT_EQ(ReadListFileEntries(file),
              (std::vector<std::string>{"/abs/page.htm", (dir / "sub/rel/page.htm").string()}));
    EXPECT_TRUE(ReadListFileEntries(dir / "no-such.ls5").empty());
}

// A BACKUP_TYPE after END_HEADER is ignored. An empty file reports no lines and the default
// btHoard, and a missing file also reports no lines without throwing.
TEST_F(ListFileTest, HeaderReader) {
    const fs::path file = write("h.ls5", "#Tessaly NV List\r\n#BEGIN_HEADER\r\n"
                                         "#BACKUP_TYPE=TARGET\r\n#TARGET_DIRECTORY=/t\r\n"
                                         "#END_HEADER\r\n#BACKUP_TYPE=NO_BACKUP\r\n");
    const TListHeader h = ReadListFileHeader(file);
    EXPECT_TRUE(h.AnyLine);
    EXPECT_EQ(h.BackupType, btTargetDirectory);
    EXPECT_EQ(h.TargetDirectory, "/t");

    const TListHeader empty = ReadListFileHeader(write("e.ls5", ""));
    EXPECT_FALSE(empty.AnyLine);
    EXPECT_EQ(empty.BackupType, btHoard);
    EXPECT_FALSE(ReadListFileHeader(dir / "none.ls5").AnyLine);
}

// Unlike a non-number in the window line, which keeps the old value, a non-number log height
// throws.
TEST_F(ListFileTest, BadLogHeightRaises) {
    const fs::path file = write("bad.ls5", "#BEGIN_HEADER\r\n#LOG_HEIGHT=tall\r\n#END_HEADER\r\n");
    TListDocument doc;
    EXPECT_THROW(ReadListFile(file, doc), EConvertError);
}

TEST_F(ListFileTest, NoBackupSurvivesSaveAndOpen) {
    TListDocument doc;
    doc.BackupType = btNoBackup;
    doc.Entries = {"/x/y.htm"};
    const fs::path file = dir / "nb.ls5";
    WriteListFile(file, doc);
    TListDocument back;
    ReadListFile(file, back);
    EXPECT_EQ(back.BackupType, btNoBackup);
    EXPECT_EQ(back.Entries, doc.Entries);
    EXPECT_EQ(ReadListFileHeader(file).BackupType, btNoBackup);
}

} // namespace
} // namespace tessaly
