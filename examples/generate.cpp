// Draws pixfold's example pictures, each within the C64 rules of its mode,
// in the "pepto" palette:
//   koala.png      320x200 multicolor bitmap (pixel pairs, 4 colours per cell)
//   hires.png      320x200 hires bitmap (2 colours per cell)
//   mccharset.png  320x200, 4 colours in all, few distinct cells
//   sccharset.png  320x200, 2 colours in all
//   mcsprites.png  96x42 multicolor sprite sheet (4x2 sprites)
//   scsprites.png  48x21 singlecolor sprites
//   ball0..3.png   a short koala animation
//   spin.gif       a multicolor sprite animation of 4 frames of 24x21
//   clash.png      koala.png with stray pixel pairs: 5 colours in one cell
//   sccharcolors.png  320x200 maze, a colour per cell (pixfold -cc)
//   mccharcolors.png  320x200 night over a brick wall: multicolor and hires
//                     characters, a colour per cell (pixfold -cc)
//   colorsprites.png  96x42 sprites in eight colours, multicolor and hires
//   level.png      1024x200 platform level: sky, clouds, hills of bricks
//                  with grass on top, coins; a colour per cell (pixfold
//                  -map -cc)
//   ecm.png        320x200 title screen on four background panels, text in
//                  a colour per cell (pixfold -m ecm)
// Usage: generate OUTDIR
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "fixtures.h"

namespace {

using Grid = std::vector<int>;  // colour index per pixel

// Keeps at most `limit` colours per cell: the background plus the most
// frequent others; rarer colours become the most frequent one.
void limitCellColors(Grid& g, int w, int background, int limit, int cellW = 8, int cellH = 8) {
  int h = static_cast<int>(g.size()) / w;
  for (int cy = 0; cy < h; cy += cellH) {
    for (int cx = 0; cx < w; cx += cellW) {
      std::map<int, int> count;
      for (int y = cy; y < cy + cellH; y++)
        for (int x = cx; x < cx + cellW; x++) count[g[y * w + x]]++;
      std::vector<std::pair<int, int>> order;
      for (auto [c, n] : count)
        if (c != background) order.push_back({n, c});
      std::sort(order.rbegin(), order.rend());
      int keep = limit - (background >= 0 ? 1 : 0);
      if (static_cast<int>(order.size()) <= keep) continue;
      std::vector<int> kept;
      for (int i = 0; i < keep; i++) kept.push_back(order[i].second);
      for (int y = cy; y < cy + cellH; y++)
        for (int x = cx; x < cx + cellW; x++) {
          int& c = g[y * w + x];
          if (c == background) continue;
          bool ok = false;
          for (int k : kept) ok |= (k == c);
          if (!ok) c = kept.empty() ? background : kept[0];
        }
    }
  }
}

Picture toPicture(const Grid& g, int w, int h) {
  Picture p(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) p.set(x, y, pepto(g[y * w + x]));
  return p;
}

// A sunset over the sea with a sun at (sunX, sunY), drawn in pixel pairs.
Grid koalaScene(double sunX, double sunY) {
  const int w = 320, h = 200;
  const int sky[] = {6, 4, 2, 10, 8, 7};
  Grid g(w * h, 0);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x += 2) {
      int c;
      if (y < 130) {
        int band = y * 6 / 130;
        // dithered band edges, as artists do
        int next = band + 1 < 6 ? band + 1 : band;
        int within = (y * 6) % 130;
        c = (within > 100 && ((x / 2 + y) & 1)) ? sky[next] : sky[band];
        double dx = x - sunX, dy = y - sunY;
        if (dx * dx + dy * dy < 22 * 22) c = 7;
        if (dx * dx + dy * dy < 16 * 16) c = 1;
      } else {
        int wave = static_cast<int>(3 * std::sin(x / 11.0 + y / 3.0));
        c = ((y + wave) % 6 < 2) ? 14 : 6;
        if (std::abs(x - sunX) < 30 - (y - 130) / 3 && ((y / 2) & 1)) c = 7;
      }
      g[y * w + x] = c;
      g[y * w + x + 1] = c;
    }
  }
  limitCellColors(g, w, 0, 4);
  // keep pairs equal after the reduction
  for (int i = 0; i < w * h; i += 2) g[i + 1] = g[i];
  return g;
}

