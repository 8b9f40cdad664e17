#include "console/ConsoleProgram.h"

#include "console/OutputPaths.h"
#include "console/WorkerThreads.h"
#include "engine/compress/Compressor.h"
#include "engine/compress/FileIO.h"
#include "engine/markup/TextCompare.h"
#include "listfile/ListFile.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <clocale>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <latch>
#include <limits>
#include <locale>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace tessaly {

namespace {

namespace fs = std::filesystem;

const char* const crlf = "\r\n";

void writeUsage(std::ostream& out) {
    out << "Tessaly Command Line 1.0" << crlf
        << "Usage: tscmd <Data File> <List File> <Target Directory>" << crlf
        << "<Data File>            Specifies the data file (*.ts5)." << crlf
        << "<List File>            List file created by Tessaly (*.ls5)" << crlf
        << "<Target Directory>     Destination directory, note this overrides" << crlf
        << "                       any directory specified in the list." << crlf << crlf;
}

// A switch is "-" or "/" followed by its name, letters in any case.
bool hasSwitch(const std::vector<std::string>& args, std::string_view name) {
    for (const std::string& a : args) {
        if (a.size() == name.size() + 1 && (a[0] == '-' || a[0] == '/') &&
            SameText(std::string_view(a).substr(1), name))
            return true;
    }
    return false;
}

std::string fileNameOf(const std::string& path) {
    return fs::path(path).filename().string();
}

void reportEngineMessages(TCompressor& compressor, const std::string& path, std::ostream& err) {
    for (int i = 0; i < compressor.Errors.Count(); ++i)
        err << path << ": " << compressor.Errors.Strings(i) << '\n';
    compressor.ClearErrors();
}

// An entry whose output is the input file of another entry (and not its own
// input, which may be compressed in place): writing that output would destroy
// a file the list compresses, so the list is refused.
struct TOverwrite {
    std::size_t Output; // the entry whose output it is
    std::size_t Input;  // the entry whose input it would replace
};

std::optional<TOverwrite> findOverwrittenInput(const std::vector<std::string>& entries,
                                               const std::vector<std::string>& outputs) {
    struct stat st {};
    std::map<std::pair<dev_t, ino_t>, std::size_t> inputs;
    std::vector<std::optional<std::pair<dev_t, ino_t>>> inputIds(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (::stat(entries[i].c_str(), &st) == 0) {
            inputIds[i] = std::make_pair(st.st_dev, st.st_ino);
            inputs.emplace(*inputIds[i], i);
        }
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (outputs[i].empty() || ::stat(outputs[i].c_str(), &st) != 0)
            continue;
        const auto id = std::make_pair(st.st_dev, st.st_ino);
        const auto found = inputs.find(id);
        if (found != inputs.end() && inputIds[i] != id)
            return TOverwrite{i, found->second};
    }
    return std::nullopt;
}

// The number N of a "-jN" (or "/jN") switch after the three parameters: 1
// without one, 0 when it is not a number from 1 to maxJobs.
constexpr int maxJobs = 64;

int jobsSwitch(const std::vector<std::string>& args) {
    int jobs = 1;
    for (std::size_t i = 3; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() < 2 || (a[0] != '-' && a[0] != '/') || (a[1] != 'j' && a[1] != 'J'))
            continue;
        const std::string digits = a.substr(2);
        if (digits.empty() || digits.size() > 2 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return 0;
        jobs = std::stoi(digits);
        if (jobs < 1 || jobs > maxJobs)
            return 0;
    }
    return jobs;
}

// Why files cannot be compressed in parallel with byte-identical results,
// or empty when they can. A compressor carries state from one file to the
// next: JavaScript names given by renaming, and whatever its script keeps
// (global variables, tag options, the writer's buffer, the application
// title). Outputs that other entries read or write must be made in order.
std::string sequentialReason(const TCompressor& compressor, const std::vector<std::string>& entries,
                             const std::vector<std::string>& outputs,
                             const std::vector<bool>& unplaced) {
    if (compressor.FileOptions != nullptr)
        for (std::int32_t s = 0; s < compressor.FileOptions->Count(); ++s)
            if (compressor.FileOptions->Items(s)->JsVariableRenaming)
                return "an option set renames JavaScript variables, whose names carry from one "
                       "file to the next";
    if (compressor.Executor != nullptr) {
        for (const script::GlobalVariable& g : compressor.Executor->Compiled().Globals)
            if (!g.Host)
                return "the engine script has global variables, which carry from one file to the "
                       "next";
        // Whole words of the script (comments included, to be safe).
        const std::string& text = compressor.ScriptSource;
        for (std::size_t i = 0; i < text.size();) {
            const auto word = [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
            };
            if (!word(text[i])) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < text.size() && word(text[j]))
                ++j;
            const std::string_view w(text.data() + i, j - i);
            for (const char* shared : {"Option", "TTagOptionClass", "StringWriter", "Application"})
                if (SameText(w, shared))
                    return "the engine script uses " + std::string(shared) +
                           ", which can carry from one file to the next";
            i = j;
        }
    }
    std::set<fs::path> inputs, written;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!unplaced[i])
            inputs.insert(fs::absolute(entries[i]).lexically_normal());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (unplaced[i])
            continue;
        const fs::path in = fs::absolute(entries[i]).lexically_normal();
        const fs::path out = fs::absolute(outputs[i]).lexically_normal();
        if (!written.insert(out).second || (out != in && inputs.contains(out)))
            return "some outputs are inputs or outputs of other entries";
    }
    return {};
}

