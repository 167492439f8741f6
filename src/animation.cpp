#include "animation.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "cells.h"
#include "check.h"
#include "convert.h"
#include "displayers.h"
#include "files.h"
#include "gif_frames.h"
#include "message_texts.h"
#include "output_file.h"
#include "palettes.h"
#include "player.h"
#include "preview.h"
#include "sources.h"
#include "spool.h"
#include "text_format.h"

namespace {

void appendCell(chunk& c, const MultiColorChar& cell) {
  c.Chars.insert(c.Chars.end(), cell.Bitmap.begin(), cell.Bitmap.end());
  c.Chars.push_back(cell.ScreenColor);
  c.Chars.push_back(cell.D800Color);
  c.CharCount++;
}

chunk startChunk(const MultiColorChar& cell) {
  chunk c;
  c.CharIndex = cell.CharIndex;
  const int64_t bitmapOffset = 8 * cell.CharIndex;
  c.BitmapLo = static_cast<uint8_t>(bitmapOffset & 0xff);
  c.BitmapHi = static_cast<uint8_t>(bitmapOffset >> 8);
  c.CharLo = static_cast<uint8_t>(cell.CharIndex & 0xff);
  c.CharHi = static_cast<uint8_t>(cell.CharIndex >> 8);
  appendCell(c, cell);
  return c;
}

void appendChunk(std::vector<uint8_t>& out, const chunk& c) {
  out.insert(out.end(), {c.CharCount, c.BitmapLo, c.BitmapHi, c.CharLo, c.CharHi});
  out.insert(out.end(), c.Chars.begin(), c.Chars.end());
}

// What one converted picture of an animation showed by itself: the pixels
// its own file loses, with the colours they were drawn in. Elsewhere the
// drawing equals the record's own picture, so the drawing can be told
// again once the raster is given back.
struct FrameCheck {
  PictureCheck own;
  std::vector<std::pair<uint32_t, uint8_t>> drawnWhereLost;  // pixel index, colour
};

// `keep`, when given, takes the loss with its lost pixels, for a lost map.
Status checkFrame(const sourceImage& image, const PrgWriter& record, FrameCheck* out, PixelLoss* keep = nullptr) {
  Status s = checkConversion(image, record, &out->own);
  if (!s.ok()) return s;
  if (out->own.loss.pixels == 0) return Status::OK();
  if (keep) *keep = out->own.loss;
  const C64Picture drawn = drawnColors(image);
  const std::vector<uint8_t>& lost = out->own.loss.lost;
  for (size_t i = 0; i < lost.size(); i++)
    if (lost[i]) out->drawnWhereLost.emplace_back(static_cast<uint32_t>(i), drawn.colors[i]);
  std::vector<uint8_t>().swap(out->own.loss.lost);
  return Status::OK();
}

// The first picture that loses pixels, as its lost map shows it (-preview).
struct LostPicture {
  int64_t picture = -1;
  SourcePixels source;
  PixelLoss loss;  // over the source's pixels
};

// A loss counted over a picture of another size (the screen of a larger
// drawing), put over the source's pixels; those off that picture count as kept.
PixelLoss over(PixelLoss loss, int width, int height) {
  if (loss.width == width && loss.height == height) return loss;
  std::vector<uint8_t> lost(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  for (int y = 0; y < std::min(height, loss.height); y++)
    for (int x = 0; x < std::min(width, loss.width); x++)
      lost[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          loss.lost[static_cast<size_t>(y) * static_cast<size_t>(loss.width) + static_cast<size_t>(x)];
  loss.lost = std::move(lost);
  loss.width = width;
  loss.height = height;
  return loss;
}

const Palette& paletteOr(const Palette* palette) { return palette ? *palette : c64Palettes.front().colors; }

// Separate files carry no delays; a tenth of a second each, as the player shows them.
int previewDelay(int delay) { return delay < 0 ? 10 : delay; }

bool animatable(graphicsType mode) { return !modeInfo(mode).player.empty(); }

}  // namespace

MultiColorChar::MultiColorChar(const Koala& k, int64_t cell)
    : CharIndex(cell),
      BackgroundColor(k.BackgroundColor),
      ScreenColor(k.ScreenColor[static_cast<size_t>(cell)]),
      D800Color(k.D800Color[static_cast<size_t>(cell)]) {
  auto from = k.Bitmap.begin() + 8 * cell;
  std::copy(from, from + 8, Bitmap.begin());
}

std::string chunk::String() const {
  return sformat("chunk charindex: %d charcount %d bitmap: $%x char: $%x", CharIndex, CharCount,
                 BitmapHi * 256 + BitmapLo, CharHi * 256 + CharLo);
}

Status processKoalaAnimation(const std::vector<Koala>& frames, std::vector<std::vector<uint8_t>>* out,
                             const Console& console) {
  const size_t n = frames.size();
  if (n < 2) return errorf("insufficient number of images %d < 2", n);
  console.verbosef("total number of frames: %d", n);

  // Frame 0 is compared with the last image, so the frames loop.
  std::vector<std::vector<MultiColorChar>> changes(n);
  for (int64_t cell = 0; cell < cellCount; cell++) {
    for (size_t j = 0; j < n; j++) {
      const size_t previous = j == 0 ? n - 1 : j - 1;
      MultiColorChar now(frames[j], cell);
      if (!(MultiColorChar(frames[previous], cell) == now)) changes[j].push_back(now);
    }
  }
  *out = exportKoalaAnims(changes, console);
  return Status::OK();
}

std::vector<std::vector<uint8_t>> exportKoalaAnims(const std::vector<std::vector<MultiColorChar>>& changes,
                                                   const Console& console) {
  std::vector<std::vector<uint8_t>> result;
  result.reserve(changes.size());
  for (const std::vector<MultiColorChar>& frame : changes) {
    console.verbosef("frame length in changed chars: %d", frame.size());
    std::vector<uint8_t> out;
    chunk open;
    int64_t previous = -10;  // no cell before the first: it opens a chunk
    for (const MultiColorChar& cell : frame) {
      if (cell.CharIndex == previous + 1 && open.CharCount < maxChunkCells) {
        appendCell(open, cell);
      } else {
        if (open.CharCount > 0) {
          console.verbosef("%s", open.String());
          appendChunk(out, open);
        }
        open = startChunk(cell);
      }
      previous = cell.CharIndex;
    }
    if (open.CharCount > 0) {
      console.verbosef("curChunk: %s", open.String());
      appendChunk(out, open);
    }
    out.push_back(0x00);  // end of frame
    result.push_back(std::move(out));
  }
  return result;
}

std::string frameFilename(int64_t frame, const std::string& sourceFilename, const OutputNaming& naming) {
  std::string name = destinationFilename(sourceFilename, naming);
  const size_t separator = name.find_last_of("/\\");
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && (separator == std::string::npos || dot > separator)) name.erase(dot);
  return sformat("%s.frame%d.prg", name, frame);
}

Status writePrgFile(FileSystem& fs, const std::string& name, const std::vector<uint8_t>& bytes,
                    const Console& console) {
  console.verbosef("going to write file %q", name);
  const std::vector<uint8_t> header = defaultHeader();
  return writeOutputFile(fs, name, text::writeDataFailed, [&](ByteSink& sink) {
    int64_t total = 0;
    return writeData(sink, {header, bytes}, &total);
  });
}

namespace {

std::vector<uint8_t> hiresFrameBytes(const Hires& before, const Hires& now) {
  std::vector<uint8_t> out;
  int cell = 0;
  auto same = [&](int c) {
    const size_t at = 8 * static_cast<size_t>(c);
    return std::equal(now.Bitmap.begin() + static_cast<std::ptrdiff_t>(at),
                      now.Bitmap.begin() + static_cast<std::ptrdiff_t>(at + 8),
                      before.Bitmap.begin() + static_cast<std::ptrdiff_t>(at)) &&
           now.ScreenColor[static_cast<size_t>(c)] == before.ScreenColor[static_cast<size_t>(c)];
  };
  while (cell < cellCount) {
    if (same(cell)) {
      cell++;
      continue;
    }
    int count = 0;
    while (cell + count < cellCount && count < maxChunkCells && !same(cell + count)) count++;
    const int bitmapOffset = 8 * cell;
    out.insert(out.end(), {static_cast<uint8_t>(count), static_cast<uint8_t>(bitmapOffset & 0xff),
                           static_cast<uint8_t>(bitmapOffset >> 8), static_cast<uint8_t>(cell & 0xff),
                           static_cast<uint8_t>(cell >> 8)});
    for (int c = cell; c < cell + count; c++) {
      const size_t at = 8 * static_cast<size_t>(c);
      out.insert(out.end(), now.Bitmap.begin() + static_cast<std::ptrdiff_t>(at),
                 now.Bitmap.begin() + static_cast<std::ptrdiff_t>(at + 8));
      out.push_back(now.ScreenColor[static_cast<size_t>(c)]);
    }
    cell += count;
  }
  out.push_back(0x00);
  return out;
}

std::vector<uint8_t> koalaFrameBytes(const Koala& before, const Koala& now, const Console& console) {
  std::vector<MultiColorChar> changes;
  for (int64_t cell = 0; cell < cellCount; cell++) {
    MultiColorChar cellNow(now, cell);
    if (!(MultiColorChar(before, cell) == cellNow)) changes.push_back(cellNow);
  }
  return exportKoalaAnims({changes}, console).front();
}

// Which colours may be the background of every frame seen so far, and for
// each colour the first frame and cell that rule it out: a cell of four
// colours can only take a background it contains.
struct BackgroundEvidence {
  uint16_t allowed = 0xffff;  // bit i: colour i
  std::array<std::pair<int64_t, int>, 16> excludedBy{};  // frame, cell; frame -1: never

