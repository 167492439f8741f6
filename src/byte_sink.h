/// ByteSink: where a writer puts its bytes (an output file, or memory in
/// tests). The records write into one; the files layer provides the real one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "status.h"

/// Where WriteTo puts its bytes (an output file, or memory in tests).
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  /// Writes the whole block; *written is how many bytes got through, also
  /// on failure.
  virtual Status write(const uint8_t* data, size_t size, int64_t* written) = 0;
};
