/// writeOutputFile: one output file, written completely or not at all;
/// OutputClaim: the outputs of a run, checked before any is written;
/// OutputSet: the outputs of a run, put in place as one set;
/// ClaimBook: what every file of a batch reads and writes, so that no job
/// writes what another reads or writes.
///
/// The bytes go to a temporary file beside the target and are renamed over
/// it only once all of them were written and the file closed cleanly. A
/// failed write therefore never leaves a half-written file that a build tool
/// would take as up to date, and an earlier file of that name stays as it was.
/// (Devices, FIFOs and /dev/stdout are written in place; see files.h.)
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files.h"
#include "byte_sink.h"
#include "status.h"

/// Writes the file `path` with `fill`, which writes into the sink it is given
/// and returns the sink's error unchanged.
///
/// Errors: "create %q failed: %v" (path, cause) when the file cannot be
/// created or cannot be put in place; a failed write, also one that only
/// shows when the file is closed, gives `writeFailed` with the path and the
/// cause, as in "WriteTo %q failed: %v".
Status writeOutputFile(FileSystem& fs, const std::string& path, std::string_view writeFailed,
                       const std::function<Status(ByteSink&)>& fill);

class ClaimBook;

/// A job of a batch: the book of the batch and the job's file in it.
struct BatchClaim {
  ClaimBook* book = nullptr;  // none outside a batch
  size_t owner = 0;           // the index of the job's file
};

/// Every file a run writes is claimed, all of them at once, before the
/// first is written:
///
///   OutputClaim claim(fs);
///   if (Status s = claim.claim(inputs, {main, frame0, frame1}); !s.ok()) return s;
///   ... writeOutputFile for each, or an OutputSet ...
///   // the claim ends with its scope
///
/// claim() refuses the whole set when one output is the same file as one of
/// the inputs (same device and inode, so also through symbolic or hard
/// links): "output %q is the same file as input %q"; when two outputs are
/// one file: "outputs %q and %q are the same file"; or when a name cannot
/// be created: "create %q failed: File name too long" (or "Is a directory").
/// In a batch, the book's check follows (ClaimBook::check). Then it holds
/// the lock of the outputs' directories (FileSystem::lockOutputs) until it
/// is destroyed, so that two runs writing the same files at once leave the
/// set of one of them, never a mix. A run takes one claim at a time, so
/// that it never holds one directory while it waits for another.
class OutputClaim {
 public:
  explicit OutputClaim(FileSystem& fs) : fs_(fs) {}
  Status claim(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
               BatchClaim batch = {});

 private:
  FileSystem& fs_;
  std::unique_ptr<OutputLock> lock_;
};

/// A name derived from a target (frame files, previews, the player) is
/// derived from a regular file's name only: for a target written in place
/// (a device such as /dev/null, a FIFO, /dev/stdout) the run is refused
/// before anything is written: "no %s can be named after %q, which is not
/// a regular file" (what, target).
Status checkDerivable(FileSystem& fs, const std::string& target, std::string_view what);

/// The files of one run, each put in place as it is written, and taken
/// back together unless the set is kept:
///
///   OutputSet set(fs);
///   if (Status s = set.write(main, "WriteTo %q failed: %v", fill); !s.ok()) return s;
///   ... more files ...
///   set.keep();  // leaving the scope without it puts back every target
///
/// Taking back puts back what each target was: a replaced regular file its
/// old contents (kept beside it as ".NAME.oldXXXXXX" until the set is
/// kept), a created file goes, a target written in place (a device, a
/// FIFO) stays as written. Nothing else is removed. A signal while the set
/// goes in place takes it back too (removePendingOutput).
class OutputSet {
 public:
  explicit OutputSet(FileSystem& fs) : fs_(fs) {}
  ~OutputSet();
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;

  /// As writeOutputFile, the file staying in the set.
  Status write(const std::string& path, std::string_view writeFailed, const std::function<Status(ByteSink&)>& fill);
  /// The set stays as written; what the files replaced goes.
  void keep();
  FileSystem& fileSystem() const { return fs_; }

 private:
  FileSystem& fs_;
  std::vector<std::pair<std::unique_ptr<OutputFile>, std::string>> files_;  // and their names
};

/// A batch's inputs and the names its files may write, known before any
/// job starts (the main file, the format's files, previews, the player);
/// names known only in a job (frame files) are checked as its claim comes.
/// add() may run for different owners on several threads at once; check()
/// from any thread after seal().
class ClaimBook {
 public:
  ClaimBook(FileSystem& fs, size_t files) : fs_(fs), files_(files) {}
  /// File `owner` reads `input`, is written to `main` (the name of its
  /// output, the stem of a raw one) and may write `outputs`.
  void add(size_t owner, const std::string& input, const std::string& main, const std::vector<std::string>& outputs);
  /// Checks every file's names against the others': first the main names
  /// ("%q and %q would both be written to %q", the two inputs and the
  /// name), then, in file order, every output against the inputs ("output
  /// %q of %q is the same file as input %q") and the other files' outputs.
  Status seal();
  /// The same for names of `owner` a job is about to write; a name no file
  /// reserved is recorded, so that a later job that claims it fails.
  Status check(size_t owner, const std::vector<std::string>& outputs);

 private:
  using Key = std::pair<uint64_t, uint64_t>;
  struct File {
    std::string input, main;
    std::optional<Key> inputId;
    std::vector<std::string> outputs;
    std::vector<std::optional<Key>> outputIds;
  };
  Status place(size_t owner, const std::string& output, const std::optional<Key>& id);
  std::optional<Key> identityOf(const std::string& path) const;

  FileSystem& fs_;
  std::vector<File> files_;
  std::mutex mutex_;
  std::map<std::string, size_t> inputNames_, outputNames_;
  std::map<Key, size_t> inputIds_, outputIds_;
};
