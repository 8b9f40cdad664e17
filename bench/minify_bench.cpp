// Minifies the corpus scripts and style sheets many times with the engine's
// minifiers and prints the throughput of each in MB/s: the standalone files of
// assets/ and the inline script and style elements of pages/ (scripts with a
// src attribute or a type that is not JavaScript are left out). The
// JavaScript minifier is measured plain and with variable renaming.
//
// Usage: bench_minify [corpus folder] [rounds]
#include "BenchSupport.h"
#include "engine/markup/Exceptions.h"
#include "engine/markup/TextCompare.h"
#include "engine/minify/CssMinifier.h"
#include "engine/minify/JsMinifier.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tessaly::bench::CorpusFile;

// The content of every <Tag ...>...</Tag> element of a page whose opening tag
// passes Accept (given the opening tag in lower case).
template <typename TAccept>
void Extract(const std::string& Page, const std::string& Lowered, const std::string& Tag,
             TAccept Accept, std::vector<std::string>& Out) {
    const std::string open = "<" + Tag;
    const std::string close = "</" + Tag;
    std::size_t pos = 0;
    while ((pos = Lowered.find(open, pos)) != std::string::npos) {
        const std::size_t tagEnd = Lowered.find('>', pos);
        if (tagEnd == std::string::npos)
            return;
        const std::size_t end = Lowered.find(close, tagEnd);
        if (end == std::string::npos)
            return;
        if (Accept(std::string_view(Lowered).substr(pos, tagEnd - pos)) && end > tagEnd + 1)
            Out.push_back(Page.substr(tagEnd + 1, end - tagEnd - 1));
        pos = end;
    }
}

bool IsJavaScriptTag(std::string_view Tag) {
    if (Tag.find(" src=") != std::string_view::npos)
        return false;
    const std::size_t type = Tag.find("type=");
    if (type == std::string_view::npos)
        return Tag.find("vbscript") == std::string_view::npos;
    return Tag.find("javascript", type) != std::string_view::npos ||
           Tag.find("ecmascript", type) != std::string_view::npos;
}

template <typename TMinify>
void Measure(const char* Name, const std::vector<std::string>& Texts, int Rounds, TMinify Minify) {
    double bytes = 0;
    std::string out;
    tessaly::bench::Stopwatch watch;
    for (int r = 0; r < Rounds; ++r) {
        for (const std::string& text : Texts) {
            Minify(text, out);
            bytes += static_cast<double>(text.size());
        }
    }
    const double s = watch.Seconds();
    std::printf("%-16s %4zu pieces x %d rounds, %7.1f MB in %6.3f s: %6.1f MB/s\n", Name,
                Texts.size(), Rounds, bytes / 1e6, s, bytes / 1e6 / s);
}

} // namespace

int main(int argc, char** argv) {
    using namespace tessaly;
    const auto folder = bench::CorpusFolder(argc, argv, TESSALY_CORPUS_DIR);
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    std::vector<std::string> scripts;
    std::vector<std::string> styles;
    for (const CorpusFile& f : bench::ReadCorpus(folder / "assets", {".js"}))
        scripts.push_back(f.Text);
    for (const CorpusFile& f : bench::ReadCorpus(folder / "assets", {".css"}))
        styles.push_back(f.Text);
    for (const CorpusFile& f : bench::ReadCorpus(folder / "pages", {".html", ".htm"})) {
        const std::string lowered = LowerCaseAscii(f.Text);
        Extract(f.Text, lowered, "script", IsJavaScriptTag, scripts);
        Extract(
            f.Text, lowered, "style", [](std::string_view) { return true; }, styles);
    }
    if (scripts.empty() || styles.empty()) {
        std::fprintf(stderr, "No scripts or styles found in %s\n", folder.c_str());
        return 1;
    }
    Measure("css", styles, rounds, [](const std::string& Text, std::string& Out) {
        TCSSC css;
        try {
            css.SetSource(Text);
            css.GetOutput(Out);
        } catch (const EUnknownChar&) {
            Out.clear();
        }
    });
    TJSC js;
    Measure("js", scripts, rounds, [&js](const std::string& Text, std::string& Out) {
        js.SetSource(Text);
        js.GetOutput(Out);
    });
    TJSC renaming;
    renaming.SetVariableRenaming(true);
    Measure("js (renaming)", scripts, rounds,
            [&renaming](const std::string& Text, std::string& Out) {
                renaming.SetSource(Text);
                renaming.GetOutput(Out);
            });
    return 0;
}