// What one file's compression left for standard output and error.
struct TFileResult {
    bool Finished = false;
    std::string Messages;
    std::string Failure;
};

// Compresses one file; never throws.
TFileResult compressEntry(TCompressor& compressor, const std::string& entry,
                          const std::string& output) {
    TFileResult r;
    try {
        const fs::path folder = fs::path(output).parent_path();
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec)
            throw EFileError("Cannot create folder \"" + folder.string() + "\": " + ec.message());
        compressor.CompressFile(entry, output);
    } catch (const std::exception& e) {
        r.Failure = e.what();
        compressor.ClearErrors();
        return r;
    }
    std::ostringstream messages;
    reportEngineMessages(compressor, entry, messages);
    r.Messages = messages.str();
    return r;
}

// A compressor that has done its work is left to the end of the process,
// which takes back its memory at once: released one object at a time, an
// engine's thousands of options and script objects took 1 to 2 ms per
// compressor, the largest part of a run's end. The console program ends right
// after its one run.
void leaveToProcessEnd(std::unique_ptr<TCompressor> Compressor) {
    struct TLeft {
        std::mutex Lock;
        std::vector<std::unique_ptr<TCompressor>> Compressors;
    };
    // Never destroyed, like the memory it holds.
    static TLeft* const left = new TLeft;
    if (Compressor == nullptr)
        return;
    std::lock_guard guard(left->Lock);
    left->Compressors.push_back(std::move(Compressor));
}

void reportSkipped(const std::string& entry, std::ostream& err) {
    err << entry << ": skipped: it shares no folder with the other files of the list" << '\n';
}

void beginEntry(const std::string& entry, std::ostream& out) {
    out << "Compressing " << fileNameOf(entry) << "..." << std::flush;
}

// Ends the line of a file begun by beginEntry; false after a failure.
bool endEntry(const TFileResult& r, std::ostream& out, std::ostream& err) {
    if (!r.Failure.empty()) {
        out << crlf << std::flush;
        err << r.Failure << '\n';
        return false;
    }
    err << r.Messages;
    out << "...Done" << crlf << std::flush;
    return true;
}

