/*
 * Runs pixfold without arguments: it must succeed and start its output with the 22-character
 * banner.
 */
#include <gtest/gtest.h>

#include "fixtures.h"

TEST(Cli, PrintsBanner) {
  RunResult r = runPixfold({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(0, 22), "pixfold 0.8 by quorrin");
}
