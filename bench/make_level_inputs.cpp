// Writes the pictures of the level benchmark (bench/levels.sh), drawn from
// fixed seeds within the rules of a level with a colour per cell:
//   wide.png   4096x200 (512x25 cells), 200 shapes, each cell its own colour
//   square.png 1024x1024 (128x128 cells), the same
//   tiles.png  1024x1024 of 4x4 tiles: 60 tiles of those cells
//   chars.png  1024x1024, each of the 200 shapes in one colour of its own
//              (a colour per character)
// Usage: pixfold_level_inputs DIR
#include <cstdio>
#include <exception>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "fixtures.h"

namespace {

// Cell (cx, cy): black behind, the shape's bits in the cell's own colour.
void drawCell(Picture& p, int x0, int y0, uint64_t shape, int own) {
  for (int i = 0; i < 64; i++) p.set(x0 + i % 8, y0 + i / 8, pepto(shape >> i & 1 ? own : 0));
}

Picture levelOf(unsigned seed, int width, int height, int tile, bool colorPerShape = false) {
  std::mt19937 rng(seed);
  std::vector<uint64_t> shapes(200);
  for (uint64_t& s : shapes) s = uint64_t{rng()} << 32 | rng();
  std::vector<std::vector<std::pair<uint64_t, int>>> tiles(60);
  for (auto& t : tiles)
    for (int i = 0; i < tile * tile; i++)
      t.push_back({shapes[rng() % shapes.size()], static_cast<int>(rng() % 15 + 1)});
  Picture p(width, height);
  for (int ty = 0; ty < height / (8 * tile); ty++)
    for (int tx = 0; tx < width / (8 * tile); tx++) {
      // Without tiles (tile 1) every cell draws afresh.
      const size_t n = rng() % shapes.size();
      const int own = colorPerShape ? static_cast<int>(n % 15 + 1) : static_cast<int>(rng() % 15 + 1);
      const auto fresh = std::pair<uint64_t, int>{shapes[n], own};
      const auto& t = tiles[rng() % tiles.size()];
      for (int i = 0; i < tile * tile; i++) {
        const auto& [shape, own] = tile == 1 ? fresh : t[static_cast<size_t>(i)];
        drawCell(p, (tx * tile + i % tile) * 8, (ty * tile + i / tile) * 8, shape, own);
      }
    }
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  try {
    const std::string dir = argv[1];
    std::filesystem::create_directories(dir);
    writePng(dir + "/wide.png", levelOf(1, 4096, 200, 1));
    writePng(dir + "/square.png", levelOf(2, 1024, 1024, 1));
    writePng(dir + "/tiles.png", levelOf(3, 1024, 1024, 4));
    writePng(dir + "/chars.png", levelOf(4, 1024, 1024, 1, true));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