  BackgroundEvidence() { excludedBy.fill({-1, 0}); }

  void add(const sourceImage& img, int64_t frame) {
    for (int cell = 0; cell < static_cast<int>(img.charColors.size()); cell++) {
      const ColorMap& colors = img.charColors[static_cast<size_t>(cell)];
      if (colors.size() != 4) continue;
      uint16_t present = 0;
      for (const auto& [rgb, index] : colors) present = static_cast<uint16_t>(present | 1u << (index & 15));
      for (int c = 0; c < 16; c++) {
        if ((present >> c & 1) || excludedBy[static_cast<size_t>(c)].first >= 0) continue;
        excludedBy[static_cast<size_t>(c)] = {frame, cell};
      }
      allowed &= present;
    }
  }
  bool fits(int color) const { return allowed >> color & 1; }
};

// Makes `index` the picture's background, also where the analysis chose
// another: bitpair 00 of every cell, and the first preference, whose old
// colour takes the place the new one had in the list.
void useBackground(sourceImage& img, uint8_t index) {
  if (img.backgroundColor.ColorIndex != index) {
    RGB rgb{};
    bool found = false;
    for (const auto& [key, value] : img.palette) {
      if (value == index) {
        rgb = key;
        found = true;
        break;
      }
    }
    if (!found && img.chosenPalette) rgb = (*img.chosenPalette)[index].rgb;
    img.backgroundColor = colorInfo{index, rgb};
  }
  std::vector<uint8_t>& list = img.preferredBitpairColors.values;
  if (list.empty() || list[0] == index) return;
  for (size_t p = 1; p < list.size(); p++) {
    if (list[p] == index) list[p] = list[0];
  }
  list[0] = index;
}

// One animation run over the frames of a source. Nothing is put in place
// until every frame is converted: frame files and sprites wait in a spool,
// the first picture and the player in memory, and all files are committed
// at the end, one after another; a failure on the way takes back the ones
// already committed.
class AnimationRun {
 public:
  AnimationRun(FrameSource& source, const AnimationSettings& settings)
      : source_(source), settings_(settings), console_(settings.console) {}

