// Fuzz target: the three list file readers on arbitrary list files, and two
// properties of the full reader and the writer: reading a list again into the
// same document changes nothing, and a list written from what was read reads
// back into a document that writes the same text again. (A maximised window
// keeps the bounds it had, so the document read back starts with the bounds
// of the first.)
#include "fuzz/FuzzSupport.h"
#include "listfile/ListFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessaly;
    const fuzz::TCpuBudget budget(size);
    static const fuzz::TScratchFolder folder("tessaly-listfile-fuzz");
    const std::filesystem::path list = folder.Path() / "list.ls5";
    fuzz::WriteText(list, fuzz::AsText(data, size));

    (void)ReadListFileEntries(list);
    (void)ReadListFileHeader(list);
    TListDocument document;
    try {
        ReadListFile(list, document);
    } catch (const EConvertError&) {
        return 0;
    }
    const std::string written = FormatListFile(document);
    ReadListFile(list, document);
    if (FormatListFile(document) != written)
        fuzz::Fail("reading a list file again into its document changes the document");
    fuzz::WriteText(list, written);
    TListDocument again;
    again.Window = document.Window;
    ReadListFile(list, again);
    if (FormatListFile(again) != written)
        fuzz::Fail("a written list file does not read back to the same list");
    return 0;
}
