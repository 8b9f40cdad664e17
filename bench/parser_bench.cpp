// Parses every corpus page many times with the plain markup parser (no hooks)
// and prints the throughput in MB/s and nodes/s.
//
// Usage: bench_parser [corpus/pages folder] [rounds]
#include "BenchSupport.h"
#include "engine/markup/BaseParser.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    using namespace tessaly;
    const auto folder = bench::CorpusFolder(argc, argv, TESSALY_CORPUS_DIR "/pages");
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
    const auto files = bench::ReadCorpus(folder);
    if (files.empty()) {
        std::fprintf(stderr, "No pages found in %s\n", folder.c_str());
        return 1;
    }
    double bytes = 0;
    long long nodes = 0;
    TBaseParser parser;
    bench::Stopwatch watch;
    for (int r = 0; r < rounds; ++r) {
        for (const auto& f : files) {
            parser.ParseText(f.Text);
            for (const TNode* n = parser.FirstNode; n != nullptr; n = n->Next)
                ++nodes;
            bytes += static_cast<double>(f.Text.size());
            parser.ClearErrors();
        }
    }
    const double s = watch.Seconds();
    std::printf("parser: %zu pages x %d rounds, %.1f MB in %.3f s: %.1f MB/s, %.2f M nodes/s\n",
                files.size(), rounds, bytes / 1e6, s, bytes / 1e6 / s, nodes / 1e6 / s);
    return 0;
}
