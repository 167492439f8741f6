// Inputs the fuzz targets produced (tests/fuzz_cases/), one for each guard
// of the decoders and each way out of the libraries' error handling, kept
// so that the normal suite and its sanitizer build replay them: a guard
// that went missing shows as a wrong message or, under the sanitizers, as
// a bad read or a leak.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fixtures.h"
#include "console_capture.h"
#include "test_options.h"
#include "run.h"

namespace {

namespace fs = std::filesystem;

const fs::path cases = fs::path(__FILE__).parent_path() / "fuzz_cases";

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(FuzzRegression, EveryCaseFailsWithItsMessage) {
  // Names ending in .png are read by the single-picture loader whatever
  // they hold, names ending in .gif as animations.
  struct Case {
    const char* file;
    const char* message;  // the end of the run's error
  };
  const Case table[] = {
      {"gif-index-beyond-table.png", "failed: frame 1: colour index 8 is beyond its colour table of 4 entries"},
      {"frame-index-beyond-table.gif", "failed: frame 1: colour index 3 is beyond its colour table of 2 entries"},
      {"gif-without-colour-table.png", "failed: frame 1 has no colour table"},
      {"gif-without-picture.png", "failed: GIF holds no picture"},
      {"no-frames.gif", "no images found"},
      {"frame-taller-than-limit.gif", "but 24 x 30464 pixels"},
      {"odd-size.png", "but 5144 x 149 pixels"},
      {"zero-area.png", "0 X-sprites x 0 Y-sprites: cant have 0 sprites"},
      {"png-cut-short.png", "failed: unexpected end of PNG data"},
      {"png-bad-filter.png", "failed: bad adaptive filter value"},
      {"jpeg-cut-short.png", "failed: Premature end of JPEG file"},
      {"jpeg-segment-cut-short.png", "failed: Corrupt JPEG data: premature end of data segment"},
      {"jpeg-undefined-table.png", "failed: Huffman table 0x0f was not defined"},
      // Grey, arithmetic-coded, a DC scan repeated (jpegOfScans, then the
      // scan's bytes copied): 12 KB that took a minute to decode. Its size
      // can never convert, so it is refused by its header; the largest
      // sheet that can gets its scans counted.
      {"jpeg-1000-scans-8184x8190.jpg", "341 Xsprites x 390 Ysprites: too many sprites, the max is 255 x 255"},
      {"jpeg-100-scans-6120x5355.jpg", "failed: the scans hold more than 33554432 blocks"},
      // A progressive arithmetic-coded picture with the second half of its
      // sixth scan's data removed.
      {"jpeg-arithmetic-scan-cut.jpg", "failed: Corrupt JPEG data: bad arithmetic code"},
  };
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(cases)) files += entry.is_regular_file();
  EXPECT_EQ(files, std::size(table)) << "every case in " << cases << " needs a row here";

  for (const Case& c : table) {
    SCOPED_TRACE(c.file);
    TempDir out;
    TestOptions options;
    options.quiet = true;
    options.targetDir = out.path();
    ConsoleCapture console;
    const std::unique_ptr<FileSystem> fs = newRealFileSystem();
    Status s =
        processFiles({(cases / c.file).string()}, options.run(console.console(options.quiet, options.verbose), *fs));
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(endsWith(s.message(), c.message)) << s.message();
    EXPECT_TRUE(fs::is_empty(out.path()));
  }
}

}  // namespace
