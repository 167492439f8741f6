// The outputs of a run as one set: taken back as they were when the run
// fails, claimed with one lock, and the fake file system that batch jobs
// share.

#include "output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "batch.h"
#include "console_capture.h"
#include "fake_file_system.h"
#include "fixtures.h"
#include "preview.h"
#include "run.h"
#include "test_options.h"

namespace {

namespace fs = std::filesystem;

Status writeText(OutputSet& set, const std::string& path, const std::string& text) {
  return set.write(path, "WriteTo %q failed: %v", [&](ByteSink& sink) {
    int64_t written = 0;
    return sink.write(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &written);
  });
}

std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A set taken back on the real file system: every target is as it was,
// and nothing the set did not create is removed.
TEST(OutputSet, TakenBackPutsBackWhatWasThere) {
  struct Case {
    const char* name;
    // Makes the target "t"; false where the file system cannot (no hard
    // links or FIFOs under emscripten).
    std::function<bool(const TempDir&)> setup;
    std::function<void(const TempDir&)> check;  // after the set was taken back
  };
  const Case cases[] = {
      {"a new name is removed", [](const TempDir&) { return true; },
       [](const TempDir& d) { EXPECT_FALSE(fs::exists(fs::symlink_status(d.file("t")))); }},
      {"a replaced file gets its old contents",
       [](const TempDir& d) {
         writeFile(d.file("t"), "old");
         return true;
       },
       [](const TempDir& d) { EXPECT_EQ(readFile(d.file("t")), "old"); }},
      {"a hard-linked file keeps its links",
       [](const TempDir& d) {
         writeFile(d.file("t"), "old");
         std::error_code error;
         fs::create_hard_link(d.file("t"), d.file("other"), error);
         return !error;
       },
       [](const TempDir& d) {
         EXPECT_EQ(readFile(d.file("t")), "old");
         EXPECT_TRUE(fs::equivalent(d.file("t"), d.file("other")));
       }},
      {"a link stays a link, its file gets its old contents",
       [](const TempDir& d) {
         writeFile(d.file("real"), "old");
         fs::create_symlink("real", d.file("t"));
         return true;
       },
       [](const TempDir& d) {
         EXPECT_TRUE(fs::is_symlink(d.file("t")));
         EXPECT_EQ(readFile(d.file("real")), "old");
       }},
      {"a dangling link stays, the file it got goes",
       [](const TempDir& d) {
         fs::create_symlink("real", d.file("t"));
         return true;
       },
       [](const TempDir& d) {
         EXPECT_TRUE(fs::is_symlink(d.file("t")));
         EXPECT_FALSE(fs::exists(d.file("real")));
       }},
      {"a FIFO stays", [](const TempDir& d) { return mkfifo(d.file("t").c_str(), 0644) == 0 && fs::is_fifo(d.file("t")); },
       [](const TempDir& d) { EXPECT_TRUE(fs::is_fifo(d.file("t"))); }},
  };
  const std::unique_ptr<FileSystem> real = newRealFileSystem();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (!c.setup(dir)) continue;
    // A FIFO needs a reader for its write to go through.
    const bool fifo = fs::is_fifo(dir.file("t"));
    int reader = fifo ? open(dir.file("t").c_str(), O_RDONLY | O_NONBLOCK) : -1;
    {
      OutputSet set(*real);
      ASSERT_TRUE(writeText(set, dir.file("first"), "first").ok());
      ASSERT_TRUE(writeText(set, dir.file("t"), "new").ok());
      // The set is not kept: both go back.
    }
    if (reader >= 0) close(reader);
    c.check(dir);
    EXPECT_FALSE(fs::exists(dir.file("first")));
    for (const std::string& name : namesIn(dir.path())) EXPECT_FALSE(name.starts_with(".")) << name;
  }
}

TEST(OutputSet, KeptSetLeavesNoOldCopy) {
  TempDir dir;
  writeFile(dir.file("t"), "old");
  const std::unique_ptr<FileSystem> real = newRealFileSystem();
  OutputSet set(*real);
  ASSERT_TRUE(writeText(set, dir.file("t"), "new").ok());
  EXPECT_EQ(readFile(dir.file("t")), "new") << "in place before the set is kept";
  set.keep();
  EXPECT_EQ(readFile(dir.file("t")), "new");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"t"});
}

std::string spritePng() {
  TempDir dir;
  Picture sprite(24, 21, pepto(0));
  sprite.fillRect(0, 0, 4, 21, pepto(2));
  sprite.fillRect(8, 0, 4, 21, pepto(5));
  writePng(dir.file("s.png"), sprite);
  return readFile(dir.file("s.png"));
}