  Status run(bool* loadFailed) {
    // The first pass converts with the first frame's background; only when
    // a later frame cannot take it does a second pass follow, with the
    // colour that every frame can take.
    bool fitted = true;
    Status s = pass(std::nullopt, &fitted, loadFailed);
    if (!s.ok()) return s;
    if (frames_ == 0) return Status::Error("no sourceImage given");
    if (!fitted) {
      std::optional<uint8_t> shared = sharedBackground();
      if (!shared) return noSharedBackground();
      console_.verbosef("background colour %d for every frame", *shared);
      source_.rewind();
      reset();
      fitted = true;
      s = pass(shared, &fitted, loadFailed);
      if (!s.ok()) return s;
    }
    const std::string output = destinationFilename(firstSource_, settings_.naming);
    logAnimationLosses(console_, output, pictures_);
    const bool lossy = std::any_of(pictures_.begin(), pictures_.end(), [](const PictureCheck& c) { return c.any(); });
    if (settings_.strict && lossy) {
      if (s = writeStrictLostMap(output); !s.ok()) return s;
      return errorf("-strict: %q will not show as drawn, nothing written", output);
    }
    return commit();
  }

 private:
  void reset() {
    frames_ = 0;
    first_ = {};
    previous_ = {};
    spool_ = std::make_unique<Spool>();
    bitmapPlayer_.reset();
    spritePlayer_ = SpritePlayer{};
    spriteSources_.clear();
    spriteValues_.clear();
    pictures_.clear();
    firstCheck_ = {};
    preview_ = std::make_unique<AnimationPreview>();
    lost_.reset();
    firstPixels_.reset();
    firstOwnLoss_ = {};
  }

  // With -preview, a frame refused for its cells gets the clash map a
  // single picture would, named after the animation's output.
  Status refused(const sourceImage& image, int64_t frame, graphicsType mode, const Status& failure) const {
    if (!settings_.preview) return failure;
    const std::string output = destinationFilename(frame == 0 ? image.sourceFilename : firstSource_, settings_.naming);
    return refusedWithClashMap(settings_.files, image, mode, output, source_.filenames(), console_, failure);
  }

  // The lost map shows the first picture that loses pixels: a later one is
  // kept until an earlier one comes (picture 0 is told last).
  bool wantsLostMap(int64_t picture, const PixelLoss& loss) const {
    return settings_.preview && loss.pixels > 0 && (!lost_ || picture < lost_->picture);
  }
  void keepLost(int64_t picture, SourcePixels source, const PixelLoss& loss) {
    const int width = source.width, height = source.height;
    lost_ = LostPicture{picture, std::move(source), over(loss, width, height)};
  }

  int refreshesOf(int delay) const { return delay < 0 ? separateFileRefreshes : refreshesForDelay(delay); }

