/*
 * Checks both directions between the comma-separated text of bitpair colours and the byte list
 * that holds them. One table drives the parser, including the values left behind when it fails;
 * the other drives the text output. The two are not exact inverses: "0,-1,-1,3" parses to 0, 255,
 * 255, 3, which prints as "0,255,255,3".
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text_format.h"
#include "bitpair_list.h"
#include "types.h"

// Accepted numbers run from -1, stored as 255, to 15. The 64-bit limits still parse as integers
// and are refused as colours, while one step beyond them the integer conversion itself fails, with
// another message.
TEST(BitpairColors, Parse) {
  struct Case {
    std::string text;
    std::vector<uint8_t> want;  // also what is returned with an error
    std::string error;          // empty: success
  } cases[] = {
      {"0,6,14,3", {0, 6, 14, 3}, ""},
      {"0,-1,-1,3", {0, 255, 255, 3}, ""},
      {"1,2,3,4,5", {1, 2, 3, 4, 5}, ""},
      {"+5", {5}, ""},
      {"-0,015", {0, 15}, ""},
      {"16", {}, "incorrect color 16"},
      {"-2", {}, "incorrect color -2"},
      {"1,16,2", {1}, "incorrect color 16"},
      {"9223372036854775807", {}, "incorrect color 9223372036854775807"},
      {"-9223372036854775808", {}, "incorrect color -9223372036854775808"},
      {"0,,3", {0}, "converting \"0,,3\" to integers failed: parsing \"\": invalid syntax"},
      {"a", {}, "converting \"a\" to integers failed: parsing \"a\": invalid syntax"},
      {"0, 6", {0}, "converting \"0, 6\" to integers failed: parsing \" 6\": invalid syntax"},
      {"0,6,", {0, 6}, "converting \"0,6,\" to integers failed: parsing \"\": invalid syntax"},
      {"", {}, "converting \"\" to integers failed: parsing \"\": invalid syntax"},
      {"-", {}, "converting \"-\" to integers failed: parsing \"-\": invalid syntax"},
      {"+-1", {}, "converting \"+-1\" to integers failed: parsing \"+-1\": invalid syntax"},
      {"0x1", {}, "converting \"0x1\" to integers failed: parsing \"0x1\": invalid syntax"},
      {"3,9223372036854775808", {3},
       "converting \"3,9223372036854775808\" to integers failed: parsing \"9223372036854775808\": value out of range"},
      {"-9223372036854775809", {},
       "converting \"-9223372036854775809\" to integers failed: parsing \"-9223372036854775809\": value out of range"},
  };
  for (const auto& c : cases) {
    // No case expects 99, so a parser that appended to the old contents, or left them alone on an
    // error, would fail here.
    bitpairColors got{{99}};
    Status s = parseBitPairColors(c.text, &got);
    EXPECT_EQ(s.ok(), c.error.empty()) << c.text;
    EXPECT_EQ(s.message(), c.error) << c.text;
    // Compared after failures too: "1,16,2" must leave just the 1 that precedes the bad entry.
    EXPECT_EQ(got.values, c.want) << c.text;
  }
}

TEST(BitpairColors, TextForm) {
  struct Case {
    std::vector<uint8_t> values;
    std::string want;
  } cases[] = {
      {{0, 6, 14, 3}, "0,6,14,3"},
      {{0, 255, 255, 3}, "0,255,255,3"},
      {{7}, "7"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    bitpairColors list{c.values};
    EXPECT_EQ(String(list), c.want);
    // Formatting with %v must give the same text as String, even for an empty list.
    EXPECT_EQ(sformat("%v", list), c.want);
  }
}
