/// Animated GIFs with frame delays and disposal methods, encoded by
/// giflib's own writer, for tests of what a viewer (or the C64 player)
/// shows over time.
#pragma once

#include <string>
#include <vector>

#include "fixtures.h"

/// One frame: its picture placed at (left, top) of the logical screen.
struct TimedGifFrame {
  Picture picture;
  int left = 0, top = 0;
  int delay = 0;     // 1/100 s
  int disposal = 0;  // 0 unspecified, 1 keep, 2 background, 3 previous
};

/// A GIF89a of the frames on a logical screen of width x height, every
/// frame with a control block and a local colour table of its colours (at
/// most 256). Throws std::runtime_error on failure.
std::string timedGifBytes(int width, int height, const std::vector<TimedGifFrame>& frames);
