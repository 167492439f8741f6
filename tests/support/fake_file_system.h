/// FakeFileSystem: files in memory, with the failures a test asks for.
///
///   FakeFileSystem fs;
///   fs.files["pic.png"] = bytes;
///   ... run with fs in its settings ...
///   // fs.outputs["pic.prg"] holds the committed file
///
/// Inputs are read from `files`; an output reaches `outputs` only when it is
/// committed, so a failed or dropped output leaves no trace there.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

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

  Status readFile(const std::string& path, std::string* contents) override {
    auto it = files.find(path);
    if (it == files.end()) return Status::Error("No such file or directory");
    *contents = it->second;
    return Status::OK();
  }

  Status removeOutput(const std::string& path) override {
    if (outputs.erase(path) == 0) return Status::Error("No such file or directory");
    return Status::OK();
  }

  Status createOutput(const std::string& path, std::unique_ptr<OutputFile>* out) override {
    if (!createError.empty()) return Status::Error(createError);
    if (++creates == failingCreate) return Status::Error("No space left on device");
    *out = std::make_unique<Output>(*this, path);
    return Status::OK();
  }

 private:
  class Output : public OutputFile {
   public:
    Output(FakeFileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) { fs_.openOutputs++; }
    ~Output() override {
      if (!done_) fs_.openOutputs--;
    }
    Status write(const uint8_t* data, size_t size, int64_t* written) override {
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
      if (done_) std::abort();
      if (fs_.failClose) return Status::Error("Input/output error");
      if (fs_.failRename) {
        renameFailed_ = true;
        return Status::Error("Permission denied");
      }
      done_ = true;
      fs_.openOutputs--;
      fs_.outputs[path_] = std::move(bytes_);
      return Status::OK();
    }
    bool renameFailed() const override { return renameFailed_; }

   private:
    FakeFileSystem& fs_;
    std::string path_, bytes_;
    int writes_ = 0;
    bool done_ = false;
    bool renameFailed_ = false;
  };
};
