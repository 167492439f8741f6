// The floor of the fast PNG reader: the least a program costs that decodes
// the same files with the reader pixfold uses first (src/png_fast.h,
// libdeflate). Linked statically like the release binary; no iostreams, no
// other part of pixfold. Each file is read through stdio into one buffer
// and decoded to 8-bit RGB, which is then freed. A file the reader hands
// over to libpng is an error here: the inputs are the forms it takes.
// Usage: pixfold_floor_fast FILE.png...
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "png_fast.h"

namespace {

int decode(const char* name) {
  std::FILE* file = std::fopen(name, "rb");
  if (!file) {
    std::perror(name);
    return 1;
  }
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  char* data = static_cast<char*>(std::malloc(static_cast<size_t>(size > 0 ? size : 1)));
  const bool read = data && std::fread(data, 1, static_cast<size_t>(size), file) == static_cast<size_t>(size);
  std::fclose(file);
  Raster raster;
  const bool decoded = read && decodePngFast(std::string_view(data, static_cast<size_t>(size)), &raster, {});
  std::free(data);
  if (!decoded) std::fprintf(stderr, "%s: not a PNG the fast reader takes\n", name);
  return decoded ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    if (decode(argv[i])) return 1;
  }
  return 0;
}
