// The floor a pixfold run is measured against: reads and decodes the same
// files with the same decoders (a ".gif" name as all its frames, as pixfold
// loads it), keeps the pixels like the loader does, and exits.
// Usage: pixfold_decode FILE...
#include <cstdio>
#include <string>
#include <vector>

#include "decode.h"
#include "files.h"

namespace {

bool isGifName(const std::string& name) {
  return name.size() >= 4 && (name.compare(name.size() - 4, 4, ".gif") == 0 || name.compare(name.size() - 4, 4, ".GIF") == 0);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Raster> rasters;
  for (int i = 1; i < argc; i++) {
    const std::string name = argv[i];
    std::string data;
    Status s = fileSystem().readFile(name, &data);
    if (s.ok()) {
      if (isGifName(name)) {
        std::vector<Raster> frames;
        s = decodeGifFrames(data, &frames);
        for (Raster& frame : frames) rasters.push_back(std::move(frame));
      } else {
        rasters.emplace_back();
        s = decodeImage(data, &rasters.back());
      }
    }
    if (!s.ok()) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), s.message().c_str());
      return 1;
    }
  }
  return 0;
}
