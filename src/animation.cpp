#include "animation.h"

#include <algorithm>

#include "cells.h"
#include "check.h"
#include "displayers.h"
#include "format.h"
#include "output_file.h"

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

// A sprite animation is the load address and the sprites of every frame,
// without displayer, colours or dimensions.
template <typename Sprites>
Status writeSpriteAnimation(const std::string& output, const std::vector<Sprites>& frames, const Console& console) {
  const std::vector<uint8_t> header = defaultHeader();
  Status s = writeOutputFile(output, "writeData %q failed: %v", [&](ByteSink& sink) {
    std::vector<Block> blocks{header};
    for (const Sprites& frame : frames) blocks.push_back(frame.Bitmap);
    int64_t total = 0;
    return writeData(sink, blocks, &total);
  });
  if (!s.ok()) return s;
  // Reported once the file is in place; until then no frame is converted.
  for (const Sprites& frame : frames) console.progress("converted %q to %q\n", frame.SourceFilename, output);
  return Status::OK();
}

Status writeKoalaAnimation(const std::string& output, const std::vector<Koala>& frames,
                           const AnimationSettings& settings) {
  const Console& console = settings.console;
  const Koala& first = frames.front();
  const Displayer displayer = settings.display ? displayerProgram(first.mode()) : Displayer{};
  Status s = writeOutputFile(output, "WriteTo %q failed: %v", [&](ByteSink& sink) {
    int64_t written = 0;
    return first.WriteTo(sink, displayer, &written);
  });
  if (!s.ok()) return s;
  console.progress("converted %q to %q\n", first.SourceFilename, output);

  std::vector<std::vector<uint8_t>> frameBytes;
  s = processKoalaAnimation(frames, &frameBytes, console);
  if (!s.ok()) return errorf("processKoalaAnimation failed: %v", s);
  for (size_t k = 0; k < frameBytes.size(); k++) {
    s = writePrgFile(frameFilename(static_cast<int64_t>(k), first.SourceFilename, settings.naming), frameBytes[k],
                     console);
    if (!s.ok()) return errorf("writePrgFile failed: %v", s);
  }
  return Status::OK();
}

// What one converted picture of an animation showed by itself: the pixels
// its own file loses, with the colours they were drawn in. Elsewhere the
// drawing equals the record's own picture, so the drawing can be told
// again once the raster is given back.
struct FrameCheck {
  PictureCheck own;
  std::vector<std::pair<uint32_t, uint8_t>> drawnWhereLost;  // pixel index, colour
};

Status checkFrame(const sourceImage& image, const PrgWriter& record, FrameCheck* out) {
  Status s = checkConversion(image, record, &out->own);
  if (!s.ok()) return s;
  if (out->own.loss.pixels == 0) return Status::OK();
  const C64Picture drawn = drawnColors(image);
  const std::vector<uint8_t>& lost = out->own.loss.lost;
  for (size_t i = 0; i < lost.size(); i++)
    if (lost[i]) out->drawnWhereLost.emplace_back(static_cast<uint32_t>(i), drawn.colors[i]);
  out->own.loss.lost.clear();
  return Status::OK();
}

// The koala pictures as the player shows them: the first file, then frame
// files 1 to n-1 and 0, each picture after its frame against its drawing.
// Only the first file says the background, so a frame over another
// background shows here. The first picture counts as its own file shows it.
Status checkKoalaAnimation(const std::vector<Koala>& frames, const std::vector<FrameCheck>& checks,
                           std::vector<PictureCheck>* out) {
  out->assign(frames.size(), PictureCheck{});
  std::vector<std::vector<uint8_t>> frameBytes;
  Status s = processKoalaAnimation(frames, &frameBytes, Console(true, false, nullptr));
  if (!s.ok()) return errorf("processKoalaAnimation failed: %v", s);
  KoalaPlayer player;
  std::vector<uint8_t> firstFile;
  s = bareFile(frames.front(), &firstFile);
  if (!s.ok()) return s;
  s = player.start(firstFile);
  if (!s.ok()) return s;
  const size_t n = frames.size();
  for (size_t step = 1; step <= n; step++) {
    const size_t j = step % n;
    std::vector<uint8_t> file = defaultHeader();
    file.insert(file.end(), frameBytes[j].begin(), frameBytes[j].end());
    Rendering shown;
    s = player.apply(file, &shown);
    if (!s.ok()) return errorf("playing frame %d failed: %v", j, s);
    Rendering own;
    s = renderRecord(frames[j], &own);
    if (!s.ok()) return s;
    C64Picture drawn = own.picture;
    for (const auto& [pixel, color] : checks[j].drawnWhereLost) drawn.colors[pixel] = color;
    (*out)[j].loss = comparePictures(drawn, shown.picture, false);
    (*out)[j].loss.lost.clear();  // a long animation keeps only the counts
    (*out)[j].merged = checks[j].own.merged;
  }
  return Status::OK();
}

