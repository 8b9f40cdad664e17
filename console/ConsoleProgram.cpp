#include "console/ConsoleProgram.h"

#include "console/OutputPaths.h"
#include "engine/compress/Compressor.h"
#include "engine/compress/FileIO.h"
#include "engine/markup/TextCompare.h"
#include "listfile/ListFile.h"

#include <chrono>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <locale>
#include <map>
#include <optional>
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

// Compresses the listed files; returns the exit status.
int compressList(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const auto start = std::chrono::steady_clock::now();
    const std::string& dataFile = args[0];
    const std::string& listFile = args[1];
    const std::string& target = args[2];

    TCompressor compressor;
    // A load that fails leaves the sets read so far; the files are compressed
    // with those, but the user learns why the engine file was not taken whole.
    if (!compressor.LoadDataFile(dataFile) && !compressor.LoadFailure.empty())
        err << dataFile << ": " << compressor.LoadFailure << '\n';
    reportEngineMessages(compressor, dataFile, err);

    const std::vector<std::string> entries = ReadListFileEntries(listFile);
    std::error_code ec;
    if (entries.empty() && !fs::exists(listFile, ec))
        err << "List file \"" << listFile << "\" does not exist: no files to compress" << '\n';
    const TOutputPlan plan = PlanOutputs(entries);
    std::vector<std::string> outputs(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        outputs[i] = OutputPathFor(entries[i], plan.PrefixLength, target);
    for (std::size_t i : plan.Unplaced)
        outputs[i].clear();
    if (const auto overwrite = findOverwrittenInput(entries, outputs)) {
        err << "Output \"" << outputs[overwrite->Output] << "\" would overwrite the listed input \""
            << entries[overwrite->Input] << "\": nothing was compressed" << '\n';
        return 1;
    }

    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& entry = entries[i];
        const std::string& output = outputs[i];
        if (output.empty()) {
            err << entry << ": skipped: it shares no folder with the other files of the list"
                << '\n';
            continue;
        }
        out << "Compressing " << fileNameOf(entry) << "..." << std::flush;
        try {
            const fs::path folder = fs::path(output).parent_path();
            std::error_code ec;
            fs::create_directories(folder, ec);
            if (ec)
                throw EFileError("Cannot create folder \"" + folder.string() +
                                 "\": " + ec.message());
            compressor.CompressFile(entry, output);
        } catch (const std::exception& e) {
            out << crlf << std::flush;
            err << e.what() << '\n';
            return 1;
        }
        reportEngineMessages(compressor, entry, err);
        out << "...Done" << crlf << std::flush;
    }

    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out << "Compressed in " << FormatSeconds(seconds, UserLocale()) << " seconds." << crlf
        << std::flush;
    return 0;
}

} // namespace

std::locale UserLocale() {
    try {
        return std::locale("");
    } catch (const std::runtime_error&) {
        return std::locale::classic();
    }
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
    } else {
        try {
            status = compressList(Arguments, Out, Err);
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