  // Loads, analyses and converts every frame. With `background` unset the
  // koala frames take the first frame's (or -bitpair-colors') background;
  // once a frame cannot, conversion stops and the frames are only analysed
  // further, for the evidence, and *fitted turns false.
  Status pass(std::optional<uint8_t> background, bool* fitted, bool* loadFailed) {
    if (!spool_) spool_ = std::make_unique<Spool>();
    int firstDelay = -1;
    while (true) {
      sourceImage image;
      int delay = -1;
      bool done = false;
      if (Status s = source_.next(&image, &delay, &done); !s.ok()) {
        *loadFailed = true;
        return s;
      }
      if (done) break;
      const int64_t frame = frames_;
      if (frame == maxAnimationFrames) return errorf("an animation holds at most %d frames", maxAnimationFrames);
      console_.verbosef("processing %q frame %d\n", image.sourceFilename, frame);
      // Frames keep the modes an animation file can hold, whatever -char-colors says.
      AnalysisSettings frameAnalysis = settings_.analysis;
      frameAnalysis.colorPerBlock = false;
      Status s = image.analyze(frameAnalysis);
      if (!s.ok()) {
        const graphicsType tried = frameAnalysis.forced ? frameAnalysis.forcedMode : image.graphicsType;
        return refused(image, frame, tried == graphicsType::unknown ? graphicsType::multiColorCharset : tried,
                       errorf("analyze failed: %v", s));
      }
      const graphicsType mode = image.graphicsType;
      if (!animatable(mode)) return errorf("animations do not support %q yet", mode);
      if (frame == 0) mode_ = mode;
      // One file holds one mode; frames of another mode would be lost.
      if (mode != mode_) return errorf("animation mixes %q and %q frames, use -mode to force one", mode_, mode);
      frames_++;
      if (frame == 0) {
        firstDelay = delay;
        firstSource_ = image.sourceFilename;
      }
      switch (mode) {
        case graphicsType::koala: s = koalaFrame(image, frame, delay, &background, fitted); break;
        case graphicsType::hires: s = hiresFrame(image, frame, delay); break;
        case graphicsType::singleColorSprites: s = spriteFrame<SingleColorSprites>(image, frame, delay); break;
        case graphicsType::multiColorSprites: s = spriteFrame<MultiColorSprites>(image, frame, delay); break;
        case graphicsType::unknown:
        case graphicsType::singleColorCharset:
        case graphicsType::multiColorCharset:
        case graphicsType::singleColorCharsetPerCell:
        case graphicsType::multiColorCharsetPerCell:
        case graphicsType::singleColorSpritesPerSprite:
        case graphicsType::multiColorSpritesPerSprite:
        case graphicsType::extendedColorCharset:
        case graphicsType::charsetLevel:
        case graphicsType::tiledCharsetLevel:
          s = errorf("animations do not support %q yet", mode);  // refused above, by the table
          break;
      }
      if (!s.ok()) return s;
    }
    if (frames_ > 0 && *fitted && (mode_ == graphicsType::koala || mode_ == graphicsType::hires)) {
      return closeBitmapLoop(firstDelay);
    }
    return Status::OK();
  }

  // The frame's record in its own type (convertAs makes the record of the
  // mode it is given); a failure is the frame's refusal.
  template <typename Record>
  Status convertFrame(const sourceImage& image, int64_t frame, std::unique_ptr<Record>* out) {
    Conversion done;
    if (Status s = convertAs(image.graphicsType, image, {}, &done); !s.ok()) {
      return refused(image, frame, image.graphicsType,
                     errorf(text::frameConverterFailed, converterName(image.graphicsType), s));
    }
    out->reset(static_cast<Record*>(done.record.release()));
    return Status::OK();
  }

  // A koala frame, over the background every frame takes: frame 0 is the
  // first picture, a later one the chunks that change.
  Status koalaFrame(sourceImage& image, int64_t frame, int delay, std::optional<uint8_t>* background, bool* fitted) {
    if (frame == 0) evidence_ = BackgroundEvidence{};
    evidence_.add(image, frame);
    if (frame == 0) {
      // The analysis has honoured -bitpair-colors where the picture allows.
      firstBackground_ = image.backgroundColor.ColorIndex;
      if (!image.preferredBitpairColors.empty() && !settings_.bitpairColors.text.empty()) {
        givenBackground_ = image.preferredBitpairColors[0];
      }
      if (!*background) *background = firstBackground_;
    }
    if (!*fitted || !evidence_.fits(**background)) {
      *fitted = false;
      return Status::OK();
    }
    useBackground(image, **background);
    image.completePreferences();
    std::unique_ptr<Koala> owned;
    if (Status s = convertFrame(image, frame, &owned); !s.ok()) return s;
    std::shared_ptr<Koala> record = std::move(owned);
    FrameCheck check;
    // Picture 0 is told at the end, by its own loss or by what frame 0 shows.
    PixelLoss* ownLoss = frame == 0 && settings_.preview ? &firstOwnLoss_ : nullptr;
    if (Status s = checkFrame(image, *record, &check, ownLoss); !s.ok()) {
      return errorf("checking %q failed: %v", image.sourceFilename, s);
    }
    if (frame == 0) {
      if (settings_.play) bitmapPlayer_.emplace(*record, refreshesOf(delay));
      if (Status s = startShowing(*record, image.chosenPalette, delay); !s.ok()) return s;
      firstCheck_ = std::move(check);
      if (settings_.preview) firstPixels_ = SourcePixels::of(image);
      pictures_.emplace_back();  // once frame 0 has brought the first picture back
    } else {
      const std::vector<uint8_t> bytes = koalaFrameBytes(*previousKoala(), *record, console_);
      if (Status s = addFrame(bytes, delay); !s.ok()) return s;
      PixelLoss shownLoss;
      if (Status s = showFrame(frame, bytes, *record, check, &shownLoss); !s.ok()) return s;
      if (shownLoss.pixels > 0) keepLost(frame, SourcePixels::of(image), shownLoss);
      if (Status s = previewShown(image.chosenPalette, delay); !s.ok()) return s;
    }
    keepKoala(frame, std::move(record));
    return Status::OK();
  }