Grid hiresScene() {
  const int w = 320, h = 200;
  Grid g(w * h, 0);
  const int colors[] = {2, 8, 7, 5, 3, 14, 4, 10, 13};
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      double v = std::sin(x / 17.0) * std::cos(y / 13.0) + std::sin((x + y) / 29.0);
      bool on = std::fmod(v * 4 + 8, 1.0) < 0.5;
      int cellColor = colors[(x / 8 + y / 8) % 9];
      g[y * w + x] = on ? cellColor : 0;
    }
  return g;
}

Grid mcCharsetScene() {
  // bricks: one brick pattern of 4 colours repeated; few distinct cells
  const int w = 320, h = 200;
  Grid g(w * h, 0);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x += 2) {
      int row = y / 8;
      int bx = (x + (row % 2) * 16) % 32;
      int c = (y % 8 == 7 || bx == 30) ? 11 : ((bx / 2 + y) % 5 == 0 ? 10 : 2);
      // The ground shows all four colours in every cell: a multicolor
      // charset takes its colours from the first cell with the most.
      if (row >= 20) {
        c = ((x / 2 + y) % 4 == 0) ? 11 : 0;
        if (y % 8 == 3 && (x / 2) % 4 == 1) c = 2;
        if (y % 8 == 5 && (x / 2) % 4 == 3) c = 10;
      }
      g[y * w + x] = c;
      g[y * w + x + 1] = c;
    }
  return g;
}

Grid scCharsetScene() {
  // the classic maze of diagonal characters
  const int w = 320, h = 200;
  Grid g(w * h, 6);
  unsigned seed = 2021;
  for (int cy = 0; cy < 25; cy++)
    for (int cx = 0; cx < 40; cx++) {
      seed = seed * 1103515245u + 12345u;
      bool slash = (seed >> 16) & 1;
      for (int i = 0; i < 8; i++) {
        int x = slash ? 7 - i : i;
        g[(cy * 8 + i) * w + cx * 8 + x] = 14;
        if (x + 1 < 8) g[(cy * 8 + i) * w + cx * 8 + x + 1] = 14;
      }
    }
  return g;
}

Grid spriteSheet(int columns, int rows, bool multicolor) {
  int w = columns * 24, h = rows * 21;
  Grid g(w * h, 0);
  for (int s = 0; s < columns * rows; s++) {
    int ox = (s % columns) * 24, oy = (s / columns) * 21;
    // Small enough that the sheet's background has the most pixels, so it
    // is taken as the background colour.
    double r = 3 + (s % 4);
    for (int y = 0; y < 21; y++)
      for (int x = 0; x < 24; x += multicolor ? 2 : 1) {
        double dx = x - 11.5, dy = y - 10;
        double d = std::sqrt(dx * dx + dy * dy);
        int c = 0;
        if (d < r + 3) c = multicolor ? 11 : 1;
        if (multicolor && d < r) c = 5;
        if (multicolor && d < r / 2.5 && dx < 0 && dy < 0) c = 13;
        g[(oy + y) * w + ox + x] = c;
        if (multicolor) g[(oy + y) * w + ox + x + 1] = c;
      }
  }
  return g;
}

// The maze of scCharsetScene on black, every cell in its own colour: few
// characters, many colours.
Grid scCharColorsScene() {
  const int w = 320, h = 200;
  const int rainbow[] = {2, 10, 8, 7, 13, 5, 3, 14, 4, 15, 1, 12};
  Grid g(w * h, 0);
  unsigned seed = 64;
  for (int cy = 0; cy < 25; cy++)
    for (int cx = 0; cx < 40; cx++) {
      seed = seed * 1103515245u + 12345u;
      bool slash = (seed >> 16) & 1;
      int color = rainbow[(cx + cy) / 3 % 12];
      for (int i = 0; i < 8; i++) {
        int x = slash ? 7 - i : i;
        g[(cy * 8 + i) * w + cx * 8 + x] = color;
      }
    }
  return g;
}

// A night sky with hires stars and a moon over a multicolor brick wall:
// mortar and bricks in $D022/$D023, each row of bricks lit in a colour of
// its own; the sky's cells are singlecolor characters.
Grid mcCharColorsScene() {
  const int w = 320, h = 200;
  Grid g(w * h, 0);
  unsigned seed = 7;
  for (int i = 0; i < 60; i++) {
    seed = seed * 1103515245u + 12345u;
    int x = static_cast<int>(seed >> 8) % w, y = static_cast<int>(seed >> 20) % 96;
    if (x >= 232 && y < 64) continue;  // the moon's cells
    // one colour per cell: a hires character has one colour of its own
    g[y * w + x] = ((x / 8 + y / 8) % 5 == 0) ? 7 : 1;
  }
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 40; x++) {
      double dx = x - 19.5, dy = y - 19.5;
      if (dx * dx + dy * dy < 18 * 18 && (dx + 6) * (dx + 6) + (dy - 4) * (dy - 4) > 14 * 14)
        g[(y + 16) * w + x + 240] = 7;
    }
  const int lit[] = {2, 4, 5, 6, 3, 7, 2, 4, 5, 6, 3, 7};
  for (int y = 104; y < h; y++)
    for (int x = 0; x < w; x += 2) {
      int row = y / 8;
      int bx = (x + (row % 2) * 16) % 32;
      int c = (y % 8 == 7 || bx == 30) ? 11 : 9;
      if (c == 9 && y % 8 < 2 && bx < 12) c = lit[row - 13];
      g[y * w + x] = c;
      g[y * w + x + 1] = c;
    }
  return g;
}

