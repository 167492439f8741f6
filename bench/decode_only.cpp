// The floor a pixfold run is measured against: reads and decodes the same
// files with the same decoders (a ".gif" name as all its frames, as pixfold
// loads it), keeps the pixels like the loader does, and exits.
// Usage: pixfold_decode FILE...
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "decode.h"
#include "files.h"

namespace {

// A name ending in ".gif", in any case, as pixfold tells animations.
bool isGifName(const std::string& name) {
  if (name.size() < 4) return false;
  std::string end = name.substr(name.size() - 4);
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".gif";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Raster> rasters;
  const std::unique_ptr<FileSystem> fs = newRealFileSystem();
  for (int i = 1; i < argc; i++) {
    const std::string name = argv[i];
    std::string data;
    Status s = fs->readFile(name, &data);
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
