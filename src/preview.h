/// Pictures for people (-preview): what a file shows, where a picture was
/// refused, and which pixels a file loses.
///
///   NAME.preview.png  the file read back (render.h) in the palette the
///                     picture was drawn in: bitmaps and charsets as a VICE
///                     screenshot with default borders (384x272, the screen
///                     at 32,35), sprite sheets whole over the background
///   NAME.preview.gif  an animation: every picture in order, looping
///   NAME.clashes.png  a picture refused for its cells (in an animation, the
///                     frame refused): the source enlarged, the cells at
///                     fault framed, the others dimmed
///   NAME.lost.png     a file that loses pixels (check.h): the same, the
///                     lost pixels ringed in the cells that have them; for
///                     an animation, its first picture that loses any
/// NAME is the output's name without its extension. Marks are drawn in the
/// first of magenta, green, red and cyan that the picture does not use;
/// every source pixel becomes a 4x4 block, so a ring keeps its inner 2x2
/// in the pixel's own colour.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "console.h"
#include "files.h"
#include "picture_settings.h"
#include "render.h"
#include "source_image.h"
#include "status.h"

/// "dir/pic.prg", "preview", ".png" -> "dir/pic.preview.png".
std::string previewName(const std::string& output, std::string_view kind, std::string_view extension = ".png");

/// The picture a file shows, as its preview PNG.
Status writePreview(FileSystem& fs, const std::string& name, const Rendering& shown, const Palette& palette);

/// The lost pixels of a checked conversion.
Status writeLostMap(FileSystem& fs, const std::string& name, const sourceImage& img, const PixelLoss& loss);

/// The pixels of a picture's area and its colours, all a lost map shows of
/// it: an animation keeps them for one picture after the picture is gone.
struct SourcePixels {
  int width = 0, height = 0;
  std::vector<RGB> pixels;        // row by row
  std::vector<RGB> sourceColors;  // the picture's, in ascending RGB
  RGB pixel(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
  static SourcePixels of(const sourceImage& img);
};

/// The same map from the kept pixels; `loss` covers them.
Status writeLostMap(FileSystem& fs, const std::string& name, const SourcePixels& picture, const PixelLoss& loss);

/// The cells of img that keep it from `mode` (too many colours for the
/// mode, or a koala cell of four colours without the background; a level's
/// by the form `level` gives it, numbered over the level's width). Empty
/// when no cell is at fault.
std::vector<int> cellsAtFault(const sourceImage& img, graphicsType mode, const LevelSettings& level = {});

/// Writes the clash map of the cells, numbered `across` to a row; none is
/// written for no cell.
Status writeClashMap(FileSystem& fs, const std::string& name, const sourceImage& img, const std::vector<int>& cells,
                     int across = 40);

/// The largest level a clash map is drawn for, in pixels: the map is 16
/// times as large.
inline constexpr int64_t maxLevelClashPixels = 1 << 20;

/// A picture refused for its cells in `mode` (`failure`): the clash map
/// NAME.clashes.png, NAME from `output`, the name the picture's file would
/// have had, claimed against the inputs first. Returns the refusal, with
/// the reason of a map that could not be written; nothing is written when
/// no cell is at fault.
Status refusedWithClashMap(FileSystem& fs, const sourceImage& img, graphicsType mode, const std::string& output,
                           const std::vector<std::string>& inputs, const Console& console, const Status& failure,
                           const LevelSettings& level = {});

/// An animated GIF encoded one picture at a time into a spool (so memory
/// stays small however many pictures it has), then written at once.
class AnimationPreview {
 public:
  AnimationPreview();
  ~AnimationPreview();
  AnimationPreview(const AnimationPreview&) = delete;
  AnimationPreview& operator=(const AnimationPreview&) = delete;

  /// Adds a picture shown for `delay` hundredths of a second; all pictures
  /// share the size of the first.
  Status add(const C64Picture& picture, const Palette& palette, int delay);
  Status write(FileSystem& fs, const std::string& name);

 private:
  struct State;
  std::unique_ptr<State> state_;
};