  // A hires frame: the first picture, or the cells that change.
  Status hiresFrame(sourceImage& image, int64_t frame, int delay) {
    image.completePreferences();
    std::unique_ptr<Hires> owned;
    if (Status s = convertFrame(image, frame, &owned); !s.ok()) return s;
    std::shared_ptr<Hires> record = std::move(owned);
    if (Status s = checkOwn(image, *record); !s.ok()) return s;
    if (Status s = previewRecord(*record, image.chosenPalette, delay, false); !s.ok()) return s;
    if (frame == 0) {
      if (settings_.play) bitmapPlayer_.emplace(*record, refreshesOf(delay));
    } else {
      if (Status s = addFrame(hiresFrameBytes(*previousHires(), *record), delay); !s.ok()) return s;
    }
    keepHires(frame, std::move(record));
    return Status::OK();
  }

  // A sprite sheet frame, appended to the sheet of all frames; the two
  // sprite forms differ only in their record.
  template <typename Record>
  Status spriteFrame(sourceImage& image, int64_t frame, int delay) {
    image.completePreferences();
    std::unique_ptr<Record> record;
    if (Status s = convertFrame(image, frame, &record); !s.ok()) return s;
    if (Status s = checkOwn(image, *record); !s.ok()) return s;
    if (Status s = previewRecord(*record, image.chosenPalette, delay, true); !s.ok()) return s;
    if (Status s = addSprites(record->Bitmap, record->SourceFilename); !s.ok()) return s;
    if (Status s = keepSpriteValues(*record); !s.ok()) return s;
    if (settings_.play) spritePlayer_.addFrame(*record, refreshesOf(delay));
    return Status::OK();
  }

  // Frame 0 of a bitmap animation turns the last picture back into the
  // first, so the frames loop.
  Status closeBitmapLoop(int firstDelay) {
    if (frames_ < 2) return errorf(text::processKoalaAnimationFailed, frames_);
    console_.verbosef("total number of frames: %d", frames_);
    std::vector<uint8_t> frame0 = mode_ == graphicsType::koala
                                      ? koalaFrameBytes(*previousKoala(), *first_.koala, console_)
                                      : hiresFrameBytes(*previousHires(), *first_.hires);
    if (Status s = addFrame(frame0, firstDelay); !s.ok()) return s;
    if (mode_ != graphicsType::koala) return Status::OK();
    PixelLoss shownLoss;
    if (Status s = showFrame(0, frame0, *first_.koala, firstCheck_, &shownLoss); !s.ok()) return s;
    // The first picture counts as its own file shows it.
    const bool ownLoss = firstCheck_.own.loss.pixels > 0;
    if (ownLoss) pictures_.front() = firstCheck_.own;
    if (firstPixels_) {
      const PixelLoss& loss = ownLoss ? firstOwnLoss_ : shownLoss;
      if (wantsLostMap(0, loss)) keepLost(0, std::move(*firstPixels_), loss);
      firstPixels_.reset();
      firstOwnLoss_ = {};
    }
    return Status::OK();
  }

  // A picture that shows as its own file shows it (hires and sprites).
  Status checkOwn(const sourceImage& image, const PrgWriter& record) {
    FrameCheck check;
    PixelLoss own;
    if (Status s = checkFrame(image, record, &check, settings_.preview ? &own : nullptr); !s.ok()) {
      return errorf("checking %q failed: %v", image.sourceFilename, s);
    }
    const auto picture = static_cast<int64_t>(pictures_.size());
    if (wantsLostMap(picture, own)) keepLost(picture, SourcePixels::of(image), own);
    std::vector<uint8_t>().swap(check.own.loss.lost);  // a long animation keeps only the counts
    pictures_.push_back(std::move(check.own));
    return Status::OK();
  }

