/// Spool: byte blocks parked until they are read back, so that a run's
/// output can wait for its end without growing in memory: the first
/// memoryLimit bytes stay in memory, beyond that all go to an anonymous
/// temporary file (in TMPDIR, else /tmp: files.h), which vanishes when the
/// Spool goes, also on a crash. A failure of that file names its place:
/// "writing the scratch file failed: No space left on device (in "/tmp";
/// TMPDIR names another directory)".
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "status.h"

class Spool {
 public:
  static constexpr uint64_t memoryLimit = uint64_t{4} << 20;

  Spool() = default;
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  /// Appends a block; its number is the count of blocks before it.
  Status append(std::span<const uint8_t> block);
  /// Block `number` into *out.
  Status read(size_t number, std::vector<uint8_t>* out);
  size_t size() const { return blocks_.size(); }
  /// The bytes of all blocks.
  uint64_t bytes() const { return end_; }

 private:
  Status failure(const char* what) const;
  struct Place {
    uint64_t offset, size;
  };
  std::FILE* file_ = nullptr;
  std::string place_;  // the scratch file's directory
  std::vector<uint8_t> memory_;  // the blocks while no file is needed
  uint64_t end_ = 0;
  std::vector<Place> blocks_;
};
