// Compressing the real pages of the corpus: no node is leaked and the output
// parses back to the same text content.
#include "engine/compress/Compressor.h"
#include "engine/compress/FileIO.h"
#include "tests/engine/compress/CompressTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tessaly {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> corpusPages() {
    std::vector<fs::path> pages;
    const fs::path folder = fs::path(TESSALY_CORPUS_DIR) / "pages";
    if (fs::exists(folder))
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                pages.push_back(entry.path());
    std::sort(pages.begin(), pages.end());
    return pages;
}

// The characters of every text and custom node of a parsed text, white space
// left out: what the rule pass must keep, whatever it does to white space,
// comments, tags and quotes.
std::string textContent(const std::string& Html) {
    TBaseParser parser;
    parser.ParseText(Html);
    std::string content;
    for (const TNode* n = parser.FirstNode; n != nullptr; n = n->Next)
        if (n->NodeType() == ntText || n->NodeType() == ntCustom)
            for (const char ch : n->Name)
                if (!IsWhiteSpace(ch))
                    content += ch;
    return content;
}

void addHtmlSet(TCompressor& C) {
    std::vector<TTagOption> tags{
        TTagOption{.Name = "__default", .RemoveQuote = 1, .PackString = 1},
        TTagOption{.Name = "pre", .PackString = 2},
        TTagOption{.Name = "textarea", .PackString = 2},
        TTagOption{.Name = "script", .PackString = 2},
        TTagOption{.Name = "style", .PackString = 2},
        TTagOption{.Name = "font", .DeleteTag = true, .Container = true},
        TTagOption{.Name = "b", .ReplaceWith = "strong", .Container = true},
    };
    for (const char* block : {"div", "/div", "p", "/p", "li", "/li", "td", "/td", "tr", "/tr"})
        tags.push_back(TTagOption{
            .Name = block, .RemoveQuote = 1, .PackString = 1, .RemovePrecedingWhitespace = 1});
    testing::AddSet(C, std::move(tags), true, true);
}

TEST(Corpus, EveryPageCompressesWithoutLeaksAndKeepsItsText) {
    const auto pages = corpusPages();
    if (pages.empty())
        GTEST_SKIP() << "corpus not found at " << TESSALY_CORPUS_DIR;
    const std::int64_t before = LiveNodeCount();
    for (const fs::path& page : pages) {
        const std::string input = ReadWholeFile(page.string());
        const std::string content = textContent(input);
        {
            TCompressor plain;
            const std::string out = testing::Compress(plain, input, -1);
            EXPECT_EQ(textContent(out), content) << page;
            EXPECT_FALSE(plain.Errors.Empty()) << page; // unknown tags are reported
        }
        EXPECT_EQ(LiveNodeCount(), before) << page;
        {
            TCompressor html;
            addHtmlSet(html);
            const std::string out = testing::Compress(html, input);
            EXPECT_EQ(textContent(out), content) << page;
            // A second pass over the output keeps the text as well.
            EXPECT_EQ(textContent(testing::Compress(html, out)), content) << page;
        }
        EXPECT_EQ(LiveNodeCount(), before) << page;
    }
}

} // namespace
} // namespace tessaly
