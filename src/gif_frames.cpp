#include "gif_frames.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "text_format.h"

namespace {

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
};

// What a graphic control block says about the frame that follows it.
struct Control {
  int transparent = NO_TRANSPARENT_COLOR;
  int delay = 0;
  int disposal = DISPOSAL_UNSPECIFIED;
};

bool sizeWanted(int width, int height, const SizeFilter& wanted) {
  if (width > maxRasterSide || height > maxRasterSide) return false;
  return !wanted || wanted(width, height);
}

// Sizes without throwing, so that a refused allocation is an error value.
bool allocate(Raster* raster, int left, int top, int width, int height) {
  raster->left = left;
  raster->top = top;
  raster->right = left + width;
  raster->bottom = top + height;
  try {
    raster->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);
    return true;
  } catch (const std::bad_alloc&) {
    raster->pixels.clear();
    return false;
  }
}

Raster rectangleOnly(int left, int top, int width, int height) {
  Raster r;
  r.left = left;
  r.top = top;
  r.right = left + width;
  r.bottom = top + height;
  return r;
}

size_t pixelOffset(const Raster& r, int x, int y) {
  return (static_cast<size_t>(y - r.top) * static_cast<size_t>(r.width()) + static_cast<size_t>(x - r.left)) * 3;
}

// Copies the rectangle `area` (inside both) from one raster to another.
void copyArea(const Raster& from, Raster& to, const Rect& area) {
  const size_t rowBytes = static_cast<size_t>(area.right - area.left) * 3;
  for (int y = area.top; y < area.bottom; y++) {
    std::memcpy(&to.pixels[pixelOffset(to, area.left, y)], &from.pixels[pixelOffset(from, area.left, y)], rowBytes);
  }
}

}  // namespace

struct GifFrameReader::State {
  std::string_view data;  // when reading from memory
  size_t position = 0;
  GifByteSource source;
  bool ranOut = false;

  SizeFilter wanted;
  GifFileType* gif = nullptr;
  int openError = 0;
  bool failed = false;

  bool started = false;   // the records before the first frame are read
  bool atEnd = false;     // the trailer is read
  Control pending;        // control block of the frame to come
  int frames = 0;         // frames read
  bool single = false;

  Raster canvas;          // pixels only when the canvas size is wanted
  Rect canvasRect;
  // What the last frame's disposal asks for before the next one is drawn.
  int disposal = DISPOSAL_UNSPECIFIED;
  Rect disposalArea;
  Raster saved;           // the area under the last frame, for disposal 3

  static int read(GifFileType* gif, GifByteType* out, int size) {
    auto* state = static_cast<State*>(gif->UserData);
    const size_t wantedBytes = static_cast<size_t>(std::max(size, 0));
    size_t got = 0;
    if (state->source) {
      while (got < wantedBytes) {
        size_t n = state->source(out + got, wantedBytes - got);
        if (n == 0) break;
        got += n;
      }
    } else {
      got = std::min(wantedBytes, state->data.size() - state->position);
      std::memcpy(out, state->data.data() + state->position, got);
      state->position += got;
    }
    if (got < wantedBytes) state->ranOut = true;
    return static_cast<int>(got);
  }

  void open() {
    gif = DGifOpen(this, read, &openError);
  }

  // The error of the last failed giflib call in its words, except that
  // running out of data is said plainly.
  Status failure() const {
    if (ranOut) return Status::Error("unexpected end of GIF data");
    const char* message = GifErrorString(gif ? gif->Error : openError);
    return Status::Error(message ? message : "GIF decoding failed");
  }