// Game sprites in many colours: multicolor balls with an outline ($D025)
// and a highlight ($D026) around a body of their own colour, and hires
// rings, each in a colour of its own.
Grid colorSpriteSheet() {
  const int columns = 4, rows = 2, w = columns * 24, h = rows * 21;
  const int body[] = {5, 2, 4, 8};
  const int ring[] = {14, 10, 13, 15};
  Grid g(w * h, 0);
  for (int s = 0; s < columns * rows; s++) {
    int ox = (s % columns) * 24, oy = (s / columns) * 21;
    bool multicolor = s % 2 == 0;
    for (int y = 0; y < 21; y++)
      for (int x = 0; x < 24; x++) {
        int px = multicolor ? x / 2 * 2 : x;
        double dx = px + (multicolor ? 1 : 0) - 12, dy = y - 10;
        double d = std::sqrt(dx * dx + dy * dy);
        int c = 0;
        if (multicolor) {
          if (d < 10) c = 11;
          if (d < 8) c = body[s / 2];
          if (d < 3.5 && dx < 0 && dy < 0) c = 1;
        } else if (d < 9.5 && d > 6.5 - (s / 2) % 2) {
          c = ring[s / 2];
        }
        g[(oy + y) * w + ox + x] = c;
      }
  }
  return g;
}

// Four frames of a ball with a spoke that turns an eighth of a turn per
// frame, in pixel pairs.
Grid spinFrame(int frame) {
  const int w = 24, h = 21;
  const double angle = frame * 3.14159265358979 / 4;
  Grid g(w * h, 0);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x += 2) {
      double dx = x + 1 - 12, dy = y - 10;
      double d = std::sqrt(dx * dx + dy * dy);
      int c = 0;
      if (d < 10.5) c = 11;
      if (d < 8.5) c = 6;
      // distance from the spoke through the centre
      double across = std::fabs(dx * std::sin(angle) - dy * std::cos(angle));
      if (d < 8.5 && across < 1.6) c = 14;
      g[y * w + x] = c;
      g[y * w + x + 1] = c;
    }
  return g;
}

// The first cell with the most colours gets stray pixel pairs of new
// colours, each on a pair whose colour occurs elsewhere in the cell too,
// until it holds five colours: a colour clash.
Grid withClash(Grid g, int w, const std::vector<int>& strays) {
  auto cellColors = [&](int cx, int cy) {
    std::map<int, int> count;
    for (int y = cy; y < cy + 8; y++)
      for (int x = cx; x < cx + 8; x += 2) count[g[y * w + x]]++;
    return count;
  };
  int best = 0;
  size_t most = 0;
  for (int cell = 0; cell < 1000; cell++) {
    size_t n = cellColors((cell % 40) * 8, (cell / 40) * 8).size();
    if (n > most) {
      most = n;
      best = cell;
    }
  }
  const int cx = (best % 40) * 8, cy = (best / 40) * 8;
  for (int stray : strays) {
    std::map<int, int> count = cellColors(cx, cy);
    if (count.size() >= 5 || count.count(stray)) continue;
    bool placed = false;
    for (int y = cy; y < cy + 8 && !placed; y++)
      for (int x = cx; x < cx + 8 && !placed; x += 2) {
        if (count[g[y * w + x]] < 2) continue;
        g[y * w + x] = stray;
        g[y * w + x + 1] = stray;
        placed = true;
      }
  }
  return g;
}

