// The spool gives back every block as it was given, in memory and once the
// blocks have moved to its scratch file.
#include "spool.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Spool, BlocksComeBackAcrossTheMoveToItsFile) {
  Spool spool;
  std::vector<std::vector<uint8_t>> given;
  // Blocks of varied sizes, empty ones included, to well past the memory part.
  uint64_t total = 0;
  for (int i = 0; total < 2 * Spool::memoryLimit; i++) {
    std::vector<uint8_t> block(static_cast<size_t>(i % 7 == 0 ? 0 : 1000 + i * 37 % 90000));
    for (size_t k = 0; k < block.size(); k++) block[k] = static_cast<uint8_t>(i * 31 + k);
    total += block.size();
    ASSERT_TRUE(spool.append(block).ok());
    given.push_back(std::move(block));
    // Reading in between does not disturb the writing.
    if (i % 50 == 0) {
      std::vector<uint8_t> back;
      ASSERT_TRUE(spool.read(static_cast<size_t>(i / 2), &back).ok());
      EXPECT_EQ(back, given[static_cast<size_t>(i / 2)]);
    }
  }
  ASSERT_EQ(spool.size(), given.size());
  std::vector<uint8_t> back;
  for (size_t k = given.size(); k-- > 0;) {
    ASSERT_TRUE(spool.read(k, &back).ok());
    EXPECT_EQ(back, given[k]) << "block " << k;
  }
}

}  // namespace
