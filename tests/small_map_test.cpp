// SmallMap keeps its first entries inline and moves them all to the heap
// past that: every operation must behave the same on both sides of the
// move, as an ordered map does.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "types.h"

namespace {

template <typename K, typename V>
std::vector<std::pair<K, V>> entriesOf(const SmallMap<K, V>& m) {
  return {m.begin(), m.end()};
}

TEST(SmallMap, BehavesAsAnOrderedMapAcrossTheInlineLimit) {
  std::mt19937 rng(17);
  for (int round = 0; round < 300; round++) {
    SmallMap<uint8_t, int> m;
    std::map<uint8_t, int> want;
    // Few keys, so that maps grow past the inline entries and shrink again.
    const int keys = 2 + round % 9;
    for (int op = 0; op < 40; op++) {
      const uint8_t key = static_cast<uint8_t>(rng() % keys);
      const int value = static_cast<int>(rng() % 100);
      switch (rng() % 6) {
        case 0:
        case 1:
          m.set(key, value);
          want[key] = value;
          break;
        case 2:
          EXPECT_EQ(m.insert(key, value), want.emplace(key, value).second);
          break;
        case 3:
          EXPECT_EQ(m.erase(key), want.erase(key) == 1);
          break;
        case 4:
          m.updateValues([](uint8_t k, int v) { return v + k; });
          for (auto& [k, v] : want) v += k;
          break;
        default:
          if (rng() % 8 == 0) {
            m.clear();
            want.clear();
          }
      }
      ASSERT_EQ(entriesOf(m), (std::vector<std::pair<uint8_t, int>>(want.begin(), want.end())));
      ASSERT_EQ(m.size(), want.size());
      for (uint8_t k = 0; k < keys; k++) {
        const int* found = m.find(k);
        auto it = want.find(k);
        ASSERT_EQ(found != nullptr, it != want.end());
        if (found) {
          ASSERT_EQ(*found, it->second);
        }
      }
      const SmallMap<uint8_t, int> copy = m;
      ASSERT_TRUE(copy == m);
    }
  }
}

TEST(SmallMap, AppendedInOrderEqualsSetAndMapsOfOtherSizesDiffer) {
  for (int n = 0; n <= 9; n++) {
    SmallMap<RGB, uint8_t> appended, set;
    for (int i = 0; i < n; i++) {
      const RGB c{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7};
      appended.append(c, static_cast<uint8_t>(i));
      set.set(RGB{static_cast<uint8_t>(n - 1 - i), static_cast<uint8_t>(255 - (n - 1 - i)), 7},
              static_cast<uint8_t>(n - 1 - i));
    }
    EXPECT_TRUE(appended == set) << n;
    SmallMap<RGB, uint8_t> shorter = set;
    if (n > 0) {
      shorter.erase(RGB{0, 255, 7});
      EXPECT_FALSE(shorter == set) << n;
    }
  }
}

}  // namespace