  // The koala pictures as a player shows them: the first file, then each
  // frame file over what the ones before left, against its drawing.
  Status startShowing(const Koala& first, const Palette* palette, int delay) {
    std::vector<uint8_t> file;
    if (Status s = bareFile(first, &file); !s.ok()) return s;
    if (Status s = shown_.start(file); !s.ok()) return s;
    if (!settings_.preview) return Status::OK();
    if (Status s = renderFile(graphicsType::koala, file, {}, &lastShown_); !s.ok()) return s;
    return previewShown(palette, delay);
  }
  // The preview of an animation: each picture as it shows, in order.
  Status previewShown(const Palette* palette, int delay) {
    if (!settings_.preview) return Status::OK();
    return preview_->add(screenOf(lastShown_), paletteOr(palette), previewDelay(delay));
  }
  Status previewRecord(const PrgWriter& record, const Palette* palette, int delay, bool sheet) {
    if (!settings_.preview) return Status::OK();
    Rendering shown;
    if (Status s = renderRecord(record, &shown); !s.ok()) return s;
    return preview_->add(sheet ? shown.picture : screenOf(shown), paletteOr(palette), previewDelay(delay));
  }
  // `keep` takes the picture's loss with its lost pixels when the lost map wants it.
  Status showFrame(int64_t frame, const std::vector<uint8_t>& bytes, const Koala& record, const FrameCheck& check,
                   PixelLoss* keep) {
    std::vector<uint8_t> file = defaultHeader();
    file.insert(file.end(), bytes.begin(), bytes.end());
    Rendering shown;
    const std::string output = destinationFilename(firstSource_, settings_.naming);
    if (Status s = shown_.apply(file, &shown); !s.ok()) {
      return errorf("checking %q failed: playing frame %d failed: %v", output, frame, s);
    }
    if (settings_.preview) lastShown_ = shown;
    Rendering own;
    if (Status s = renderRecord(record, &own); !s.ok()) return errorf("checking %q failed: %v", output, s);
    C64Picture drawn = own.picture;
    // The lost pixels are counted in the drawing, which may be larger than
    // the screen (a sheet forced to koala): only those on it are told again.
    const int64_t drawnWidth = check.own.loss.width;
    for (const auto& [pixel, color] : check.drawnWhereLost) {
      const int64_t x = drawnWidth > 0 ? pixel % drawnWidth : 0, y = drawnWidth > 0 ? pixel / drawnWidth : 0;
      if (x < drawn.width && y < drawn.height) drawn.colors[static_cast<size_t>(y * drawn.width + x)] = color;
    }
    PictureCheck picture;
    picture.loss = comparePictures(drawn, shown.picture, false);
    if (keep && wantsLostMap(frame, picture.loss)) *keep = picture.loss;
    std::vector<uint8_t>().swap(picture.loss.lost);
    picture.merged = check.own.merged;
    if (frame == 0) {
      pictures_.front() = std::move(picture);
    } else {
      pictures_.push_back(std::move(picture));
    }
    return Status::OK();
  }

  // Frame files wait in the spool in the order they are made: 1, ..., n-1, 0.
  Status addFrame(const std::vector<uint8_t>& bytes, int delay) {
    if (Status s = spool_->append(bytes); !s.ok()) return s;
    if (bitmapPlayer_) bitmapPlayer_->addFrame(bytes, refreshesOf(delay));
    return Status::OK();
  }

  Status addSprites(const std::vector<uint8_t>& bitmap, const std::string& source) {
    if (spriteSources_.empty() || spriteSources_.back().first != source) spriteSources_.push_back({source, 0});
    spriteSources_.back().second++;
    return spool_->append(bitmap);
  }

  // A source file gives each sprite picture's colours; the prg has none.
  Status keepSpriteValues(const PrgWriter& record) {
    SourceDialect dialect{};
    if (!sourceDialect(settings_.format, &dialect)) return Status::OK();
    SourceUnit unit;
    if (Status s = sourceUnit(record, &unit); !s.ok()) return s;
    spriteValues_.push_back(std::move(unit.values));
    return Status::OK();
  }

  // The source file in place of the prg files: the first picture and the
  // frame files (named in `frameNames`), or each picture's sprites.
  Status writeSource(ByteSink& sink, SourceDialect dialect, const std::string& output,
                     const std::vector<std::string>& frameNames) {
    SourceStream out(sink, dialect, sourceLabel(output));
    Status s =
        out.head(sformat("%q and the pictures after it, %d in all, as a %s animation", firstSource_, frames_, mode_));
    if (!s.ok()) return s;
    std::vector<uint8_t> bytes;
    if (first_.koala || first_.hires) {
      const PrgWriter& first = first_.koala ? static_cast<const PrgWriter&>(*first_.koala) : *first_.hires;
      SourceUnit unit;
      if (s = sourceUnit(first, &unit); !s.ok()) return s;
      if (s = out.unit(unit); !s.ok()) return s;
      // The spool holds frames 1, ..., n-1, 0.
      const size_t n = spool_->size();
      for (size_t k = 0; k < n; k++) {
        if (s = spool_->read(k == 0 ? n - 1 : k - 1, &bytes); !s.ok()) return s;
        const std::string& name = frameNames[k];
        const size_t separator = name.find_last_of("/\\");
        s = out.block({sformat("frame%d", k), sformat("frame %d, the cells that change", k), bytes, 0x2000,
                       separator == std::string::npos ? name : name.substr(separator + 1)});
        if (!s.ok()) return s;
      }
      return out.tail();
    }
    int64_t address = 0x2000;
    for (size_t k = 0; k < spool_->size(); k++) {
      if (s = spool_->read(k, &bytes); !s.ok()) return s;
      const int64_t size = static_cast<int64_t>(bytes.size());
      SourceUnit unit{{{"sprites", "sprites, 64 bytes each", std::move(bytes), address, "the .prg"}}, spriteValues_[k]};
      if (s = out.unit(unit, sformat("frame%d_", k)); !s.ok()) return s;
      address += size;
    }
    return out.tail();
  }

