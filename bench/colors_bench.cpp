// The forms with a colour per cell or per sprite: the choice of the shared
// colours, which tries every background and pair of other colours, on the
// worst picture for it (1000 cells of 1000 different colour sets), and the
// encoding of a whole charset.
// Usage: pixfold_colors_bench [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "char_colors.h"
#include "color_choice.h"

namespace {

// Cells of random colour sets, half of them in pixel pairs.
std::vector<BlockColors> randomCells(unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<BlockColors> cells(1000);
  for (BlockColors& c : cells) c = BlockColors{static_cast<uint16_t>(rng()), rng() % 2 == 0};
  return cells;
}

// A 320x200 picture of mixed multicolor and singlecolor cells, as a game
// screen has them: shared 0, 9, 11, own colours 1-7.
std::vector<uint8_t> mixedPicture() {
  std::mt19937 rng(7);
  std::vector<uint8_t> p(pictureWidth * pictureHeight);
  for (int cell = 0; cell < 1000; cell++) {
    const bool multicolor = cell % 3 != 0;
    const uint8_t own = static_cast<uint8_t>(1 + rng() % 7);
    const uint8_t colors[4] = {0, 9, 11, own};
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x += 2) {
        const unsigned r = rng();
        uint8_t* at = &p[static_cast<size_t>(cell / 40 * 8 + y) * pictureWidth + static_cast<size_t>(cell % 40 * 8 + x)];
        at[0] = multicolor ? colors[r & 3] : (r & 1 ? own : 0);
        at[1] = multicolor ? at[0] : (r & 2 ? own : 0);
      }
  }
  return p;
}

void BM_ChooseSharedColorsWorstCase(benchmark::State& state) {
  const std::vector<BlockColors> cells = randomCells(1);
  for (auto _ : state) {
    SharedColors s = chooseSharedColors(cells, SharedColors{openColor, openColor, openColor}, multiColorCellRules);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_ChooseSharedColorsWorstCase)->Unit(benchmark::kMillisecond);

void BM_MixedCharsetChoiceAndEncoding(benchmark::State& state) {
  const std::vector<uint8_t> picture = mixedPicture();
  for (auto _ : state) {
    const std::vector<BlockColors> cells = cellBlocks(picture);
    const SharedColors shared =
        chooseSharedColors(cells, SharedColors{openColor, openColor, openColor}, multiColorCellRules);
    std::vector<uint64_t> patterns(cells.size());
    for (size_t i = 0; i < cells.size(); i++) {
      patterns[i] = encodeCell(picture, static_cast<int>(i), cells[i], shared, multiColorCellRules).pattern;
    }
    PackedCharacters packed = packCharacters(patterns, true);
    benchmark::DoNotOptimize(packed);
  }
}
BENCHMARK(BM_MixedCharsetChoiceAndEncoding)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
