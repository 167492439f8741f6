// The data the players find behind themselves: layouts, delays and the
// limits of the C64's memory.
#include "player.h"

#include <gtest/gtest.h>

#include <vector>

#include "displayers.h"

namespace {

// Copied into a vector because std::span has no operator==, while vectors compare by value.
std::vector<uint8_t> bytesOf(std::span<const uint8_t> s) { return {s.begin(), s.end()}; }

TEST(Player, DelaysBecomeWholeRefreshes) {
  // A refresh covers two centiseconds and halves round up: 3 gives 1.5, so 2. Zero and negative
  // delays still give 1, and 65535 gives no more than 65534 does.
  const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {10, 5}, {100, 50}, {-5, 1},
                                       {65534, maxRefreshes}, {65535, maxRefreshes}};
  for (auto [centiseconds, refreshes] : cases) EXPECT_EQ(refreshesForDelay(centiseconds), refreshes) << centiseconds;
}

TEST(Player, ProgramsStartLikeTheDisplayers) {
  for (std::span<const uint8_t> p : {playkoalaDisplayer, playhiresDisplayer, playspritesDisplayer}) {
    // subspan(0, 26) is undefined on a shorter span, so the size is asserted first.
    ASSERT_GT(p.size(), 26u);
    EXPECT_EQ(bytesOf(p.subspan(0, 26)), bytesOf(koalaDisplayer.subspan(0, 26)));
  }
}

TEST(Player, BitmapLayout) {
  Koala k;
  k.Bitmap.fill(0x11);
  k.ScreenColor.fill(0x22);
  k.D800Color.fill(0x03);
  k.BorderColor = 5;
  k.BackgroundColor = 6;
  BitmapPlayer player(k, 7);
  // frame1 is one chunk: count 1, bitmap offset 0 and cell offset 0 in two bytes each, bitmap
  // bytes 1 to 8, screen byte 9, colour byte 10, then the 0 that ends the frame. frame0 is that
  // end alone and changes no cell.
  const std::vector<uint8_t> frame1 = {1, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}, frame0 = {0};
  player.addFrame(frame1, 300);
  player.addFrame(frame0, 0);  // at least one refresh
  std::vector<uint8_t> file;
  ASSERT_TRUE(player.finish(&file).ok());
  std::vector<uint8_t> expected = bytesOf(playkoalaDisplayer);
  expected.insert(expected.end(), 8000, 0x11);
  expected.insert(expected.end(), 1000, 0x22);
  expected.insert(expected.end(), 1000, 0x03);
  // Border 5 takes the high nibble and background 6 the low one; the picture's own delay of 7
  // follows as 16 bits, low byte first.
  expected.insert(expected.end(), {0x56, 7, 0});
  expected.insert(expected.end(), frame1.begin(), frame1.end());
  // A frame's delay comes after its data: 300 is 0x012c.
  expected.insert(expected.end(), {0x2c, 0x01});
  expected.insert(expected.end(), {0, 1, 0, 0xff});
  EXPECT_EQ(file, expected);

  Hires h;
  h.Bitmap.fill(0x44);
  h.ScreenColor.fill(0x15);
  h.BorderColor = 9;
  BitmapPlayer hiresPlayer(h, 50);
  hiresPlayer.addFrame(frame0, 50);
  // file still holds the koala result, so the comparison below needs finish to replace the
  // contents rather than append.
  ASSERT_TRUE(hiresPlayer.finish(&file).ok());
  expected = bytesOf(playhiresDisplayer);
  expected.insert(expected.end(), 8000, 0x44);
  expected.insert(expected.end(), 1000, 0x15);
  expected.insert(expected.end(), {9, 50, 0, 0, 50, 0, 0xff});
  EXPECT_EQ(file, expected);
}

