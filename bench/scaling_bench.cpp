// Measures how the time and the peak memory of compressing one page grow with
// its size, on pages built to stress each stage: real pages joined into one
// large page, deeply nested tags (with and without rules that need each tag's
// closing tag), one long line of text, and many unknown tags on one line that
// are each reported. Every measurement runs in a child process of its own, so
// its peak resident size is its own; the time covers ParseSource and
// WriteOutput. Linear growth shows as a constant time per MB down each table.
//
// Usage: bench_scaling [engine file] [corpus/pages folder] [largest size in MB]
// The engine file defaults to Normal.tse next to the program.
#include "BenchSupport.h"
#include "engine/compress/Compressor.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace tessaly;

// Seconds after which one measurement is stopped and reported as too slow.
constexpr unsigned timeLimit = 300;
// Stands for the option set addRuleSet adds after the engine file's sets.
constexpr std::int32_t ruleSet = -2;

struct TMeasure {
    double Seconds = 0;
    double PeakMB = 0; // peak resident size of the child
    double InputMB = 0;
};

struct TCase {
    const char* Name;
    // Builds the page for one size step (1, 2, 4, 8: the largest is 8).
    std::function<std::string(double Step)> Page;
    // Which option set: 0 the engine file's first set, -1 none, ruleSet the
    // set built in memory (b renamed to strong, font deleted, both containers).
    std::int32_t Set;
};

std::string repeat(std::string_view Text, std::size_t Count) {
    std::string out;
    out.reserve(Text.size() * Count);
    for (std::size_t i = 0; i < Count; ++i)
        out += Text;
    return out;
}

std::string nested(std::string_view Open, std::string_view Close, std::size_t Depth) {
    return repeat(Open, Depth) + "x" + repeat(Close, Depth);
}

void addRuleSet(TCompressor& C) {
    TTagOptionList& set = *C.FileOptions->AddOptionSet();
    set.Name = "Rules";
    set.Wildcard = "*.rules";
    set.IgnoreUnknownTags = true;
    TTagOption b;
    b.Name = "b";
    b.Container = true;
    b.ReplaceWith = "strong";
    set.Add(std::move(b));
    TTagOption font;
    font.Name = "font";
    font.Container = true;
    font.DeleteTag = true;
    set.Add(std::move(font));
}

// Runs one measurement in a child process; returns false when it failed or
// took longer than timeLimit.
bool measure(const std::string& Engine, const TCase& Case, double Step, TMeasure& Result) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        ::alarm(timeLimit);
        TCompressor compressor;
        if (!compressor.LoadDataFile(Engine))
            ::_exit(2);
        addRuleSet(compressor);
        compressor.ClearErrors();
        std::string page = Case.Page(Step);
        TMeasure m;
        m.InputMB = static_cast<double>(page.size()) / 1e6;
        bench::Stopwatch watch;
        compressor.ParseSource(
            std::move(page), Case.Set == ruleSet ? compressor.FileOptions->Count() - 1 : Case.Set);
        std::string output;
        compressor.WriteOutput(output);
        m.Seconds = watch.Seconds();
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        m.PeakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
        if (::write(pipeFds[1], &m, sizeof m) != sizeof m)
            ::_exit(3);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    const bool got = ::read(pipeFds[0], &Result, sizeof Result) == sizeof Result;
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv) {
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    const std::filesystem::path programFolder =
        n > 0 ? std::filesystem::path(self).parent_path() : std::filesystem::path(".");
    const std::string engine = argc > 1 ? argv[1] : (programFolder / "Normal.tse").string();
    const auto pagesFolder = argc > 2 ? std::filesystem::path(argv[2])
                                      : std::filesystem::path(TESSALY_CORPUS_DIR "/pages");
    const double largestMB = argc > 3 ? std::atof(argv[3]) : 50.0;
    const double mbPerStep = largestMB / 8;

    std::string corpus;
    for (const auto& f : bench::ReadCorpus(pagesFolder, {".html", ".htm"}))
        corpus += f.Text;
    if (corpus.empty()) {
        std::fprintf(stderr, "No pages found in %s\n", pagesFolder.c_str());
        return 1;
    }
    const auto tagsPerStep = static_cast<std::size_t>(125000 * largestMB / 50.0);

    const TCase cases[] = {
        {"real pages joined",
         [&](double Step) {
             const auto bytes = static_cast<std::size_t>(Step * mbPerStep * 1e6);
             std::string page = repeat(corpus, bytes / corpus.size() + 1);
             page.resize(bytes);
             return page;
         },
         0},
        {"nested div tags",
         [&](double Step) {
             return nested("<div>", "</div>", static_cast<std::size_t>(Step) * tagsPerStep);
         },
         0},
        {"nested b tags renamed",
         [&](double Step) {
             return nested("<b>", "</b>", static_cast<std::size_t>(Step) * tagsPerStep);
         },
         ruleSet},
        {"nested font tags deleted",
         [&](double Step) {
             return nested("<font>", "</font>", static_cast<std::size_t>(Step) * tagsPerStep);
         },
         ruleSet},
        {"one line of text",
         [&](double Step) {
             const auto bytes = static_cast<std::size_t>(Step * mbPerStep * 1e6);
             std::string page = "<p>" + repeat("lorem  ipsum ", bytes / 13 + 1);
             page.resize(bytes);
             return page;
         },
         0},
        {"unknown tags reported",
         [&](double Step) {
             std::string page;
             const std::size_t count = static_cast<std::size_t>(Step) * tagsPerStep;
             for (std::size_t i = 0; i < count; ++i)
                 page += "<t" + std::to_string(i) + ">";
             return page;
         },
         -1},
    };

    std::printf("engine file %s, time limit %u s per measurement\n", engine.c_str(), timeLimit);
    for (const TCase& c : cases) {
        std::printf("\n%s\n%10s %10s %10s %10s %12s\n", c.Name, "input MB", "seconds", "s per MB",
                    "peak MB", "peak/input");
        for (const double step : {1.0, 2.0, 4.0, 8.0}) {
            TMeasure m;
            if (!measure(engine, c, step, m)) {
                std::printf("%10s  stopped: failed or slower than %u s\n", "", timeLimit);
                break;
            }
            std::printf("%10.2f %10.3f %10.4f %10.1f %12.2f\n", m.InputMB, m.Seconds,
                        m.Seconds / m.InputMB, m.PeakMB, m.PeakMB / m.InputMB);
            std::fflush(stdout);
        }
    }
    return 0;
}
