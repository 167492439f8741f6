/// GifFrameReader: the frames of an animated GIF, one at a time, as a GIF
/// viewer shows them.
///
/// The reader walks giflib's records (DGifGetRecordType, DGifGetImageDesc,
/// DGifGetLine) and never holds more than one picture of the animation:
/// the canvas, the rectangle a "restore to previous" frame must put back,
/// and for the first frame its own pixels until it is known whether a
/// second frame follows.
///
/// A GIF of several frames is composited: a canvas of the logical screen
/// size (enlarged to the first frame's rectangle where a writer declared a
/// smaller screen) starts black, as transparent pixels read elsewhere; each
/// frame's rectangle is drawn over what the previous frame's disposal left
///   0, 1 and 4-7  keep the frame
///   2             restore its rectangle to the background (black)
///   3             restore its rectangle to what was there before it
/// and transparent pixels keep what lies below. Parts of a frame outside
/// the canvas are cut off. Every picture handed out is the whole canvas.
///
/// A GIF of one frame is handed out as stored, with the frame's own
/// rectangle, its transparent pixels black: the same Raster decodeImage
/// gives for it.
///
/// Size guard: `wanted` sees the size of the picture that would be handed
/// out (the canvas, or the single frame). A refused size, or one beyond
/// maxRasterSide, yields Rasters with their rectangle and no pixels.
///
/// Errors name the frame by its number from 1 ("frame 3: ..."), as the
/// general decoder numbers them, except
/// those of the file's header, which precede every frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "decode.h"
#include "raster.h"
#include "status.h"

/// A GIF with more frames than this is refused.
inline constexpr int maxAnimationFrames = 65536;

/// Fills up to `size` bytes at `out` from the GIF's data and returns how
/// many it gave; fewer than asked only at the end of the data.
using GifByteSource = std::function<size_t(uint8_t* out, size_t size)>;

/// One frame as shown.
struct GifShownFrame {
  int number = 0;     // from 1, in stored order
  Raster picture;     // the canvas after drawing the frame (or the single frame)
  int delay = 0;      // from the frame's control block, in 1/100 s; 0 when none
};

class GifFrameReader {
 public:
  /// Reads the GIF held in `data`, which must outlive the reader.
  explicit GifFrameReader(std::string_view data, SizeFilter wanted = {});
  /// Reads the GIF from `source`.
  explicit GifFrameReader(GifByteSource source, SizeFilter wanted = {});
  ~GifFrameReader();
  GifFrameReader(const GifFrameReader&) = delete;
  GifFrameReader& operator=(const GifFrameReader&) = delete;

  /// The next frame into *frame; *done is set instead once the trailer is
  /// reached (a GIF of no frame is done at once). After a failure the reader
  /// must not be asked again.
  Status next(GifShownFrame* frame, bool* done);

  /// Whether the GIF holds a single frame; known once the first frame was read.
  bool singleFrame() const;
  /// Whether the frame read last was the last one (the trailer follows).
  bool lastFrameRead() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};
