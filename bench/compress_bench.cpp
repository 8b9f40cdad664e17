// Compresses every corpus page many times under a representative HTML option
// set built in memory and prints the throughput in MB/s (input bytes) and the
// size of the output relative to the input.
//
// The set: white space packed in text, quotes removed where no character
// needs them (level 1), comments removed, pre, textarea, script and style
// content kept verbatim, white space before block-level tags and their
// closing tags removed, unknown tags quietly given a "__default" option.
//
// With an engine data file as the third argument, the compressor loads it
// instead and each page is compressed under the set its name chooses.
//
// Usage: bench_compress [corpus/pages folder] [rounds] [engine file]
#include "BenchSupport.h"
#include "engine/compress/Compressor.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

using namespace tessaly;

TTagOption option(const char* Name, std::int32_t PackString, std::int32_t RemoveQuote,
                  std::int32_t RemovePrecedingWhitespace) {
    TTagOption o;
    o.Name = Name;
    o.PackString = PackString;
    o.RemoveQuote = RemoveQuote;
    o.RemovePrecedingWhitespace = RemovePrecedingWhitespace;
    return o;
}

void addHtmlSet(TFileOptionList& Sets) {
    TTagOptionList& set = *Sets.AddOptionSet();
    set.Name = "HTML";
    set.Wildcard = "*.htm;*.html";
    set.RemoveComments = true;
    set.IgnoreUnknownTags = true;
    set.Add(option("__default", 1, 1, 0));
    for (const char* verbatim : {"pre", "textarea", "script", "style"}) {
        set.Add(option(verbatim, 2, 1, 0));
        set.Add(option((std::string("/") + verbatim).c_str(), 1, 0, 0));
    }
    for (const char* block :
         {"html",   "head",   "body",       "title",    "meta",    "link",    "div",
          "p",      "ul",     "ol",         "li",       "dl",      "dt",      "dd",
          "table",  "thead",  "tbody",      "tfoot",    "tr",      "td",      "th",
          "h1",     "h2",     "h3",         "h4",       "h5",      "h6",      "form",
          "header", "footer", "nav",        "section",  "article", "aside",   "main",
          "hr",     "br",     "blockquote", "fieldset", "option",  "noscript"}) {
        set.Add(option(block, 1, 1, 1));
        set.Add(option((std::string("/") + block).c_str(), 1, 0, 1));
    }
}

} // namespace

int main(int argc, char** argv) {
    const auto folder = bench::CorpusFolder(argc, argv, TESSALY_CORPUS_DIR "/pages");
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
    const auto files = bench::ReadCorpus(folder);
    if (files.empty()) {
        std::fprintf(stderr, "No pages found in %s\n", folder.c_str());
        return 1;
    }
    TCompressor compressor;
    if (argc > 3) {
        // Figures taken with an engine file that did not load whole would
        // measure something else: stop instead.
        try {
            if (!compressor.LoadDataFile(argv[3]) || compressor.FileOptions == nullptr) {
                std::fprintf(stderr, "%s: %s%s\n", argv[3], compressor.LoadFailure.c_str(),
                             compressor.Errors.Text().c_str());
                return 1;
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        compressor.ClearErrors();
    } else {
        compressor.FileOptions = std::make_unique<TFileOptionList>();
        addHtmlSet(*compressor.FileOptions);
    }

    double bytesIn = 0;
    double bytesOut = 0;
    std::string output;
    bench::Stopwatch watch;
    for (int r = 0; r < rounds; ++r) {
        for (const auto& f : files) {
            compressor.ParseSource(f.Text, compressor.FileOptions->FindOptionSet(f.Path.string()));
            bytesOut += compressor.WriteOutput(output);
            bytesIn += static_cast<double>(f.Text.size());
            compressor.ClearErrors();
        }
    }
    const double s = watch.Seconds();
    std::printf("compress: %zu pages x %d rounds, %.1f MB in %.3f s: %.1f MB/s, output %.1f%% of "
                "input\n",
                files.size(), rounds, bytesIn / 1e6, s, bytesIn / 1e6 / s,
                100.0 * bytesOut / bytesIn);
    return 0;
}
