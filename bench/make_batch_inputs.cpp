// Writes the pictures of the batch benchmark: COUNT legal 320x200 PNGs,
// pic0000.png ..., three in four a frame of the koala animation (each
// different) and every fourth the hires picture.
// Usage: pixfold_batch_inputs DIR COUNT
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "fixtures.h"
#include "scenes.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::atoi(argv[2]) <= 0) {
    std::fprintf(stderr, "usage: %s DIR COUNT\n", argv[0]);
    return 2;
  }
  try {
    const std::string dir = argv[1];
    const int count = std::atoi(argv[2]);
    std::filesystem::create_directories(dir);
    const Picture hires = hiresPicture().toPicture();
    for (int i = 0; i < count; i++) {
      char name[32];
      std::snprintf(name, sizeof name, "/pic%04d.png", i);
      writePng(dir + name, i % 4 == 3 ? hires : koalaAnimationFrame(i).toPicture());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
