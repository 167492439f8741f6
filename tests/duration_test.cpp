#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "text_format.h"

// The elapsed line prints a Duration through %v; these are the unit
// boundaries and the longest forms the compact duration can take.
TEST(Duration, ValueFormAtUnitBoundaries) {
  struct Case {
    int64_t ns;
    std::string want;
  } cases[] = {
      {1000, "1µs"},
      {999999, "999.999µs"},
      {1000000, "1ms"},
      {999999999, "999.999999ms"},
      {1000000001, "1.000000001s"},
      {59999999999, "59.999999999s"},
      {3723000000000, "1h2m3s"},
      {3600000000000, "1h0m0s"},
      {360000000000000, "100h0m0s"},
      {INT64_MAX, "2562047h47m16.854775807s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sformat("elapsed: %v", Duration(c.ns)), "elapsed: " + c.want) << c.ns;
  }
}
