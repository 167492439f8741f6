/*
 * Builds C64 program files that play an animation, by appending picture data to a ready-assembled
 * player. One collector takes koala or hires pictures: its constructor stores the first picture
 * whole, and later frames arrive as already encoded bytes. The other takes sprite sheets, whose
 * first frame fixes the grid for the rest. Both keep counting frames after the C64's memory is
 * full but stop storing them, so finish() can report the total needed. Call finish() last; on an
 * error it leaves the output vector untouched.
 */
#include "player.h"

#include <algorithm>

#include "text_format.h"

namespace {

// Where the data of a program starts on the C64: behind its own bytes,
// which load at $0801 (the file's first two bytes are that address).
int64_t dataAddress(std::span<const uint8_t> program) { return 0x0801 + static_cast<int64_t>(program.size()) - 2; }

// Low byte first, as the 6502 expects: 300 becomes 2c 01. Values must fit in 16 bits, which
// clampRefreshes ensures.
void putWord(std::vector<uint8_t>& out, int value) {
  out.push_back(static_cast<uint8_t>(value & 0xff));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

int clampRefreshes(int refreshes) { return std::clamp(refreshes, 1, maxRefreshes); }

}  // namespace

// A refresh lasts 2/100 s, so adding 1 before halving rounds odd delays up: 5 gives 3. Delays of 0
// or less end up as 1 refresh.
int refreshesForDelay(int centiseconds) { return clampRefreshes((std::max(centiseconds, 0) + 1) / 2); }

BitmapPlayer::BitmapPlayer(const Koala& first, int refreshes) : program_(playkoalaDisplayer) {
  data_.insert(data_.end(), first.Bitmap.begin(), first.Bitmap.end());
  data_.insert(data_.end(), first.ScreenColor.begin(), first.ScreenColor.end());
  data_.insert(data_.end(), first.D800Color.begin(), first.D800Color.end());
  data_.push_back(static_cast<uint8_t>(first.BorderColor << 4 | first.BackgroundColor));
  putWord(data_, clampRefreshes(refreshes));
  needed_ = static_cast<int64_t>(data_.size());
}

BitmapPlayer::BitmapPlayer(const Hires& first, int refreshes) : program_(playhiresDisplayer) {
  data_.insert(data_.end(), first.Bitmap.begin(), first.Bitmap.end());
  data_.insert(data_.end(), first.ScreenColor.begin(), first.ScreenColor.end());
  data_.push_back(first.BorderColor);
  putWord(data_, clampRefreshes(refreshes));
  needed_ = static_cast<int64_t>(data_.size());
}

void BitmapPlayer::addFrame(std::span<const uint8_t> frame, int refreshes) {
  // Counted before the check and never reduced, so once one frame is dropped all later ones are
  // too, and data_ never has a gap in the middle.
  needed_ += static_cast<int64_t>(frame.size()) + 2;
  // Past what fits, only the count goes on: the animation fails at the end
  // with the bytes it would need, and memory stays bounded.
  if (dataAddress(program_) + needed_ + 1 > bitmapPlayerDataEnd) return;
  data_.insert(data_.end(), frame.begin(), frame.end());
  putWord(data_, clampRefreshes(refreshes));
}

Status BitmapPlayer::finish(std::vector<uint8_t>* file) const {
  // Same sum as in addFrame, so passing here means that no frame was dropped.
  const int64_t needed = needed_ + 1;  // the end mark
  const int64_t available = bitmapPlayerDataEnd - dataAddress(program_);
  if (needed > available) {
    return errorf("the animation needs %d bytes of C64 memory behind the player, but %d are available", needed,
                  available);
  }
  file->assign(program_.begin(), program_.end());
  file->insert(file->end(), data_.begin(), data_.end());
  file->push_back(0xff);
  return Status::OK();
}

void SpritePlayer::addFrame(const SingleColorSprites& frame, int refreshes) {
  add(frame.Bitmap, frame.Columns, frame.Rows, false, {frame.BackgroundColor, frame.SpriteColor, 0, 0}, refreshes);
}

void SpritePlayer::addFrame(const MultiColorSprites& frame, int refreshes) {
  add(frame.Bitmap, frame.Columns, frame.Rows, true,
      {frame.BackgroundColor, frame.SpriteColor, frame.D025Color, frame.D026Color}, refreshes);
}

void SpritePlayer::add(const std::vector<uint8_t>& sprites, int columns, int rows, bool multicolor,
                       const std::array<uint8_t, 4>& colors, int refreshes) {
  if (frames_ == 0) {
    columns_ = columns;
    rows_ = rows;
    multicolor_ = multicolor;
    shown_ = std::min(8, columns * rows);
  } else if (mismatch_.empty() && (columns != columns_ || rows != rows_ || multicolor != multicolor_)) {
    // Only the first mismatch is kept; adding goes on and finish() reports it. frames_ is not yet
    // incremented, so it is this frame's number, counted from 0.
    mismatch_ = sformat("frame %d has %dx%d sprites, frame 0 %dx%d", frames_, columns, rows, columns_, rows_);
  }
  frames_++;
  const size_t bytes = static_cast<size_t>(shown_) * 64;
  // shown_ is fixed by the first frame, so every frame takes equal room and table_ and sprites_
  // stop growing together. With 8 sprites shown, 28 frames fill the 224 blocks.
  if (sprites_.size() + bytes > static_cast<size_t>(maxPlayerSprites) * 64) return;  // counted, not kept
  putWord(table_, clampRefreshes(refreshes));
  table_.insert(table_.end(), colors.begin(), colors.end());
  sprites_.insert(sprites_.end(), sprites.begin(), sprites.begin() + static_cast<std::ptrdiff_t>(
                                                                          std::min(bytes, sprites.size())));
  // Pads a sheet shorter than the shown sprites with zeros, so the next frame starts on its block
  // boundary.
  sprites_.resize(static_cast<size_t>(frames_) * bytes);
}

Status SpritePlayer::finish(std::vector<uint8_t>* file) const {
  if (!mismatch_.empty()) return errorf("the player shows frames of one sprite grid, but %s", mismatch_);
  const int64_t needed = int64_t{frames_} * shown_ * 64;
  const int64_t available = int64_t{maxPlayerSprites} * 64;
  if (frames_ == 0 || shown_ == 0) return Status::Error("the player needs at least one sprite");
  if (needed > available) {
    return errorf("the animation needs %d bytes of sprites in C64 memory, but %d are available", needed, available);
  }
  file->assign(playspritesDisplayer.begin(), playspritesDisplayer.end());
  // The lowest shown_ bits are set: 3 sprites give 07, 8 give ff.
  file->push_back(static_cast<uint8_t>((1 << shown_) - 1));
  file->push_back(multicolor_ ? 0xff : 0x00);
  file->push_back(static_cast<uint8_t>(shown_));
  // Fits one byte: with at least one sprite shown, the check above allows at most 224 frames.
  file->push_back(static_cast<uint8_t>(frames_));
  // The sheet's grid, as the displayers place it: 24 x 21 pixels a sprite
  // from X 64, Y 50.
  for (int k = 0; k < 8; k++) {
    const bool shown = k < shown_;
    // With 4 columns, sprite 5 is in column 1, row 1: X 88, Y 71. Unused sprites get zeros to keep
    // the block at 16 bytes.
    file->push_back(static_cast<uint8_t>(shown ? 64 + 24 * (k % columns_) : 0));
    file->push_back(static_cast<uint8_t>(shown ? 50 + 21 * (k / columns_) : 0));
  }
  file->insert(file->end(), table_.begin(), table_.end());
  file->insert(file->end(), sprites_.begin(), sprites_.end());
  return Status::OK();
}
