/// FrameSource: the pictures of a run as sourceImage records, one at a
/// time, so that an animation of any length never holds more than the
/// frame at hand.
///
/// Files are taken in command-line order. A file named *.gif (any case) is
/// read frame by frame through GifFrameReader: a GIF of several frames
/// gives each frame as a viewer shows it, a GIF of one frame that frame as
/// stored; any other file is one picture (newSourceImage). Every record is
/// checked by checkBounds and gets the -bitpair-colors preferences.
///
/// Errors are those of loading ("open %q failed: %v", "decode all frames of
/// %q failed: %v", "newSourceImage %q failed: %v", ...); a check that fails
/// on a frame of a GIF of several frames names the frame, counted from 1
/// within its file as the decoders count: "frame 3: img.checkBounds failed
/// %q: %v".
///
/// Only the record at hand is held, so a run's memory is that of its
/// largest picture however many files and frames it has: there is no limit
/// on their number or their pixels together.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "image.h"
#include "source_image.h"
#include "status.h"

class GifFrameReader;
class InputStream;


class FrameSource {
 public:
  FrameSource(std::vector<std::string> filenames, LoadSettings settings);
  ~FrameSource();
  FrameSource(const FrameSource&) = delete;
  FrameSource& operator=(const FrameSource&) = delete;

  /// The next record into *out and its delay in 1/100 s (from the GIF's
  /// control block; -1 for a picture of its own file). *done is set instead
  /// after the last one.
  Status next(sourceImage* out, int* delay, bool* done);
  /// Starts again from the first file.
  void rewind();
  /// The files, as given.
  const std::vector<std::string>& filenames() const { return filenames_; }

 private:
  Status openGif(const std::string& filename);
  void closeGif();
  void reportFrames(const std::string& filename);

  std::vector<std::string> filenames_;
  LoadSettings settings_;
  size_t file_ = 0;  // the file to take next, or the GIF being read
  std::unique_ptr<InputStream> gifInput_;
  std::unique_ptr<GifFrameReader> gif_;
  int gifFrames_ = 0;
  std::vector<bool> reported_;  // files whose frame count the log has
};

/// Loads every file (GIFs by name as animations) into records, in order.
Status newSourceImages(const std::vector<std::string>& filenames, const LoadSettings& settings,
                       std::vector<sourceImage>* out);