TEST(Player, BitmapMemoryLimit) {
  // Everything behind the program up to the screen at $cc00.
  const int64_t available = bitmapPlayerDataEnd - (0x0801 + static_cast<int64_t>(playkoalaDisplayer.size()) - 2);
  const int64_t fixed = 10001 + 2 + 1;  // picture, its delay, the end mark
  // frameBytes includes the frame's two delay bytes, hence the 2 taken off the data.
  auto playerWith = [&](int64_t frameBytes) {
    BitmapPlayer player(Koala{}, 1);
    std::vector<uint8_t> frame(static_cast<size_t>(frameBytes - 2), 0);
    player.addFrame(frame, 1);
    return player;
  };
  std::vector<uint8_t> file;
  EXPECT_TRUE(playerWith(available - fixed).finish(&file).ok());
  // The two load address bytes take up no C64 memory, so a file that fits exactly ends right at
  // the limit.
  EXPECT_EQ(0x0801 + static_cast<int64_t>(file.size()) - 2, bitmapPlayerDataEnd);
  Status s = playerWith(available - fixed + 1).finish(&file);
  EXPECT_EQ(s.message(), "the animation needs " + std::to_string(available + 1) +
                             " bytes of C64 memory behind the player, but " + std::to_string(available) +
                             " are available");
  // Far more than fits is counted, not kept.
  BitmapPlayer many(Koala{}, 1);
  std::vector<uint8_t> frame(10000, 0);
  for (int i = 0; i < 1000; i++) many.addFrame(frame, 1);
  // 1000 frames of 10000 + 2 bytes, plus the fixed 10004, make 10012004.
  EXPECT_NE(many.finish(&file).message().find("needs 10012004 bytes"), std::string::npos);
}

TEST(Player, SpriteLayout) {
  MultiColorSprites frame;
  frame.Columns = 5;
  frame.Rows = 2;
  for (int k = 0; k < 10; k++) frame.Bitmap.insert(frame.Bitmap.end(), 64, static_cast<uint8_t>(k));
  frame.BackgroundColor = 1;
  frame.SpriteColor = 2;
  frame.D025Color = 3;
  frame.D026Color = 4;
  SpritePlayer player;
  player.addFrame(frame, 25);
  frame.BackgroundColor = 9;
  for (uint8_t& b : frame.Bitmap) b = static_cast<uint8_t>(b + 0x10);
  player.addFrame(frame, 1);
  std::vector<uint8_t> file;
  ASSERT_TRUE(player.finish(&file).ok());
  std::vector<uint8_t> expected = bytesOf(playspritesDisplayer);
  // One bit per shown sprite, then 0xff for multicolor (0 for singlecolor, as at the end of this
  // test), the sprite count and the frame count. Positions are 64 + 24 * column and 50 + 21 * row,
  // so sprite 7 in column 2, row 1 stands at 112, 71.
  expected.insert(expected.end(), {0xff, 0xff, 8, 2});
  // Eight of the ten, in the sheet's grid of five columns.
  expected.insert(expected.end(), {64, 50, 88, 50, 112, 50, 136, 50, 160, 50, 64, 71, 88, 71, 112, 71});
  // Six bytes a frame, all of them ahead of the bitmaps: the delay, background, sprite colour,
  // $d025 and $d026.
  expected.insert(expected.end(), {25, 0, 1, 2, 3, 4, 1, 0, 9, 2, 3, 4});
  // Sprites 8 and 9 of each frame are left out, so the second frame's data starts right after
  // sprite 7 of the first.
  for (int f = 0; f < 2; f++)
    for (int k = 0; k < 8; k++) expected.insert(expected.end(), 64, static_cast<uint8_t>(f * 0x10 + k));
  EXPECT_EQ(file, expected);

  SingleColorSprites one;
  one.Columns = 1;
  one.Rows = 1;
  one.Bitmap.assign(64, 0xaa);
  one.SpriteColor = 7;
  SpritePlayer small;
  small.addFrame(one, 5);
  ASSERT_TRUE(small.finish(&file).ok());
  const size_t at = playspritesDisplayer.size();
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + at, file.begin() + at + 6), std::vector<uint8_t>({1, 0, 1, 1, 64, 50}));
}

TEST(Player, SpriteLimits) {
  SingleColorSprites one;
  one.Columns = 1;
  one.Rows = 1;
  one.Bitmap.assign(64, 0);
  std::vector<uint8_t> file;
  SpritePlayer full;
  for (int i = 0; i < maxPlayerSprites; i++) full.addFrame(one, 1);
  EXPECT_TRUE(full.finish(&file).ok());
  // finish leaves the player usable: one more sprite joins those already added, and 225 * 64 is
  // 14400 against room for 224.
  full.addFrame(one, 1);
  EXPECT_EQ(full.finish(&file).message(),
            "the animation needs 14400 bytes of sprites in C64 memory, but 14336 are available");

  SingleColorSprites wide = one;
  wide.Columns = 2;
  wide.Bitmap.assign(128, 0);
  SpritePlayer mixed;
  mixed.addFrame(one, 1);
  mixed.addFrame(wide, 1);
  // A grid that differs from frame 0's is reported by finish, as columns x rows with frames
  // counted from 0.
  EXPECT_EQ(mixed.finish(&file).message(),
            "the player shows frames of one sprite grid, but frame 1 has 2x1 sprites, frame 0 1x1");
}

}  // namespace
