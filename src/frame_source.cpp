/*
 * Hands out the pictures of a list of files, one per call. next works on the file at file_: a
 * still picture is loaded whole, while a GIF is opened on first use and stays open across calls
 * until its frames run out, when the following file is taken. rewind drops an open GIF and starts
 * over. newSourceImages drives the same loop to its end and collects the records.
 */
#include "frame_source.h"

#include <utility>

#include "files.h"
#include "gif_frames.h"
#include "message_texts.h"
#include "text_format.h"

FrameSource::FrameSource(std::vector<std::string> filenames, LoadSettings settings)
    : filenames_(std::move(filenames)), settings_(std::move(settings)) {}

// Defined here because the header only declares GifFrameReader and InputStream, and the unique_ptr
// members need the full types to delete them.
FrameSource::~FrameSource() = default;

void FrameSource::rewind() {
  closeGif();
  file_ = 0;
}

void FrameSource::closeGif() {
  // The reader goes first, since its byte source holds a bare pointer to the stream that gifInput_
  // owns.
  gif_.reset();
  gifInput_.reset();
  gifFrames_ = 0;
}

Status FrameSource::openGif(const std::string& filename) {
  std::unique_ptr<InputStream> input;
  if (Status s = settings_.files.openInput(filename, &input); !s.ok()) return errorf("open %q failed: %v", filename, s);
  gifInput_ = std::move(input);
  // A read error ends the data; the reader then says where it ran out.
  InputStream* stream = gifInput_.get();
  gif_ = std::make_unique<GifFrameReader>(
      [stream](uint8_t* out, size_t size) {
        size_t got = 0;
        return stream->read(out, size, &got).ok() ? got : size_t{0};
      },
      wantedPictureSize);
  gifFrames_ = 0;
  return Status::OK();
}

// Once per file, also when it is read again.
void FrameSource::reportFrames(const std::string& filename) {
  if (reported_.size() < filenames_.size()) reported_.resize(filenames_.size());
  if (reported_[file_]) return;
  reported_[file_] = true;
  settings_.console.verbosef("file %q has %d frames", filename, gifFrames_);
}

Status FrameSource::next(sourceImage* out, int* delay, bool* done) {
  *done = false;
  while (file_ < filenames_.size()) {
    const std::string& filename = filenames_[file_];
    if (!isGifName(filename)) {
      sourceImage img;
      if (Status s = newSourceImage(filename, settings_, &img); !s.ok()) {
        return errorf(text::newSourceImageFailed, filename, s);
      }
      file_++;
      *out = std::move(img);
      *delay = -1;
      return Status::OK();
    }
    if (!gif_) {
      if (Status s = openGif(filename); !s.ok()) return s;
    }
    GifShownFrame frame;
    bool gifDone = false;
    if (Status s = gif_->next(&frame, &gifDone); !s.ok()) {
      return errorf("decode all frames of %q failed: %v", filename, s);
    }
    if (gifDone) {
      // The order matters: closeGif sets gifFrames_ to zero and reportFrames finds its entry by
      // file_, so the log line comes before both changes.
      reportFrames(filename);
      closeGif();
      file_++;
      continue;
    }
    gifFrames_++;
    // The reader looks past each frame for the next one, so the count is known to be complete with
    // the last frame and is logged before that frame is returned; the call at the end of the file
    // then adds nothing.
    if (gif_->lastFrameRead()) reportFrames(filename);
    sourceImage img;
    img.sourceFilename = filename;
    img.console = settings_.console;
    img.image = std::move(frame.picture);
    if (Status s = img.setPreferredBitpairColors(settings_.bitpairColors); !s.ok()) {
      return errorf(text::setPreferencesOfFailed, settings_.bitpairColors.text, s);
    }
    if (Status s = img.checkBounds(); !s.ok()) {
      Status failed = errorf(text::checkBoundsFailed, filename, s);
      return gif_->singleFrame() ? failed : errorf("frame %d: %v", frame.number, failed);
    }
    *out = std::move(img);
    *delay = frame.delay;
    return Status::OK();
  }
  *done = true;
  return Status::OK();
}

Status newSourceImages(const std::vector<std::string>& filenames, const LoadSettings& settings,
                       std::vector<sourceImage>* out) {
  out->clear();
  // The records of a run, as the run reads them one at a time.
  FrameSource source(filenames, settings);
  // Collected apart from *out, so a failure midway leaves *out empty, not half filled.
  std::vector<sourceImage> images;
  while (true) {
    sourceImage img;
    int delay = -1;
    bool done = false;
    if (Status s = source.next(&img, &delay, &done); !s.ok()) return s;
    if (done) break;
    images.push_back(std::move(img));
  }
  *out = std::move(images);
  return Status::OK();
}
