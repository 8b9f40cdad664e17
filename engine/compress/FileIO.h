// Reading whole files and writing files so that they are never half written.
//
// ReadWholeFile returns a file's bytes unchanged. WriteFileAtomically writes
// to a hidden temporary file in the target's folder, flushes it to disk and
// only then renames it over the target, so the target holds either its old
// content or the complete new one, also when input and output are the same
// file; the temporary file is removed on any failure. A file that may not be
// written is not replaced; a replaced file keeps its permission bits; a
// symbolic link as target is followed, so the file it points at gets the new
// content. Failures raise EFileError, whose message names the file and the
// system's reason.
#pragma once

#include "engine/markup/Exceptions.h"

#include <memory>
#include <string>
#include <string_view>

namespace tessaly {

class EFileError : public Exception {
    using Exception::Exception;
};

// The whole content of FileName.
std::string ReadWholeFile(const std::string& FileName);
// The same into Text, whose memory is reused: a program that reads many
// files in turn takes new memory only for a file larger than any before.
void ReadWholeFileInto(const std::string& FileName, std::string& Text);

// Replaces (or creates) FileName with Data.
void WriteFileAtomically(const std::string& FileName, std::string_view Data);

// Replaces (or creates) FileName with data written in parts, with the same
// guarantees: the parts go to the temporary file, Commit flushes it and
// renames it over the target, and a writer that ends without Commit removes
// the temporary file and leaves the target as it was.
class TAtomicFileWriter {
  public:
    explicit TAtomicFileWriter(const std::string& FileName);
    ~TAtomicFileWriter();
    TAtomicFileWriter(const TAtomicFileWriter&) = delete;
    TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;

    void Write(std::string_view Data);
    void Commit();

  private:
    struct TState;
    std::unique_ptr<TState> state;
};

} // namespace tessaly
