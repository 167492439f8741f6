/*
 * Decides which colours a picture's cells or sprites share and which form each block can then
 * take. Blocks are reduced to 16-bit colour sets, so a fit test is a mask and a bit count instead
 * of a walk over pixels. The search scores its candidates with the same test that later gives a
 * block its form or the reason it has none, so the answers agree as long as callers pass the same
 * shared colours and rules. No state is kept between calls.
 */
#include "color_choice.h"

#include <bit>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// An index of 16 or more gives the empty set, so it adds no colour and never shifts past the 16
// bits.
uint16_t bitOf(uint8_t color) { return color < 16 ? static_cast<uint16_t>(1u << color) : 0; }

// The set must not be empty: countr_zero of 0 is 16 here, which is no colour.
uint8_t lowestColor(uint16_t colors) { return static_cast<uint8_t>(std::countr_zero(colors)); }

std::string number(int n) { return std::to_string(n); }

// The colours of a multicolor block that no shared colour covers.
uint16_t unshared(const BlockColors& block, const SharedColors& shared) {
  return block.colors & static_cast<uint16_t>(~(bitOf(shared.background) | bitOf(shared.shared1) | bitOf(shared.shared2)));
}

uint16_t besideBackground(const BlockColors& block, const SharedColors& shared) {
  return block.colors & static_cast<uint16_t>(~bitOf(shared.background));
}

// Each distinct block once, with how often it occurs: pictures repeat few
// kinds of blocks, and the choice tries some two thousand colour sets.
std::vector<std::pair<BlockColors, size_t>> distinctBlocks(std::span<const BlockColors> blocks) {
  // The key holds all that the fit test reads from a block, so 1000 equal cells become one entry
  // with the count 1000 and are tested once per candidate.
  std::map<std::pair<uint16_t, bool>, size_t> counts;
  for (const BlockColors& b : blocks) counts[{b.colors, b.pairs}]++;
  std::vector<std::pair<BlockColors, size_t>> out;
  out.reserve(counts.size());
  for (const auto& [key, n] : counts) out.push_back({BlockColors{key.first, key.second}, n});
  return out;
}

}  // namespace

BlockColors blockColorsOf(const uint8_t* pixels, int width, int height, int stride) {
  BlockColors block;
  for (int y = 0; y < height; y++) {
    const uint8_t* row = pixels + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; x++) {
      block.colors |= bitOf(row[x]);
      // Each pair is compared at its right pixel, and nothing sets the flag back: a single 6
      // beside a 14 at x = 2 and 3 rules out multicolor for the whole block.
      if (x % 2 == 1 && row[x] != row[x - 1]) block.pairs = false;
    }
  }
  return block;
}

BlockForm blockForm(const BlockColors& block, const SharedColors& shared, const BlockRules& rules) {
  if (rules.multicolor && block.pairs) {
    const uint16_t own = unshared(block, shared);
    // With background 0, shared colours 11 and 12 and a limit of 7, {0 5 11} leaves {5} and fits.
    // {0 11 14} leaves {14}, which is too high, and the singlecolor test below fails too, as 11
    // and 14 both differ from the background.
    if (std::popcount(own) <= 1 && (own == 0 || lowestColor(own) <= rules.maxMultiOwn)) return BlockForm::multicolor;
  }
  const uint16_t others = besideBackground(block, shared);
  if (std::popcount(others) <= 1 && (others == 0 || lowestColor(others) <= rules.maxSingleOwn)) {
    return BlockForm::singlecolor;
  }
  return BlockForm::none;
}

uint8_t ownColor(const BlockColors& block, const SharedColors& shared, BlockForm form) {
  uint16_t own = 0;
  if (form == BlockForm::multicolor) own = unshared(block, shared);
  if (form == BlockForm::singlecolor) own = besideBackground(block, shared);
  // The guard keeps an empty set from lowestColor. The 0 returned then looks the same as an own
  // colour 0, so the form alone does not tell them apart.
  return own ? lowestColor(own) : 0;
}

