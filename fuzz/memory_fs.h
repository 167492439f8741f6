/// An in-memory FileSystem for the fuzz targets: inputs come from a map,
/// outputs land in another map once committed, and nothing touches disk.
///
///   MemoryFileSystem fs;
///   fs.files["pic.png"] = bytes;
///   UseFileSystem use(fs);   // installed until the end of the scope
///   processFiles({"pic.png"});
///   // fs.outputs["pic.prg"] holds the converted file
#pragma once

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "files.h"

class MemoryFileSystem : public FileSystem {
 public:
  std::map<std::string, std::string> files;
  std::map<std::string, std::string> outputs;
  /// Outputs created but neither committed nor dropped yet.
  int open = 0;

  Status readFile(const std::string& path, std::string* contents) override {
    auto it = files.find(path);
    if (it == files.end()) return Status::Error("No such file or directory");
    *contents = it->second;
    return Status::OK();
  }

  Status createOutput(const std::string& path, std::unique_ptr<OutputFile>* out) override {
    *out = std::make_unique<Output>(*this, path);
    return Status::OK();
  }

 private:
  class Output : public OutputFile {
   public:
    Output(MemoryFileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) { fs_.open++; }
    ~Output() override {
      if (!done_) fs_.open--;
    }
    Status write(const uint8_t* data, size_t size, int64_t* written) override {
      // A committed output takes no more bytes; a writer that tries has a bug.
      if (done_) std::abort();
      bytes_.append(reinterpret_cast<const char*>(data), size);
      *written = static_cast<int64_t>(size);
      return Status::OK();
    }
    Status commit() override {
      if (done_) std::abort();
      done_ = true;
      fs_.open--;
      fs_.outputs[path_] = std::move(bytes_);
      return Status::OK();
    }

   private:
    MemoryFileSystem& fs_;
    std::string path_, bytes_;
    bool done_ = false;
  };
};

/// Installs a file system for the lifetime of the scope.
class UseFileSystem {
 public:
  explicit UseFileSystem(FileSystem& fs) { setFileSystem(&fs); }
  ~UseFileSystem() { setFileSystem(nullptr); }
  UseFileSystem(const UseFileSystem&) = delete;
  UseFileSystem& operator=(const UseFileSystem&) = delete;
};

/// Stops the run with a report when an invariant of pixfold is broken, so
/// that libFuzzer keeps the input as a crash.
#define FUZZ_CHECK(condition)                                                                       \
  do {                                                                                              \
    if (!(condition)) {                                                                             \
      __builtin_fprintf(stderr, "invariant broken at %s:%d: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                                 \
    }                                                                                               \
  } while (0)
