#include "scenes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace {

constexpr double pi = 3.14159265358979323846;

// mt19937's sequence is fixed by the standard, unlike the distributions,
// so the pictures are the same with every standard library.
class Random {
 public:
  explicit Random(uint32_t seed) : engine_(seed) {}
  int below(int n) { return static_cast<int>(engine_() % static_cast<uint32_t>(n)); }
  double unit() { return engine_() / 4294967296.0; }

 private:
  std::mt19937 engine_;
};

// Smooth noise in [0, 1): random values on a lattice `spacing` pixels
// apart, blended with smoothstep between them.
class ValueNoise {
 public:
  ValueNoise(Random& random, int width, int height, int spacing)
      : spacing_(spacing), columns_(width / spacing + 2), rows_(height / spacing + 2) {
    values_.resize(static_cast<size_t>(columns_) * rows_);
    for (double& v : values_) v = random.unit();
  }
  double at(int x, int y) const {
    const double fx = static_cast<double>(x) / spacing_, fy = static_cast<double>(y) / spacing_;
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const double tx = smooth(fx - ix), ty = smooth(fy - iy);
    const double top = lerp(value(ix, iy), value(ix + 1, iy), tx);
    const double bottom = lerp(value(ix, iy + 1), value(ix + 1, iy + 1), tx);
    return lerp(top, bottom, ty);
  }

 private:
  static double smooth(double t) { return t * t * (3 - 2 * t); }
  static double lerp(double a, double b, double t) { return a + (b - a) * t; }
  double value(int x, int y) const { return values_[static_cast<size_t>(y) * columns_ + x]; }

  int spacing_, columns_, rows_;
  std::vector<double> values_;
};

// The 4x4 ordered-dither threshold at (x, y), in [0, 1).
double bayer(int x, int y) {
  static const int matrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  return (matrix[y & 3][x & 3] + 0.5) / 16.0;
}

// Paints a disc in pixel pairs, as multicolor pictures are drawn.
void pairDisc(IndexPicture& p, double cx, double cy, double radius, uint8_t color) {
  const int top = std::max(0, static_cast<int>(cy - radius));
  const int bottom = std::min(p.height - 1, static_cast<int>(cy + radius));
  const int left = std::max(0, static_cast<int>(cx - radius)) & ~1;
  const int right = std::min(p.width - 2, static_cast<int>(cx + radius));
  for (int y = top; y <= bottom; y++) {
    for (int x = left; x <= right; x += 2) {
      const double dx = x + 1 - cx, dy = y - cy;
      if (dx * dx + dy * dy <= radius * radius) p.at(x, y) = p.at(x + 1, y) = color;
    }
  }
}

// Keeps every cell within the multicolor rules: the background plus the
// three most frequent other colours; rarer ones become the most frequent.
void limitCellColors(IndexPicture& p, uint8_t background) {
  for (int cy = 0; cy < p.height; cy += 8) {
    for (int cx = 0; cx < p.width; cx += 8) {
      std::array<int, 16> count{};
      for (int y = cy; y < cy + 8; y++)
        for (int x = cx; x < cx + 8; x++) count[p.at(x, y)]++;
      count[background] = 0;
      std::array<uint8_t, 16> order;
      for (int i = 0; i < 16; i++) order[i] = static_cast<uint8_t>(i);
      std::stable_sort(order.begin(), order.end(), [&](uint8_t a, uint8_t b) { return count[a] > count[b]; });
      if (count[order[3]] == 0) continue;
      for (int y = cy; y < cy + 8; y++) {
        for (int x = cx; x < cx + 8; x++) {
          uint8_t& c = p.at(x, y);
          if (c != background && c != order[0] && c != order[1] && c != order[2]) c = order[0];
        }
      }
    }
  }
}

// The landscape under every koala picture: a black night sky over a
// horizon of hills, the ground in dithered bands of two-octave noise, with
// stars and scattered round objects.
const IndexPicture& koalaLandscape() {
  static const IndexPicture landscape = [] {
    Random random(8);
    const ValueNoise coarse(random, 320, 200, 48), fine(random, 320, 200, 12);
    const uint8_t sky[] = {0, 0, 6, 4, 14};
    const uint8_t ground[] = {9, 2, 8, 10, 7, 13, 5, 11, 0};
    const int skyCount = sizeof sky, groundCount = sizeof ground;
    IndexPicture p(320, 200);
    for (int x = 0; x < 320; x += 2) {
      const int horizon = 60 + static_cast<int>(60 * coarse.at(x, 0));
      for (int y = 0; y < 200; y++) {
        int band;
        uint8_t color;
        if (y < horizon) {
          // Black high up, brightening towards the horizon.
          const double v = static_cast<double>(y) / horizon;
          band = std::clamp(static_cast<int>(v * v * skyCount + bayer(x / 2, y) - 0.5), 0, skyCount - 1);
          color = sky[band];
        } else {
          const double v = 0.6 * coarse.at(x, y) + 0.4 * fine.at(x, y) + 0.35 * (y - horizon) / 200.0;
          band = std::clamp(static_cast<int>(v * groundCount + bayer(x / 2, y) - 0.5), 0, groundCount - 1);
          color = ground[band];
        }
        p.at(x, y) = p.at(x + 1, y) = color;
      }
    }
    for (int i = 0; i < 60; i++) {
      const int x = 2 * random.below(160), y = random.below(60);
      if (p.at(x, y) == 0) p.at(x, y) = p.at(x + 1, y) = random.below(2) ? 1 : 15;
    }
    for (int i = 0; i < 30; i++) {
      pairDisc(p, random.below(320), 60 + random.below(140), 2 + random.below(9),
               static_cast<uint8_t>(random.below(16)));
    }
    return p;
  }();
  return landscape;
}

}  // namespace

