/*
 * Reads whole files into a string, with a size hint to reserve memory, and replaces files by
 * writing a temporary file in the target's folder. TAtomicFileWriter's constructor resolves a
 * symbolic-link target, checks write access, creates the temporary and copies the old permission
 * bits onto it. Write appends to the temporary, and Commit flushes, closes and renames it over the
 * target. The temporary is owned by TemporaryFile, so an exception before Keep closes and unlinks
 * it. Every error goes through fail, which throws EFileError.
 */
#include "engine/compress/FileIO.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tessaly {

namespace {

// Builds messages such as: Cannot open "a.txt" for writing: <system reason>. How is either empty
// or starts with a space.
[[noreturn]] void fail(const char* What, const std::string& FileName, const char* How, int Error) {
    throw EFileError(std::string(What) + " \"" + FileName + "\"" + How + ": " +
                     std::generic_category().message(Error));
}

// Closes a descriptor and, unless released, removes the file it was made for.
class TemporaryFile {
  public:
    TemporaryFile(int Fd, std::string Path) : fd(Fd), path(std::move(Path)) {}
    ~TemporaryFile() {
        if (fd >= 0)
            ::close(fd);
        if (!path.empty())
            ::unlink(path.c_str());
    }
    // Copying is deleted so that one object alone closes and unlinks the file; it is built in
    // place from prvalues.
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int Fd() const { return fd; }
    const std::string& Path() const { return path; }
    // Closes the descriptor; returns 0 or the error number.
    int Close() {
        // fd becomes -1 even when close fails, so the destructor never closes it a second time.
        const int rc = ::close(fd);
        fd = -1;
        return rc == 0 ? 0 : errno;
    }
    // The file has been renamed into place: nothing is left to remove.
    void Keep() { path.clear(); }

  private:
    int fd;
    std::string path;
};

// Creates a new hidden file next to Target with the default permissions.
TemporaryFile createTemporaryNextTo(const std::filesystem::path& Target, const std::string& Shown) {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    // letters has 37 bytes including the terminator, so indices run from 0 to 35 over its 36
    // characters.
    std::uniform_int_distribution<int> pick(0, sizeof(letters) - 2);
    const std::filesystem::path folder = Target.parent_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Long names are cut so that the temporary name stays a valid name.
        // Appended, not joined with +, which GCC 12 warns about wrongly at -O3.
        std::string name = ".";
        name += Target.filename().string().substr(0, 200);
        name += '.';
        for (int i = 0; i < 8; ++i)
            name += letters[pick(random)];
        const std::string path = (folder / name).string();
        // O_EXCL makes creation fail on an existing name instead of sharing it; 0666 is then
        // reduced by the umask.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return TemporaryFile(fd, path);
        // Only a name collision is retried; any other error ends the attempt at once.
        if (errno != EEXIST)
            fail("Cannot open", Shown, " for writing", errno);
    }
    // Reached after 100 collisions in a row.
    fail("Cannot open", Shown, " for writing", EEXIST);
}

} // namespace

std::string ReadWholeFile(const std::string& FileName) {
    std::string text;
    ReadWholeFileInto(FileName, text);
    return text;
}

void ReadWholeFileInto(const std::string& FileName, std::string& Text) {
    // Cleared first, so Text is empty when opening fails.
    Text.clear();
    const int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail("Cannot open", FileName, " for reading", errno);
    struct stat st {};
    // Only regular files report a usable size; other files are still read until end of file.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        Text.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // errno is saved because close may overwrite it.
            const int error = errno;
            ::close(fd);
            fail("Cannot read", FileName, "", error);
        }
        Text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
}

void WriteFileAtomically(const std::string& FileName, std::string_view Data) {
    TAtomicFileWriter writer(FileName);
    writer.Write(Data);
    writer.Commit();
}

struct TAtomicFileWriter::TState {
    std::string FileName;
    std::filesystem::path Target;
    TemporaryFile Temp;
};

TAtomicFileWriter::TAtomicFileWriter(const std::string& FileName) {
    std::filesystem::path target(FileName);
    std::error_code ec;
    // Following the link makes the rename replace the file it points at. If the link cannot be
    // resolved, the link path itself is replaced.
    if (std::filesystem::is_symlink(target, ec)) {
        const auto resolved = std::filesystem::canonical(target, ec);
        if (!ec)
            target = resolved;
    }
    // A file that may not be written is not replaced either.
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && ::access(target.c_str(), W_OK) != 0)
        fail("Cannot open", FileName, " for writing", errno);
    state.reset(new TState{FileName, target, createTemporaryNextTo(target, FileName)});
    // Applies only to an existing regular file. If this throws, state is destroyed with the
    // constructor, which removes the temporary.
    if (exists && S_ISREG(old.st_mode) && ::fchmod(state->Temp.Fd(), old.st_mode & 07777) != 0)
        fail("Cannot write", FileName, "", errno);
}

TAtomicFileWriter::~TAtomicFileWriter() = default;

void TAtomicFileWriter::Write(std::string_view Data) {
    std::size_t done = 0;
    while (done < Data.size()) {
        // A write may be partial, so the loop resumes from done.
        const ssize_t n = ::write(state->Temp.Fd(), Data.data() + done, Data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("Cannot write", state->FileName, "", errno);
        }
        done += static_cast<std::size_t>(n);
    }
}

void TAtomicFileWriter::Commit() {
    TemporaryFile& temp = state->Temp;
    // Flushing before the rename ensures the new name never points at unwritten data. Close errors
    // are checked too. Keep runs only after a successful rename; otherwise the destructor removes
    // the temporary.
    if (::fsync(temp.Fd()) != 0)
        fail("Cannot write", state->FileName, "", errno);
    if (const int error = temp.Close(); error != 0)
        fail("Cannot write", state->FileName, "", error);
    if (::rename(temp.Path().c_str(), state->Target.c_str()) != 0)
        fail("Cannot write", state->FileName, "", errno);
    temp.Keep();
}

} // namespace tessaly