// The files, each compressed by whichever of the compressors is free; the
// lines come out in list order. The largest files are begun first, so that
// one large file taken last does not leave the other compressors idle while
// it runs. After a failure no file that comes later in the list is begun;
// the files before it are all compressed, as in a sequential run. The
// first compressor is the one that loaded the engine file; each of the
// others copies what that load made on a thread of its own (made before the
// load), while the first one already compresses.
bool compressInParallel(std::unique_ptr<TCompressor> first, TWorkerThreads& others,
                        const std::vector<std::string>& entries,
                        const std::vector<std::string>& outputs, const std::vector<bool>& unplaced,
                        std::ostream& out, std::ostream& err) {
    // A file without an option set keeps the comment and unknown-tag
    // switches of the file before it in the list, as in a sequential run.
    struct TCarried {
        bool RemoveComments = false;
        bool QuietUnknownTags = false;
    };
    std::vector<TCarried> carried(entries.size());
    std::vector<bool> hasSet(entries.size(), false);
    TCarried state;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (unplaced[i])
            continue;
        const std::int32_t set =
            first->FileOptions != nullptr ? first->FileOptions->FindOptionSet(entries[i]) : -1;
        if (set >= 0) {
            hasSet[i] = true;
            state = {first->FileOptions->Items(set)->RemoveComments,
                     first->FileOptions->Items(set)->IgnoreUnknownTags};
        }
        carried[i] = state;
    }

    std::vector<std::size_t> order(entries.size());
    std::vector<std::uintmax_t> sizes(entries.size(), 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        order[i] = i;
        std::error_code ec;
        if (!unplaced[i])
            if (const std::uintmax_t n = fs::file_size(entries[i], ec); !ec)
                sizes[i] = n;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });

    // Results wait here until every file before them in the list is
    // reported; whichever worker finishes the next file to report writes
    // the lines that are ready.
    std::vector<TFileResult> results(entries.size());
    std::mutex lock;
    std::size_t reported = 0;
    bool ok = true;
    std::atomic<std::size_t> next{0};
    // The list index of the first file that failed.
    std::atomic<std::size_t> failedAt{std::numeric_limits<std::size_t>::max()};
    // Set once the lines have ended with a failure.
    std::atomic<bool> stop{false};
    const auto report = [&](std::size_t i, TFileResult r) {
        std::lock_guard guard(lock);
        results[i] = std::move(r);
        results[i].Finished = true;
        for (; ok && reported < entries.size() && results[reported].Finished; ++reported) {
            const std::size_t k = reported;
            if (unplaced[k]) {
                reportSkipped(entries[k], err);
                continue;
            }
            beginEntry(entries[k], out);
            ok = endEntry(results[k], out, err);
        }
        if (!ok)
            stop.store(true);
    };
    // The copies are made from the first compressor: it is kept until they
    // are all made.
    std::latch copied(others.Count());
    const auto work = [&](std::unique_ptr<TCompressor> compressor) {
        while (compressor != nullptr) {
            const std::size_t taken = next.fetch_add(1);
            if (taken >= order.size() || stop.load())
                break;
            const std::size_t i = order[taken];
            if (i > failedAt.load())
                continue;
            TFileResult r;
            if (!unplaced[i]) {
                if (!hasSet[i]) {
                    compressor->RemoveComments = carried[i].RemoveComments;
                    compressor->QuietUnknownTags = carried[i].QuietUnknownTags;
                }
                r = compressEntry(*compressor, entries[i], outputs[i]);
                if (!r.Failure.empty()) {
                    std::size_t failed = failedAt.load();
                    while (i < failed && !failedAt.compare_exchange_weak(failed, i)) {
                    }
                }
            }
            report(i, std::move(r));
        }
        return compressor;
    };
    const TCompressor& loaded = *first;
    others.Start([&](std::unique_ptr<TCompressor> copy) {
        try {
            if (copy != nullptr)
                copy->CopyEngineOf(loaded);
        } catch (const std::exception&) {
            copy.reset(); // the other workers take its files
        }
        copied.count_down();
        leaveToProcessEnd(work(std::move(copy)));
    });
    // The first compressor works on this thread, in the memory its load
    // used.
    std::unique_ptr<TCompressor> done = work(std::move(first));
    copied.wait();
    leaveToProcessEnd(std::move(done));
    others.Join();
    return ok;
}

// Compresses the listed files; returns the exit status.
int compressList(const std::vector<std::string>& args, int jobs, std::ostream& out,
                 std::ostream& err) {
    const auto start = std::chrono::steady_clock::now();
    const std::string& dataFile = args[0];
    const std::string& listFile = args[1];
    const std::string& target = args[2];

    const std::vector<std::string> entries = ReadListFileEntries(listFile);
    jobs = std::min<int>(jobs, static_cast<int>(std::max<std::size_t>(entries.size(), 1)));
    // The threads of the other compressors get ready while the engine file
    // is loaded on this one.
    TWorkerThreads others(jobs - 1);
    auto compressor = std::make_unique<TCompressor>();
    if (others.Count() > 0)
        compressor->RunAside = [&others](std::function<void()> Job) {
            others.RunWhileWaiting(std::move(Job));
        };
    // A load that fails leaves the sets read so far; the files are compressed
    // with those, but the user learns why the engine file was not taken whole.
    if (!compressor->LoadDataFile(dataFile) && !compressor->LoadFailure.empty())
        err << dataFile << ": " << compressor->LoadFailure << '\n';
    reportEngineMessages(*compressor, dataFile, err);
    compressor->RunAside = nullptr;

    std::error_code ec;
    if (entries.empty() && !fs::exists(listFile, ec))
        err << "List file \"" << listFile << "\" does not exist: no files to compress" << '\n';
    // Outputs are placed by the entries' full paths: an entry that is relative
    // to the working folder would otherwise share no folder, or a wrong one,
    // with the others.
    std::vector<std::string> fullPaths(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const fs::path full = fs::absolute(entries[i], ec);
        fullPaths[i] = ec ? entries[i] : full.lexically_normal().string();
    }
    const TOutputPlan plan = PlanOutputs(fullPaths);
    std::vector<bool> unplaced(entries.size(), false);
    for (std::size_t i : plan.Unplaced)
        unplaced[i] = true;
    std::vector<std::string> outputs(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!unplaced[i])
            outputs[i] = OutputPathFor(fullPaths[i], plan.PrefixLength, target);
    if (const auto overwrite = findOverwrittenInput(entries, outputs)) {
        err << "Output \"" << outputs[overwrite->Output] << "\" would overwrite the listed input \""
            << entries[overwrite->Input] << "\": nothing was compressed" << '\n';
        return 1;
    }

    if (jobs > 1) {
        const std::string why = sequentialReason(*compressor, entries, outputs, unplaced);
        if (!why.empty()) {
            err << "tscmd: " << why << ": compressing one file at a time" << '\n';
            jobs = 1;
            others.Start(nullptr);
        }
    }
    if (jobs > 1) {
        if (!compressInParallel(std::move(compressor), others, entries, outputs, unplaced, out,
                                err))
            return 1;
    } else {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (unplaced[i]) {
                reportSkipped(entries[i], err);
                continue;
            }
            beginEntry(entries[i], out);
            if (!endEntry(compressEntry(*compressor, entries[i], outputs[i]), out, err))
                return 1;
        }
    }

    leaveToProcessEnd(std::move(compressor));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out << "Compressed in " << FormatSeconds(seconds, UserLocale()) << " seconds." << crlf
        << std::flush;
    return 0;
}

