/// The file system behind a small interface, so tests can fake failures.
///
/// Inputs are read whole into memory. Outputs respect what they replace:
///   - a new name, or an existing regular file, is written atomically: to a
///     hidden temporary file beside it (".NAME.tmpXXXXXX", NAME cut so that
///     the temporary name is never longer than the file system allows),
///     renamed over it on commit, so the target is either complete or as it
///     was. A replaced file keeps its permission bits and, where the process
///     may set them (as root), its owner and group. A hard-linked file is
///     replaced too: its other names keep the old contents.
///   - a symbolic link is followed: the file it points to is replaced or,
///     for a dangling link, created; the link stays a link.
///   - an existing target that is not a regular file (a character or block
///     device such as /dev/null, a FIFO) and the open files of a process
///     (/dev/stdout, /dev/fd/N, /proc/self/fd/N) are opened and written in
///     place, never renamed over. Such a target is not atomic: a failed
///     write leaves what was written.
///   - the name "-" stands for standard input as an input and standard
///     output as an output (a file of that name is reached as "./-").
///     Standard output is written in place, like a device.
/// Causes are the C library's texts ("No such file or directory").
///
/// On Windows (files_windows.cpp) the same holds with Windows' rules:
///   - the temporary file is renamed over the target with MoveFileExW; a
///     target marked read-only is refused ("Access is denied") and one that
///     another program holds open fails after a short wait, the target
///     untouched either way. Attributes are not copied; a symbolic link is
///     replaced by the file rather than followed.
///   - a set's outputs (commitUndoable) keep a replaced file as a second
///     hard link ".NAME.oldXXXXXX" (moved aside where the volume has no
///     hard links) until release(); the console's control handler puts
///     them back as the POSIX signal handler does.
///   - identities are the volume serial number and the file index, so an
///     input is recognised under any spelling of its path ("C:\pics\a.png",
///     "c:/PICS/A.PNG", a relative name).
///   - names are UTF-8, "\" and "/" both separate, and a path longer than
///     MAX_PATH works; devices (NUL, a pipe) are written in place.
///   - causes are Windows' texts ("The system cannot find the file
///     specified"), but for a directory ("Is a directory") and an input
///     that is too large, which read as on Linux.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "byte_sink.h"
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

  // For a set of outputs that goes in place together (OutputSet): each is
  // committed as it comes, and the set can still be taken back whole.
  /// Like commit(), but what the target held is kept until release(), so
  /// that undo() can put it back. Also closes every descriptor the output
  /// holds, so that many committed outputs may wait for their set.
  virtual Status commitUndoable() { return commit(); }
  /// After commitUndoable(): puts the target back as it was before: a
  /// replaced regular file gets its old contents, a file this output
  /// created is removed; a target written in place stays as written.
  virtual Status undo() { return Status::OK(); }
  /// After commitUndoable(): the new file stays, the old contents go.
  virtual void release() {}
  /// Whether this output keeps what undo() needs. Where it does not (a
  /// file system without these three), a set taken back removes its
  /// committed files with FileSystem::removeOutput instead.
  virtual bool undoable() const { return false; }
};

/// Which file a name stands for: device and inode, links followed.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

/// Held while a run writes a set of outputs; releasing it lets another run
/// write outputs in the same directories.
class OutputLock {
 public:
  virtual ~OutputLock() = default;
};

/// The name of standard input (read) and standard output (written).
inline constexpr std::string_view standardStream = "-";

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
  /// Removes an output committed before: a set of outputs taken back does
  /// so for outputs that cannot undo (OutputFile::undoable). The default,
  /// for file systems that keep nothing, removes nothing.
  virtual Status removeOutput(const std::string& path);

  /// The identity of the regular file path names, links followed; false
  /// when there is none (also for devices, FIFOs and directories).
  virtual bool identify(const std::string& /*path*/, FileIdentity* /*id*/) { return false; }
  /// Whether path is an existing target that createOutput writes in place
  /// (a device, a FIFO, an open file of a process), links followed.
  virtual bool writtenInPlace(const std::string& /*path*/) { return false; }
  /// Whether createOutput(path) can succeed as far as the name goes; on
  /// failure the cause alone ("File name too long", "Is a directory").
  virtual Status checkOutputName(const std::string& /*path*/) { return Status::OK(); }
  /// Waits until no other process holds the outputs' directories, then
  /// holds them until *lock is destroyed. Every pixfold run takes this lock
  /// around writing its files, so the files of one run land as one set.
  /// A process may hold several locks on the same directory.
  virtual Status lockOutputs(const std::vector<std::string>& /*paths*/, std::unique_ptr<OutputLock>* lock) {
    lock->reset();
    return Status::OK();
  }
};

/// The operating system's file system (files_posix.cpp or files_windows.cpp). Each run makes its own and passes
/// it in (LoadSettings, RunSettings): what it remembers of the run's inputs
/// (the last guard against writing over one) ends with it, so that runs
/// one after another in a process never see each other's inputs. Several
/// may exist at once.
std::unique_ptr<FileSystem> newRealFileSystem();

/// Removes every temporary output file that is being written, and puts back
/// what a set of outputs going in place replaced; safe to call from a
/// signal handler (and, on Windows, from the console's control handler
/// thread: no output is started or committed after it).
void removePendingOutput();