  // Keeps the first and the previous record only.
  void keepKoala(int64_t frame, std::shared_ptr<const Koala> record) {
    if (frame == 0) first_.koala = record;
    previous_.koala = std::move(record);
  }
  void keepHires(int64_t frame, std::shared_ptr<const Hires> record) {
    if (frame == 0) first_.hires = record;
    previous_.hires = std::move(record);
  }
  const Koala* previousKoala() const { return previous_.koala.get(); }
  const Hires* previousHires() const { return previous_.hires.get(); }

  // The -bitpair-colors background, else the first frame's, else the
  // lowest colour number that every frame can take.
  std::optional<uint8_t> sharedBackground() const {
    if (givenBackground_ && evidence_.fits(*givenBackground_)) return givenBackground_;
    if (evidence_.fits(firstBackground_)) return firstBackground_;
    for (int c = 0; c < 16; c++) {
      if (evidence_.fits(c)) return static_cast<uint8_t>(c);
    }
    return std::nullopt;
  }

  Status noSharedBackground() const {
    std::string reasons;
    for (int c = 0; c < 16; c++) {
      const auto [frame, cell] = evidence_.excludedBy[static_cast<size_t>(c)];
      if (frame < 0) continue;
      // Frames count from 1 here, as in every other frame message.
      reasons += sformat("%s%d by frame %d cell %d", reasons.empty() ? "" : ", ", c, frame + 1, cell);
    }
    return errorf("no background colour fits every frame (colour %s)", reasons);
  }

  Status commit() {
    const std::string output = destinationFilename(firstSource_, settings_.naming);
    std::vector<std::string> committed;
    Status s = commitAll(output, &committed);
    if (!s.ok()) {
      // What cannot be removed stays; the error above is the one to tell.
      for (const std::string& name : committed) (void)settings_.files.removeOutput(name);
      return s;
    }
    if (mode_ == graphicsType::koala || mode_ == graphicsType::hires) {
      console_.progress("converted %q to %q\n", first_.sourceName(), output);
      for (size_t k = 1; k < committed.size(); k++) {
        if (committed[k] != playerName(output) && committed[k] != previewName(output, "preview", ".gif") &&
            committed[k] != previewName(output, "lost")) {
          console_.progress("write %q\n", committed[k]);
        }
      }
    } else {
      for (const auto& [name, count] : spriteSources_)
        for (int i = 0; i < count; i++) console_.progress("converted %q to %q\n", name, output);
    }
    if (settings_.play) console_.progress("write %q\n", playerName(output));
    if (settings_.preview) console_.progress("preview %q\n", previewName(output, "preview", ".gif"));
    if (lost_) console_.progress("lost pixels %q\n", previewName(output, "lost"));
    return Status::OK();
  }

  // -strict with -preview: the lost map tells why no file is written. The
  // preview names are claimed all the same, as the run would write them.
  Status writeStrictLostMap(const std::string& output) const {
    if (!settings_.preview) return Status::OK();
    std::vector<std::string> names = {previewName(output, "preview", ".gif")};
    if (lost_) names.push_back(previewName(output, "lost"));
    OutputClaim claim(settings_.files);
    if (Status s = claim.claim(source_.filenames(), names); !s.ok()) return s;
    if (!lost_) return Status::OK();
    if (Status s = writeLostMap(settings_.files, names[1], lost_->source, lost_->loss); !s.ok()) return s;
    console_.progress("lost pixels %q\n", names[1]);
    return Status::OK();
  }

  static std::string playerName(const std::string& output) {
    const size_t separator = output.find_last_of("/\\");
    const size_t dot = output.find_last_of('.');
    std::string stem = output;
    if (dot != std::string::npos && (separator == std::string::npos || dot > separator)) stem.erase(dot);
    return stem + ".play.prg";
  }