// The number format of a locale, given by its three parts.
class TNumberFormat : public std::numpunct<char> {
  public:
    TNumberFormat(char Point, char Separator, std::string Grouping)
        : point(Point), separator(Separator), grouping(std::move(Grouping)) {}

  protected:
    char do_decimal_point() const override { return point; }
    char do_thousands_sep() const override { return separator; }
    std::string do_grouping() const override { return grouping; }

  private:
    char point;
    char separator;
    std::string grouping;
};

// A thousands separator as one character, as the C++ library makes it from a
// locale: the separators of several bytes that locales use become their
// nearest ASCII character, any other such separator none ('\0').
char narrowSeparator(std::string_view Separator) {
    if (Separator.size() <= 1)
        return Separator.empty() ? '\0' : Separator[0];
    if (Separator == "\u202F" || Separator == "\u00A0") // (narrow) no-break space
        return ' ';
    if (Separator == "\u2019" || Separator == "\u066C") // apostrophe, Arabic separator
        return '\'';
    return '\0';
}

} // namespace

// The number format is read through the C library's own locale and
// localeconv: a statically linked C library loads a locale category only for
// setlocale (newlocale, and std::locale("") with it, give the C locale's
// format there). Only the number category is loaded, which also takes a fifth
// of the time of the whole locale.
std::locale UserLocale() {
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    const std::string before = current != nullptr ? current : "C";
    if (std::setlocale(LC_NUMERIC, "") == nullptr)
        return std::locale::classic();
    const std::lconv* format = std::localeconv();
    const char point = format->decimal_point[0] != '\0' ? format->decimal_point[0] : '.';
    const char separator = narrowSeparator(format->thousands_sep);
    const std::string grouping = format->grouping;
    std::setlocale(LC_NUMERIC, before.c_str());
    // No separator means no grouping (and the separator of the C locale).
    const bool grouped = separator != '\0';
    return std::locale(std::locale::classic(), new TNumberFormat(point, grouped ? separator : ',',
                                                                 grouped ? grouping : ""));
}

std::string FormatSeconds(double Seconds, const std::locale& Locale) {
    std::ostringstream s;
    s.imbue(Locale);
    s << std::fixed << std::setprecision(6) << Seconds;
    return s.str();
}

int RunConsoleProgram(const std::vector<std::string>& Arguments, std::ostream& Out,
                      std::ostream& Err, std::istream& In) {
    int status = 0;
    if (hasSwitch(Arguments, "h")) {
        writeUsage(Out);
    } else if (Arguments.size() < 3) {
        Out << "Invalid parameter(s)" << crlf;
        writeUsage(Out);
    } else if (const int jobs = jobsSwitch(Arguments); jobs == 0) {
        Err << "tscmd: -j needs a number of compressors from 1 to " << maxJobs << ", as in -j4"
            << '\n';
        status = 2;
    } else {
        try {
            status = compressList(Arguments, jobs, Out, Err);
        } catch (const std::exception& e) {
            Err << e.what() << '\n';
            status = 1;
        }
    }
    Out << std::flush;
    if (hasSwitch(Arguments, "debug")) {
        std::string line;
        std::getline(In, line);
    }
    return status;
}

} // namespace tessaly
