/// The file system behind a small interface, so tests can fake failures.
///
/// Inputs are read whole into memory. Outputs are written atomically: an
/// OutputFile writes to a temporary file beside its target and renames it
/// over the target on commit, so a target is either complete or as it was.
/// Causes are the C library's texts ("No such file or directory").
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "records.h"
#include "status.h"

/// An output being written. Destroying it without commit() removes the
/// temporary file and leaves the target untouched.
class OutputFile : public ByteSink {
 public:
  /// Flushes, closes and renames over the target. A failure (also one that
  /// shows only at flush or close) removes the temporary file.
  virtual Status commit() = 0;
  /// After a failed commit(): true when the data was all written and only
  /// the rename over the target failed.
  virtual bool renameFailed() const { return false; }
};

/// The largest input read. No picture pixfold can convert comes near it; a
/// larger file, or an endless one such as /dev/zero, is refused rather
/// than read into memory without bound.
inline constexpr size_t maxInputBytes = size_t{256} << 20;

/// A file read piece by piece.
class InputStream {
 public:
  virtual ~InputStream() = default;
  /// Up to `size` bytes into `out`; *got is 0 only at the end of the file.
  /// On failure the message is the cause alone.
  virtual Status read(uint8_t* out, size_t size, size_t* got) = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  /// The whole file. On failure the message is the cause alone; a file
  /// longer than maxInputBytes fails with "file is larger than 256 MiB".
  virtual Status readFile(const std::string& path, std::string* contents) = 0;
  /// Starts an output for path. On failure the message is the cause alone.
  virtual Status createOutput(const std::string& path, std::unique_ptr<OutputFile>* out) = 0;
  /// Opens a file to be read piece by piece, for inputs that need not be
  /// held whole (the frames of a GIF). The default serves readFile's bytes.
  virtual Status openInput(const std::string& path, std::unique_ptr<InputStream>* out);
  /// Removes an output committed before (an animation whose later file
  /// failed takes back the ones already in place). The default, for file
  /// systems that keep nothing, removes nothing.
  virtual Status removeOutput(const std::string& path);
};

/// The file system in use: the real one unless a test installed another.
FileSystem& fileSystem();
/// Installs fs (nullptr restores the real one). For tests.
void setFileSystem(FileSystem* fs);

/// Removes the temporary output file that is being written, if any; safe to
/// call from a signal handler.
void removePendingOutput();