  // Reads the records up to the next image descriptor or the trailer,
  // keeping the control block that applies to the next frame.
  Status readToNextImage() {
    while (true) {
      GifRecordType type = UNDEFINED_RECORD_TYPE;
      if (DGifGetRecordType(gif, &type) == GIF_ERROR) return failure();
      if (type == TERMINATE_RECORD_TYPE) {
        atEnd = true;
        return Status::OK();
      }
      if (type == IMAGE_DESC_RECORD_TYPE) return Status::OK();
      if (type != EXTENSION_RECORD_TYPE) continue;
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return failure();
      GraphicsControlBlock control;
      if (code == GRAPHICS_EXT_FUNC_CODE && block && DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
        pending = {control.TransparentColor, control.DelayTime, control.DisposalMode};
      }
      while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return failure();
      }
    }
  }

  Status skipFrameData() {
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) return failure();
    while (block) {
      if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return failure();
    }
    return Status::OK();
  }

  // Decodes the current frame's pixels into `raw` (its own rectangle, when
  // it has pixels) and onto the canvas (when it has pixels), leaving
  // transparent pixels as they are in both.
  Status drawFrame(const Control& control, Raster* raw) {
    const GifImageDesc& desc = gif->Image;
    const bool toRaw = raw && !raw->pixels.empty();
    const bool toCanvas = !canvas.pixels.empty();
    if (!toRaw && !toCanvas) return skipFrameData();
    const ColorMapObject* colors = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!colors) return errorf("frame %d has no colour table", frames);
    std::vector<GifPixelType> line(static_cast<size_t>(desc.Width));
    for (int y : gifRowOrder(desc.Height, desc.Interlace)) {
      if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return failure();
      const int canvasY = desc.Top + y;
      const bool rowOnCanvas = toCanvas && canvasY >= canvasRect.top && canvasY < canvasRect.bottom;
      for (int x = 0; x < desc.Width; x++) {
        const int index = line[static_cast<size_t>(x)];
        if (index == control.transparent) continue;
        if (index >= colors->ColorCount) {
          return errorf("frame %d: colour index %d is beyond its colour table of %d entries", frames, index,
                        colors->ColorCount);
        }
        const GifColorType& c = colors->Colors[index];
        const RGB rgb{c.Red, c.Green, c.Blue};
        if (toRaw) raw->set(desc.Left + x, canvasY, rgb);
        const int canvasX = desc.Left + x;
        if (rowOnCanvas && canvasX < canvasRect.right) canvas.set(canvasX, canvasY, rgb);
      }
    }
    return Status::OK();
  }

  // Undoes what the previous frame's disposal method asks for.
  void dispose() {
    if (canvas.pixels.empty() || disposalArea.empty()) return;
    if (disposal == DISPOSE_BACKGROUND) {
      const size_t rowBytes = static_cast<size_t>(disposalArea.right - disposalArea.left) * 3;
      for (int y = disposalArea.top; y < disposalArea.bottom; y++) {
        std::memset(&canvas.pixels[pixelOffset(canvas, disposalArea.left, y)], 0, rowBytes);
      }
    } else if (disposal == DISPOSE_PREVIOUS) {
      copyArea(saved, canvas, disposalArea);
    }
  }

  Status readFrame(GifShownFrame* frame) {
    if (frames == maxAnimationFrames) return errorf("more than %d frames", maxAnimationFrames);
    if (DGifGetImageDesc(gif) == GIF_ERROR) return failure();
    // giflib keeps a copy of every descriptor read, growing its array by
    // one entry each time, which is quadratic over thousands of frames.
    GifFreeSavedImages(gif);
    gif->ImageCount = 0;
    frames++;
    const Control control = pending;
    pending = Control{};
    const GifImageDesc& desc = gif->Image;
    const Rect area{desc.Left, desc.Top, desc.Left + desc.Width, desc.Top + desc.Height};
    const bool hasArea = desc.Width > 0 && desc.Height > 0;
    const bool first = frames == 1;

    Raster raw;
    if (first) {
      // The canvas is the logical screen, but covers the first frame even
      // where a writer declared a smaller (or no) screen.
      canvasRect = {0, 0, std::max(gif->SWidth, area.right), std::max(gif->SHeight, area.bottom)};
      const int width = canvasRect.right, height = canvasRect.bottom;
      if (sizeWanted(width, height, wanted) && !allocate(&canvas, 0, 0, width, height)) {
        return Status::Error("out of memory");
      }
      if (canvas.pixels.empty()) canvas = rectangleOnly(0, 0, width, height);
      // Whether this frame stands alone shows only after it; until then it
      // is kept as stored as well.
      raw = rectangleOnly(desc.Left, desc.Top, desc.Width, desc.Height);
      if (hasArea && sizeWanted(desc.Width, desc.Height, wanted) &&
          !allocate(&raw, desc.Left, desc.Top, desc.Width, desc.Height)) {
        return Status::Error("out of memory");
      }
    } else {
      dispose();
    }
    Rect onCanvas{std::max(area.left, canvasRect.left), std::max(area.top, canvasRect.top),
                  std::min(area.right, canvasRect.right), std::min(area.bottom, canvasRect.bottom)};
    if (onCanvas.empty()) onCanvas = Rect{};
    if (control.disposal == DISPOSE_PREVIOUS && !canvas.pixels.empty() && !onCanvas.empty()) {
      if (!allocate(&saved, onCanvas.left, onCanvas.top, onCanvas.right - onCanvas.left,
                    onCanvas.bottom - onCanvas.top)) {
        return Status::Error("out of memory");
      }
      copyArea(canvas, saved, onCanvas);
    }
    if (Status s = hasArea ? drawFrame(control, first ? &raw : nullptr) : skipFrameData(); !s.ok()) {
      return inFrame(s);
    }
    if (Status s = readToNextImage(); !s.ok()) return errorf("after frame %d: %v", frames, s);
    if (first) single = atEnd;
    frame->picture = first && single ? std::move(raw) : canvas;
    disposalArea = onCanvas;
    disposal = control.disposal;
    frame->number = frames;
    frame->delay = control.delay;
    return Status::OK();
  }

  // Errors inside a frame's data name the frame, unless they already do.
  Status inFrame(const Status& s) const {
    const std::string prefix = sformat("frame %d", frames);
    if (s.message().compare(0, prefix.size(), prefix) == 0) return s;
    return errorf("frame %d: %v", frames, s);
  }
};

GifFrameReader::GifFrameReader(std::string_view data, SizeFilter wanted) : state_(std::make_unique<State>()) {
  state_->data = data;
  state_->wanted = std::move(wanted);
  state_->open();
}

GifFrameReader::GifFrameReader(GifByteSource source, SizeFilter wanted) : state_(std::make_unique<State>()) {
  state_->source = std::move(source);
  state_->wanted = std::move(wanted);
  state_->open();
}

GifFrameReader::~GifFrameReader() {
  if (state_->gif) DGifCloseFile(state_->gif, nullptr);
}

bool GifFrameReader::singleFrame() const { return state_->single; }
bool GifFrameReader::lastFrameRead() const { return state_->atEnd && state_->frames > 0; }

Status GifFrameReader::next(GifShownFrame* frame, bool* done) {
  State& st = *state_;
  *done = false;
  if (st.failed) return Status::Error("the GIF reader failed before");
  if (!st.gif) {
    st.failed = true;
    return st.failure();
  }
  if (!st.started) {
    st.started = true;
    if (Status s = st.readToNextImage(); !s.ok()) {
      st.failed = true;
      // The blocks before the first image (its control block among them)
      // are named by it, as later ones are by the frame before.
      return errorf("before frame 1: %v", s);
    }
  }
  if (st.atEnd) {
    *done = true;
    return Status::OK();
  }
  Status s = st.readFrame(frame);
  if (!s.ok()) st.failed = true;
  return s;
}