std::string misfitReason(const BlockColors& block, const SharedColors& shared, const BlockRules& rules) {
  if (blockForm(block, shared, rules) != BlockForm::none) return "";
  const std::string what = rules.noun;
  const std::string background = number(shared.background);
  const uint16_t others = besideBackground(block, shared);
  if (!rules.multicolor) {
    return "a singlecolor " + what + " shows the background " + background + " and one colour of its own";
  }
  auto lowOnly = [&](uint8_t color, uint8_t max) {
    return "colour " + number(color) + " cannot be a " + what + " colour in multicolor mode, 0-" + number(max) +
           " only";
  };
  if (block.pairs) {
    const uint16_t own = unshared(block, shared);
    if (std::popcount(own) >= 2) {
      return "colours " + colorList(own) + " are not shared (background " + background + ", " +
             number(shared.shared1) + ", " + number(shared.shared2) + "): a multicolor " + what +
             " has one colour of its own";
    }
    // Exactly one colour is left here: with none the block would have fitted as multicolor, so the
    // limit is what it breaks.
    return lowOnly(lowestColor(own), rules.maxMultiOwn);
  }
  const std::string single = "its pixels are not all in pairs, so it must be a singlecolor " + what;
  if (std::popcount(others) >= 2) {
    return single + ": the background " + background + " and one colour" +
           (rules.maxSingleOwn < 15 ? " 0-" + number(rules.maxSingleOwn) : "");
  }
  return single + ", and " + lowOnly(lowestColor(others), rules.maxSingleOwn);
}

size_t fittingBlocks(std::span<const BlockColors> blocks, const SharedColors& shared, const BlockRules& rules) {
  size_t n = 0;
  for (const BlockColors& b : blocks) n += blockForm(b, shared, rules) != BlockForm::none;
  return n;
}

SharedColors chooseSharedColors(std::span<const BlockColors> blocks, const SharedColors& wanted,
                                const BlockRules& rules) {
  const auto kinds = distinctBlocks(blocks);
  size_t showing[16] = {};  // blocks in which each colour occurs
  for (const auto& [block, n] : kinds) {
    // Weighted by n, so this counts blocks of the picture and not distinct kinds, and it includes
    // blocks that will fit no form.
    for (int c = 0; c < 16; c++) showing[c] += (block.colors >> c & 1) * n;
  }
  auto choices = [](uint8_t fixed) {
    std::vector<uint8_t> list;
    if (fixed != openColor) {
      list.push_back(fixed);
    } else {
      for (uint8_t c = 0; c < 16; c++) list.push_back(c);
    }
    return list;
  };

  SharedColors best;
  std::tuple<size_t, size_t, size_t> bestScore{0, 0, 0};
  bool found = false;
  auto consider = [&](const SharedColors& candidate) {
    size_t fits = 0, usage = 0;
    const uint16_t extra = rules.multicolor ? bitOf(candidate.shared1) | bitOf(candidate.shared2) : 0;
    for (const auto& [block, n] : kinds) {
      if (blockForm(block, candidate, rules) == BlockForm::none) continue;
      fits += n;
      usage += static_cast<size_t>(std::popcount(static_cast<uint16_t>(block.colors & extra))) * n;
    }
    // Tuples compare from left to right: fitting blocks, then blocks that hold the background,
    // then uses of the other two shared colours in fitting blocks. 900 fits beat 899 whatever the
    // rest says. The mask keeps the index inside the 16 entries.
    const std::tuple<size_t, size_t, size_t> score{fits, showing[candidate.background & 15], usage};
    // Strictly better only: among equals the first, lowest colours, stays.
    if (!found || score > bestScore) {
      best = candidate;
      bestScore = score;
      found = true;
    }
  };

  for (uint8_t background : choices(wanted.background)) {
    if (!rules.multicolor) {
      consider(SharedColors{background, 0, 0});
      continue;
    }
    const bool bothOpen = wanted.shared1 == openColor && wanted.shared2 == openColor;
    for (uint8_t s1 : choices(wanted.shared1)) {
      for (uint8_t s2 : choices(wanted.shared2)) {
        // An open colour never repeats another shared one: it would waste a
        // register. Two open ones are tried in one order only.
        if (wanted.shared1 == openColor && (s1 == background || s1 == s2)) continue;
        if (wanted.shared2 == openColor && (s2 == background || s2 == s1)) continue;
        // With all three open this leaves 16 backgrounds times 105 pairs, 1680 candidates. Without
        // blocks they all score alike, so the first one, {0 1 2}, stays.
        if (bothOpen && s1 > s2) continue;
        consider(SharedColors{background, s1, s2});
      }
    }
  }
  return best;
}

std::string colorList(uint16_t colors) {
  std::string out = "[";
  for (int c = 0; c < 16; c++) {
    if (!(colors >> c & 1)) continue;
    if (out.size() > 1) out += ' ';
    out += number(c);
  }
  return out + "]";
}