// -preview on one picture: its files are claimed under one lock (a run
// that held one directory while waiting for another could wait for ever
// for a run doing the opposite), and a preview that fails takes back the
// file written before it.
TEST(OutputSet, PreviewRunClaimsOnceAndGoesBackWhole) {
  struct Case {
    const char* name;
    OutputFormat format;
    bool previewFails;
    std::vector<std::string> outputs;  // in place after the run
  };
  const Case cases[] = {
      {"prg", OutputFormat::prg, false, {"pic.preview.png", "pic.prg"}},
      {"prg, the preview fails", OutputFormat::prg, true, {"pic.prg"}},
      {"raw", OutputFormat::raw, false, {"pic.colors.bin", "pic.preview.png", "pic.prg", "pic.sprites.bin"}},
      {"raw, the preview fails", OutputFormat::raw, true, {"pic.prg"}},
  };
  const std::string png = spritePng();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = [&](FakeFileSystem& fakes) {
      fakes.files["pic.png"] = png;
      fakes.outputs["pic.prg"] = "earlier";
      ConsoleCapture capture;
      TestOptions options;
      if (c.format == OutputFormat::raw) options.out = "pic";
      RunSettings settings = options.run(capture.console(/*quiet=*/true), fakes);
      settings.preview = true;
      settings.format = c.format;
      if (c.format == OutputFormat::raw) settings.naming.extension = "";
      return processFiles({"pic.png"}, settings);
    };
    FakeFileSystem whole;
    ASSERT_TRUE(run(whole).ok());
    FakeFileSystem fakes;
    // The preview is the last file created.
    if (c.previewFails) fakes.failingCreate = whole.creates;
    Status s = run(fakes);
    EXPECT_EQ(s.ok(), !c.previewFails) << s.message();
    std::vector<std::string> outputs;
    for (const auto& [name, bytes] : fakes.outputs) outputs.push_back(name);
    EXPECT_EQ(outputs, c.outputs);
    if (c.previewFails) {
      EXPECT_EQ(fakes.outputs["pic.prg"], "earlier");
    }
    EXPECT_EQ(fakes.mostLocksHeld, 1);
    EXPECT_EQ(fakes.openOutputs, 0);
  }
}

// Batch jobs share the file system: the fake one too keeps its books
// straight when many jobs write at once.
TEST(OutputSet, FakeFileSystemUnderManyJobs) {
  const std::string png = spritePng();
  FakeFileSystem fakes;
  std::vector<std::string> files;
  for (int i = 0; i < 200; i++) {
    files.push_back("s" + std::to_string(i) + ".png");
    fakes.files[files.back()] = png;
  }
  ConsoleCapture capture;
  RunSettings settings = TestOptions{}.run(capture.console(/*quiet=*/true), fakes);
  settings.preview = true;
  BatchSettings batch;
  batch.jobs = 8;
  batch.console = capture.console(/*quiet=*/true);
  ASSERT_TRUE(processBatch(files, settings, batch).ok());
  EXPECT_EQ(fakes.outputs.size(), 400u);
  EXPECT_EQ(fakes.openOutputs, 0);
  EXPECT_EQ(fakes.locksHeld, 0);
}

// A lost map too large to hold whole is drawn band by band: every block
// lands in its place, also at the edges of the bands and the last row.
TEST(LostMap, LargeMapDrawnInBands) {
  SourcePixels picture;
  picture.width = 1224;  // 51 x 58 sprites: the map takes 72 MB whole
  picture.height = 1218;
  picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height, pepto(6));
  picture.sourceColors = {pepto(6)};
  PixelLoss loss;
  loss.width = picture.width;
  loss.height = picture.height;
  loss.lost.assign(picture.pixels.size(), 0);
  const std::vector<std::pair<int, int>> lost = {{0, 7}, {9, 8}, {1223, 1217}, {600, 601}};
  for (const auto& [x, y] : lost) loss.lost[static_cast<size_t>(y) * picture.width + x] = 1;
  loss.pixels = static_cast<int64_t>(lost.size());
  FakeFileSystem fakes;
  {
    OutputSet set(fakes);
    ASSERT_TRUE(writeLostMap("big.lost.png", picture, loss, set).ok());
    set.keep();
  }
  const std::string& bytes = fakes.outputs["big.lost.png"];
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) << png.message;
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
  ASSERT_TRUE(png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) << png.message;
  ASSERT_EQ(png.width, 4u * picture.width);
  ASSERT_EQ(png.height, 4u * picture.height);
  auto at = [&](int x, int y) {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * png.width + x) * 3];
    return RGB{p[0], p[1], p[2]};
  };
  const RGB mark{255, 0, 255};
  for (const auto& [x, y] : lost) {
    SCOPED_TRACE(testing::Message() << x << "," << y);
    EXPECT_EQ(at(4 * x, 4 * y), mark);          // the ring
    EXPECT_EQ(at(4 * x + 3, 4 * y + 3), mark);
    EXPECT_EQ(at(4 * x + 1, 4 * y + 2), pepto(6));  // the pixel inside it, in its own colour
    // Its neighbour in the same cell is bright, unringed.
    const int nx = x % 8 == 7 ? x - 1 : x + 1;
    EXPECT_EQ(at(4 * nx, 4 * y), pepto(6));
  }
  // A cell without loss is dimmed.
  EXPECT_NE(at(4 * 100, 4 * 100), pepto(6));
  EXPECT_EQ(at(4 * 100, 4 * 100), at(4 * 101 + 3, 4 * 99));
}

}  // namespace