Picture IndexPicture::toPicture() const {
  Picture p(width, height);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) p.set(x, y, pepto(at(x, y)));
  return p;
}

IndexPicture koalaPicture() {
  IndexPicture p = koalaLandscape();
  limitCellColors(p, 0);
  return p;
}

IndexPicture koalaAnimationFrame(int frame) {
  IndexPicture p = koalaLandscape();
  const double t = frame / 50.0;
  const double cx = 160 + 130 * std::cos(2 * pi * t / 3), cy = 100 + 75 * std::sin(2 * pi * t / 2);
  pairDisc(p, cx, cy, 13, 12);
  pairDisc(p, cx - 3, cy - 3, 8, 15);
  pairDisc(p, cx - 5, cy - 5, 3, 1);
  limitCellColors(p, 0);
  return p;
}

IndexPicture hiresPicture() {
  Random random(88);
  const ValueNoise region(random, 320, 200, 64), paperRegion(random, 320, 200, 96), shape(random, 320, 200, 10);
  const uint8_t inks[] = {2, 8, 7, 5, 3, 14, 4, 10, 13, 1, 15, 12};
  const int inkCount = sizeof inks;
  IndexPicture p(320, 200);
  for (int cy = 0; cy < 200; cy += 8) {
    for (int cx = 0; cx < 320; cx += 8) {
      // Ink and paper are chosen per cell, so a cell never holds more than two.
      const uint8_t ink = inks[std::min(inkCount - 1, static_cast<int>(region.at(cx + 4, cy + 4) * inkCount))];
      const uint8_t paper = paperRegion.at(cx + 4, cy + 4) < 0.5 ? 0 : 6;
      for (int y = cy; y < cy + 8; y++)
        for (int x = cx; x < cx + 8; x++) p.at(x, y) = shape.at(x, y) + 0.3 * (bayer(x, y) - 0.5) > 0.5 ? ink : paper;
    }
  }
  return p;
}

IndexPicture multiColorCharsetPicture() {
  Random random(888);
  // Tile 0 is empty; the others mix the four colours with a bias towards
  // one, as bricks, grass or water tiles do.
  const uint8_t colors[] = {0, 11, 12, 5};
  constexpr int tileCount = 1 + 7 * 6;
  std::vector<std::array<uint8_t, 32>> tiles(tileCount);
  tiles[0].fill(0);
  for (int t = 1; t < tileCount; t++) {
    const int main = random.below(4);
    for (uint8_t& c : tiles[t]) c = colors[random.below(3) == 0 ? random.below(4) : main];
  }
  const ValueNoise terrain(random, 40, 25, 6);
  IndexPicture p(320, 200);
  for (int row = 0; row < 25; row++) {
    for (int column = 0; column < 40; column++) {
      // Neighbouring cells of a region share a group of six tiles.
      const int group = std::min(7, static_cast<int>(terrain.at(column, row) * 8));
      const int tile = group == 0 ? 0 : 1 + 6 * (group - 1) + random.below(6);
      const auto& pattern = tiles[static_cast<size_t>(tile)];
      for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) p.at(8 * column + x, 8 * row + y) = pattern[y * 4 + x / 2];
    }
  }
  return p;
}

IndexPicture multiColorSpriteSheet() {
  Random random(8888);
  const uint8_t body[] = {5, 11, 13};
  IndexPicture p(96, 84);
  for (int sprite = 0; sprite < 16; sprite++) {
    const int ox = 24 * (sprite % 4), oy = 21 * (sprite / 4);
    IndexPicture one(24, 21);
    // A blob of a few overlapping discs, with a highlight.
    double x = 12, y = 10;
    for (int i = 0; i < 6; i++) {
      pairDisc(one, x, y, 3 + random.below(4), body[random.below(3)]);
      x = std::clamp(x + random.below(9) - 4, 6.0, 18.0);
      y = std::clamp(y + random.below(7) - 3, 5.0, 15.0);
    }
    pairDisc(one, x - 2, y - 2, 2, 13);
    for (int yy = 0; yy < 21; yy++)
      for (int xx = 0; xx < 24; xx++) p.at(ox + xx, oy + yy) = one.at(xx, yy);
  }
  return p;
}
