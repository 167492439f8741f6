/// FakeFileSystem: files in memory, with the failures a test asks for.
///
///   FakeFileSystem fs;
///   fs.files["pic.png"] = bytes;
///   ... run with fs in its settings ...
///   // fs.outputs["pic.prg"] holds the committed file
///
/// Inputs are read from `files`; an output reaches `outputs` only when it is
/// committed, so a failed or dropped output leaves no trace there; one
/// committed undoably and then undone puts back what `outputs` held. Batch
/// jobs call it from several threads at once: every call takes `mutex`, and
/// a test reads the fields only once the run is over (or holds `mutex`).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "files.h"

class FakeFileSystem : public FileSystem {
 public:
  std::map<std::string, std::string> files;    // inputs
  std::map<std::string, std::string> outputs;  // committed outputs
  std::string createError;  // createOutput fails with it when set
  int failingCreate = 0;    // the n-th createOutput (from 1) fails with "No space left on device", 0 for none
  int creates = 0;          // createOutput calls so far
  int failingWrite = 0;     // the n-th write of an output fails (from 1) half-way, 0 for none
  bool failClose = false;   // commit fails as a close would
  bool failRename = false;  // commit fails as the rename would
  int openOutputs = 0;      // created, neither committed nor dropped
  std::set<std::string> devices;  // names written in place, as /dev/null is
  int locksHeld = 0;              // output locks held now
  int mostLocksHeld = 0;          // the most held at once by the run
  std::mutex mutex;

  Status readFile(const std::string& path, std::string* contents) override {
    std::lock_guard guard(mutex);
    auto it = files.find(path);
    if (it == files.end()) return Status::Error("No such file or directory");
    *contents = it->second;
    return Status::OK();
  }

  Status removeOutput(const std::string& path) override {
    std::lock_guard guard(mutex);
    if (outputs.erase(path) == 0) return Status::Error("No such file or directory");
    return Status::OK();
  }

  bool writtenInPlace(const std::string& path) override {
    std::lock_guard guard(mutex);
    return devices.count(path) > 0;
  }

  Status lockOutputs(const std::vector<std::string>&, std::unique_ptr<OutputLock>* lock) override {
    std::lock_guard guard(mutex);
    mostLocksHeld = std::max(mostLocksHeld, ++locksHeld);
    *lock = std::make_unique<Lock>(*this);
    return Status::OK();
  }

  Status createOutput(const std::string& path, std::unique_ptr<OutputFile>* out) override {
    std::lock_guard guard(mutex);
    if (!createError.empty()) return Status::Error(createError);
    if (++creates == failingCreate) return Status::Error("No space left on device");
    *out = std::make_unique<Output>(*this, path);
    return Status::OK();
  }

 private:
  class Lock : public OutputLock {
   public:
    explicit Lock(FakeFileSystem& fs) : fs_(fs) {}
    ~Lock() override {
      std::lock_guard guard(fs_.mutex);
      fs_.locksHeld--;
    }

   private:
    FakeFileSystem& fs_;
  };

  class Output : public OutputFile {
   public:
    // Made under the file system's mutex.
    Output(FakeFileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) { fs_.openOutputs++; }
    ~Output() override {
      std::lock_guard guard(fs_.mutex);
      if (!done_) fs_.openOutputs--;
    }
    Status write(const uint8_t* data, size_t size, int64_t* written) override {
      std::lock_guard guard(fs_.mutex);
      // A committed output takes no more bytes; a writer that tries has a bug.
      if (done_) std::abort();
      if (++writes_ == fs_.failingWrite) {
        bytes_.append(reinterpret_cast<const char*>(data), size / 2);
        *written = static_cast<int64_t>(size / 2);
        return Status::Error("No space left on device");
      }
      bytes_.append(reinterpret_cast<const char*>(data), size);
      *written = static_cast<int64_t>(size);
      return Status::OK();
    }
    Status commit() override {
      std::lock_guard guard(fs_.mutex);
      if (done_) std::abort();
      if (fs_.failClose) return Status::Error("Input/output error");
      if (fs_.failRename) {
        renameFailed_ = true;
        return Status::Error("Permission denied");
      }
      done_ = true;
      fs_.openOutputs--;
      if (fs_.devices.count(path_)) return Status::OK();  // written in place: nothing to keep
      auto old = fs_.outputs.find(path_);
      if (old != fs_.outputs.end()) before_ = old->second;
      fs_.outputs[path_] = std::move(bytes_);
      return Status::OK();
    }
    Status commitUndoable() override {
      Status s = commit();
      undoable_ = s.ok();
      return s;
    }
    Status undo() override {
      std::lock_guard guard(fs_.mutex);
      if (!undoable_ || fs_.devices.count(path_)) return Status::OK();
      undoable_ = false;
      if (before_) {
        fs_.outputs[path_] = *before_;
      } else {
        fs_.outputs.erase(path_);
      }
      return Status::OK();
    }
    void release() override { undoable_ = false; }
    bool undoable() const override { return true; }
    bool renameFailed() const override { return renameFailed_; }

   private:
    FakeFileSystem& fs_;
    std::string path_, bytes_;
    std::optional<std::string> before_;  // what the output replaced
    int writes_ = 0;
    bool done_ = false;
    bool undoable_ = false;
    bool renameFailed_ = false;
  };
};
