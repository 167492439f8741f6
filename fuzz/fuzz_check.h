/// FUZZ_CHECK: an invariant of pixfold that every fuzzed run must keep.
#pragma once

#include <cstdlib>

/// Stops the run with a report when an invariant of pixfold is broken, so
/// that libFuzzer keeps the input as a crash.
#define FUZZ_CHECK(condition)                                                                       \
  do {                                                                                              \
    if (!(condition)) {                                                                             \
      __builtin_fprintf(stderr, "invariant broken at %s:%d: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                                 \
    }                                                                                               \
  } while (0)
