// Writes the benchmark inputs into a directory.
// Usage: pixfold_bench_inputs DIR
#include <cstdio>
#include <exception>
#include <filesystem>

#include "inputs.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  try {
    std::filesystem::create_directories(argv[1]);
    writeInputs(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
