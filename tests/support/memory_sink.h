/// MemorySink: a ByteSink that collects the bytes in memory, for tests and
/// benchmarks that look at what a record writes.
#pragma once

#include <cstdint>
#include <vector>

#include "records.h"

class MemorySink : public ByteSink {
 public:
  Status write(const uint8_t* data, size_t size, int64_t* written) override {
    bytes.insert(bytes.end(), data, data + size);
    *written = static_cast<int64_t>(size);
    return Status::OK();
  }
  std::vector<uint8_t> bytes;
};