  Status commitAll(const std::string& output, std::vector<std::string>* committed) {
    // The player is built first: one that does not fit fails before any file.
    std::vector<uint8_t> player;
    if (settings_.play) {
      Status s = bitmapPlayer_ ? bitmapPlayer_->finish(&player) : spritePlayer_.finish(&player);
      if (!s.ok()) return errorf("the player does not fit: %v", s);
    }
    const bool bitmap = mode_ == graphicsType::koala || mode_ == graphicsType::hires;
    std::vector<std::string> names{output};
    for (size_t k = 0; bitmap && k < spool_->size(); k++) {
      names.push_back(frameFilename(static_cast<int64_t>(k), firstSource_, settings_.naming));
    }
    if (settings_.play) names.push_back(playerName(output));
    const std::string previewFile = previewName(output, "preview", ".gif");
    if (settings_.preview) names.push_back(previewFile);
    const std::string lostFile = previewName(output, "lost");
    if (lost_) names.push_back(lostFile);
    SourceDialect dialect{};
    const bool source = sourceDialect(settings_.format, &dialect);
    std::vector<std::string> frameNames;
    if (source && bitmap) {
      frameNames.assign(names.begin() + 1, names.begin() + 1 + static_cast<std::ptrdiff_t>(spool_->size()));
      names.erase(names.begin() + 1, names.begin() + 1 + static_cast<std::ptrdiff_t>(spool_->size()));
    }
    OutputClaim claim(settings_.files);
    if (Status s = claim.claim(source_.filenames(), names); !s.ok()) return s;
    if (source) {
      Status s = writeOutputFile(settings_.files, output, text::writeToFailed,
                                 [&](ByteSink& sink) { return writeSource(sink, dialect, output, frameNames); });
      if (!s.ok()) return s;
      committed->push_back(output);
    } else if (bitmap) {
      const PrgWriter& first = first_.koala ? static_cast<const PrgWriter&>(*first_.koala) : *first_.hires;
      const Displayer displayer = settings_.display ? displayerProgram(first.mode()) : Displayer{};
      Status s = writeOutputFile(settings_.files, output, text::writeToFailed, [&](ByteSink& sink) {
        int64_t written = 0;
        return first.WriteTo(sink, displayer, &written);
      });
      if (!s.ok()) return s;
      committed->push_back(output);
      // The spool holds frames 1, ..., n-1, 0.
      const size_t n = spool_->size();
      std::vector<uint8_t> bytes;
      for (size_t k = 0; k < n; k++) {
        if (s = spool_->read(k == 0 ? n - 1 : k - 1, &bytes); !s.ok()) return s;
        const std::string& name = names[k + 1];
        s = writePrgFile(settings_.files, name, bytes, console_);
        if (!s.ok()) return errorf(text::writePrgFileFailed, s);
        committed->push_back(name);
      }
    } else {
      Status s = writeOutputFile(settings_.files, output, text::writeDataFailed, [&](ByteSink& sink) {
        const std::vector<uint8_t> header = defaultHeader();
        int64_t total = 0;
        if (Status w = writeData(sink, {header}, &total); !w.ok()) return w;
        std::vector<uint8_t> bytes;
        for (size_t k = 0; k < spool_->size(); k++) {
          if (Status r = spool_->read(k, &bytes); !r.ok()) return r;
          if (Status w = writeData(sink, {bytes}, &total); !w.ok()) return w;
        }
        return Status::OK();
      });
      if (!s.ok()) return s;
      committed->push_back(output);
    }
    if (settings_.play) {
      const std::string name = playerName(output);
      Status s = writeOutputFile(settings_.files, name, text::writeDataFailed, [&](ByteSink& sink) {
        int64_t total = 0;
        return writeData(sink, {player}, &total);
      });
      if (!s.ok()) return s;
      committed->push_back(name);
    }
    if (settings_.preview) {
      if (Status s = preview_->write(settings_.files, previewFile); !s.ok()) return s;
      committed->push_back(previewFile);
    }
    if (lost_) {
      if (Status s = writeLostMap(settings_.files, lostFile, lost_->source, lost_->loss); !s.ok()) return s;
      committed->push_back(lostFile);
    }
    return Status::OK();
  }

  struct Pictures {
    std::shared_ptr<const Koala> koala;
    std::shared_ptr<const Hires> hires;
    std::string sourceName() const { return koala ? koala->SourceFilename : hires ? hires->SourceFilename : ""; }
  };

  FrameSource& source_;
  const AnimationSettings& settings_;
  const Console& console_;
  graphicsType mode_ = graphicsType::unknown;
  int64_t frames_ = 0;
  BackgroundEvidence evidence_;
  uint8_t firstBackground_ = 0;
  std::optional<uint8_t> givenBackground_;
  std::string firstSource_;
  Pictures first_, previous_;
  std::unique_ptr<Spool> spool_;
  std::optional<BitmapPlayer> bitmapPlayer_;
  SpritePlayer spritePlayer_;
  std::vector<std::pair<std::string, int>> spriteSources_;  // runs of frames from one file
  std::vector<std::vector<SourceValue>> spriteValues_;      // per sprite picture, for a source file
  // What each picture will show, in picture order (counts only).
  std::vector<PictureCheck> pictures_;
  FrameCheck firstCheck_;
  KoalaPlayer shown_;
  Rendering lastShown_;  // the koala picture after the frame file last applied
  std::unique_ptr<AnimationPreview> preview_ = std::make_unique<AnimationPreview>();
  // -preview: the picture of the lost map, and picture 0 until it is told.
  std::optional<LostPicture> lost_;
  std::optional<SourcePixels> firstPixels_;
  PixelLoss firstOwnLoss_;
};

}  // namespace

Status handleAnimation(FrameSource& source, const AnimationSettings& settings, bool* loadFailed) {
  *loadFailed = false;
  AnimationRun run(source, settings);
  return run.run(loadFailed);
}