// Four panels (blue title, black text, grey status, brown footer) with
// rows of 40 made-up glyphs, each row of text in its own colour: an
// extended background colour screen.
Grid ecmScene() {
  const int w = 320, h = 200;
  const int panels[4] = {6, 0, 11, 9};
  const int ink[] = {1, 7, 13, 3, 15, 10, 5, 14};
  Grid g(w * h, 0);
  std::vector<unsigned> glyphs(40);
  unsigned seed = 27;
  for (unsigned& glyph : glyphs) {
    seed = seed * 1103515245u + 12345u;
    glyph = (seed >> 8) | 0x101u;
  }
  for (int cy = 0; cy < 25; cy++) {
    const int panel = panels[cy < 4 ? 0 : cy < 18 ? 1 : cy < 22 ? 2 : 3];
    for (int cx = 0; cx < 40; cx++) {
      seed = seed * 1103515245u + 12345u;
      const bool text = cy % 2 == 1 && cx > 1 && cx < 38 && (seed >> 20) % 6 != 0;
      const unsigned glyph = glyphs[(seed >> 12) % glyphs.size()];
      for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
          // A glyph is 6x7 pixels, mirrored from 3 columns, with a gap.
          const int column = x < 3 ? x : 5 - x;
          const bool set = text && x < 6 && y < 7 && (glyph >> (3 * y + column) & 1);
          g[(cy * 8 + y) * w + cx * 8 + x] = set ? ink[(cy / 2 + (cy < 4)) % 8] : panel;
        }
    }
  }
  return g;
}

// A platform level of 128x25 cells on a blue sky: bricks in rows of
// their own colour under grass, clouds and coins. Each cell holds the sky
// and one colour of its own.
Grid levelScene() {
  const int columns = 128, rows = 25, w = columns * 8;
  Grid g(static_cast<size_t>(w) * rows * 8, 6);
  auto cell = [&](int cx, int cy, int color, auto bit) {
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++)
        if (bit(x, y)) g[static_cast<size_t>(cy * 8 + y) * w + cx * 8 + x] = color;
  };
  const int bricks[] = {8, 9, 10, 2};
  for (int cx = 0; cx < columns; cx++) {
    // The ground rises and falls in steps of whole cells.
    const int ground = 17 + static_cast<int>(3 * std::sin(cx / 9.0) + 2 * std::sin(cx / 3.7));
    cell(cx, ground, 5, [](int, int y) { return y < 3 || (y < 5 && y % 2 == 0); });
    for (int cy = ground + 1; cy < rows; cy++)
      cell(cx, cy, bricks[cy % 4], [&](int x, int y) { return y % 4 != 3 && (x + (y / 4 % 2) * 4 + cx) % 8 != 0; });
    if (cx % 11 == 4)
      cell(cx, ground - 2, 7, [](int x, int y) { return (x - 3.5) * (x - 3.5) + (y - 3.5) * (y - 3.5) < 9; });
    if (cx % 23 < 3) {
      const int cy = 3 + cx / 23 % 4;
      cell(cx, cy, 1,
           [&](int x, int y) { return y > 2 && y < 7 && !(cx % 23 == 0 && x < 2) && !(cx % 23 == 2 && x > 5); });
    }
  }
  return g;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1];
  const Grid sunset = koalaScene(220, 60);
  writePng(dir + "/koala.png", toPicture(sunset, 320, 200));
  writePng(dir + "/clash.png", toPicture(withClash(sunset, 320, {13, 3}), 320, 200));
  writePng(dir + "/hires.png", toPicture(hiresScene(), 320, 200));
  writePng(dir + "/mccharset.png", toPicture(mcCharsetScene(), 320, 200));
  writePng(dir + "/sccharset.png", toPicture(scCharsetScene(), 320, 200));
  writePng(dir + "/mcsprites.png", toPicture(spriteSheet(4, 2, true), 96, 42));
  writePng(dir + "/scsprites.png", toPicture(spriteSheet(2, 1, false), 48, 21));
  writePng(dir + "/sccharcolors.png", toPicture(scCharColorsScene(), 320, 200));
  writePng(dir + "/mccharcolors.png", toPicture(mcCharColorsScene(), 320, 200));
  writePng(dir + "/colorsprites.png", toPicture(colorSpriteSheet(), 96, 42));
  writePng(dir + "/ecm.png", toPicture(ecmScene(), 320, 200));
  writePng(dir + "/level.png", toPicture(levelScene(), 1024, 200));
  for (int i = 0; i < 4; i++) {
    writePng(dir + "/ball" + std::to_string(i) + ".png",
             toPicture(koalaScene(120 + 24 * i, 70 - 6 * i), 320, 200));
  }
  std::vector<GifFrame> spin;
  for (int i = 0; i < 4; i++) spin.push_back(gifFrameOf(toPicture(spinFrame(i), 24, 21)));
  writeGif(dir + "/spin.gif", spin);
  return 0;
}