bool animatable(graphicsType mode) {
  return mode == graphicsType::koala || mode == graphicsType::singleColorSprites || mode == graphicsType::multiColorSprites;
}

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

Status writePrgFile(const std::string& name, const std::vector<uint8_t>& bytes, const Console& console) {
  console.verbosef("going to write file %q", name);
  const std::vector<uint8_t> header = defaultHeader();
  Status s = writeOutputFile(name, "writeData %q failed: %v", [&](ByteSink& sink) {
    int64_t total = 0;
    return writeData(sink, {header, bytes}, &total);
  });
  if (!s.ok()) return s;
  console.progress("write %q\n", name);
  return Status::OK();
}

Status handleAnimation(std::vector<sourceImage>& images, const AnimationSettings& settings) {
  const Console& console = settings.console;
  if (images.empty()) return Status::Error("no sourceImage given");

  // Every frame is converted before any file is created, so a frame that
  // fails leaves nothing behind.
  std::vector<Koala> koalas;
  std::vector<SingleColorSprites> singleColorFrames;
  std::vector<MultiColorSprites> multiColorFrames;
  std::vector<FrameCheck> checks(images.size());
  for (size_t i = 0; i < images.size(); i++) {
    sourceImage& image = images[i];
    console.verbosef("processing %q frame %d\n", image.sourceFilename, i);
    Status s = image.analyze(settings.analysis);
    if (!s.ok()) return errorf("analyze failed: %v", s);
    const graphicsType mode = image.graphicsType;
    if (!animatable(mode)) return errorf("animations do not support %q yet", mode);
    // One file holds one mode; frames of another mode would be lost.
    if (mode != images.front().graphicsType)
      return errorf("animation mixes %q and %q frames, use -mode to force one", images.front().graphicsType, mode);

    if (mode == graphicsType::koala) {
      Koala record;
      s = image.convertToKoala(&record);
      if (!s.ok()) return errorf("convertToKoala failed: %v", s);
      koalas.push_back(std::move(record));
    } else if (mode == graphicsType::singleColorSprites) {
      SingleColorSprites record;
      s = image.convertToSingleColorSprites(&record);
      if (!s.ok()) return errorf("convertToSingleColorSprites failed: %v", s);
      singleColorFrames.push_back(std::move(record));
    } else {
      MultiColorSprites record;
      s = image.convertToMultiColorSprites(&record);
      if (!s.ok()) return errorf("convertToMultiColorSprites failed: %v", s);
      multiColorFrames.push_back(std::move(record));
    }
    const PrgWriter& record = mode == graphicsType::koala ? static_cast<const PrgWriter&>(koalas.back())
                              : mode == graphicsType::singleColorSprites
                                  ? static_cast<const PrgWriter&>(singleColorFrames.back())
                                  : static_cast<const PrgWriter&>(multiColorFrames.back());
    s = checkFrame(image, record, &checks[i]);
    if (!s.ok()) return errorf("checking %q failed: %v", image.sourceFilename, s);
    // Nothing reads a converted frame's pixels or cell maps again; giving
    // them back keeps a long animation to the memory of its decoded frames.
    image.image = Raster{};
    image.charColors = {};
  }

  const std::string output = destinationFilename(images.front().sourceFilename, settings.naming);
  // Every file of the animation is checked before the first is written,
  // and held until the last is in place.
  std::vector<std::string> inputs, outputs{output};
  for (const sourceImage& image : images) {
    if (inputs.empty() || inputs.back() != image.sourceFilename) inputs.push_back(image.sourceFilename);
  }
  for (size_t k = 0; k < koalas.size(); k++)
    outputs.push_back(frameFilename(static_cast<int64_t>(k), images.front().sourceFilename, settings.naming));
  OutputClaim claim;
  if (Status s = claim.claim(inputs, outputs); !s.ok()) return s;
  std::vector<PictureCheck> pictures(checks.size());
  if (!koalas.empty()) {
    Status s = checkKoalaAnimation(koalas, checks, &pictures);
    if (!s.ok()) return errorf("checking %q failed: %v", output, s);
    if (checks.front().own.loss.pixels > 0) pictures.front() = checks.front().own;
  } else {
    for (size_t i = 0; i < checks.size(); i++) pictures[i] = checks[i].own;
  }
  logAnimationLosses(console, output, pictures);
  const bool lossy = std::any_of(pictures.begin(), pictures.end(), [](const PictureCheck& c) { return c.any(); });
  if (settings.strict && lossy) return errorf("-strict: %q will not show as drawn, nothing written", output);
  if (!koalas.empty()) return writeKoalaAnimation(output, koalas, settings);
  if (!multiColorFrames.empty()) return writeSpriteAnimation(output, multiColorFrames, console);
  return writeSpriteAnimation(output, singleColorFrames, console);
}
