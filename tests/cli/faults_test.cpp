// The faults a user meets: inputs that change while pixfold reads them,
// outputs that cannot be written, bad animation frames, pictures built to
// exhaust memory, and runs cut short by a signal. Whatever happens, no half
// written file and no temporary file may be left, and earlier output stays.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.h"
#include "legal_pictures.h"

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- helpers

// How the child process is limited before pixfold starts.
struct Limits {
  bool asNobody = false;  // drop root, so that file permissions apply
  rlim_t fileSize = RLIM_INFINITY;
  bool traced = false;  // stops at exec for a ptrace tracer
  rlim_t addressSpace = RLIM_INFINITY;  // as ulimit -v sets it
  bool closedStdout = false;            // standard output a pipe nobody reads any more
  const char* stdoutFile = nullptr;     // standard output opened on this file instead
  int ignoredSignal = 0;                // left ignored, as nohup does with SIGHUP
  std::vector<std::string> wrapper{};   // a program that runs pixfold, as strace
};

// pixfold as a child process. Its output goes to files, so that a run that
// prints a lot can never block on a full pipe.
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::string& cwd, const Limits& limits = {}) {
    std::string binary = fs::absolute(PIXFOLD_BINARY).string();
    if (limits.asNobody) {
      // The build tree may lie where nobody cannot reach (a private temp
      // dir, a home directory): run a copy from a place open to all.
      fs::permissions(logs_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
      const std::string copy = logs_.file("pixfold");
      fs::copy_file(binary, copy, fs::copy_options::overwrite_existing);
      fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
      binary = copy;
    }
    pid_ = fork();
    if (pid_ != 0) return;
    int out = open(logs_.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(logs_.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0) _exit(125);
    if (limits.closedStdout) {
      int gone[2];
      if (pipe(gone) != 0) _exit(125);
      close(gone[0]);
      out = gone[1];
    } else if (limits.stdoutFile) {
      out = open(limits.stdoutFile, O_WRONLY);
      if (out < 0) _exit(125);
    }
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    rlimit size{limits.fileSize, limits.fileSize};
    setrlimit(RLIMIT_FSIZE, &size);
    rlimit space{limits.addressSpace, limits.addressSpace};
    setrlimit(RLIMIT_AS, &space);
    rlimit noCore{0, 0};  // a signal that dumps core leaves no file in the scratch dir
    setrlimit(RLIMIT_CORE, &noCore);
    signal(SIGPIPE, SIG_DFL);
    if (limits.ignoredSignal) signal(limits.ignoredSignal, SIG_IGN);
    // pixfold must cope with a file-size limit by itself.
    signal(SIGXFSZ, SIG_DFL);
    if (limits.asNobody && geteuid() == 0) {
      if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) {
        _exit(124);
      }
    }
    if (limits.traced) ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    std::vector<std::string> copy = limits.wrapper;
    copy.push_back(binary);
    copy.insert(copy.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (limits.wrapper.empty()) {
      argv.front() = const_cast<char*>("pixfold");
      execv(binary.c_str(), argv.data());
    } else {
      execvp(argv.front(), argv.data());
    }
    _exit(127);
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  /// The most memory the finished run held at once, in bytes.
  size_t peakMemory() const { return peakMemory_; }

  RunResult wait() {
    int status = 0;
    rusage usage{};
    wait4(pid_, &status, 0, &usage);
    pid_ = -1;
    peakMemory_ = static_cast<size_t>(usage.ru_maxrss) * 1024;
    RunResult r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = readFile(logs_.file("out"));
    r.err = readFile(logs_.file("err"));
    return r;
  }

 private:
  TempDir logs_;
  pid_t pid_ = -1;
  size_t peakMemory_ = 0;
};

RunResult run(const std::vector<std::string>& args, const std::string& cwd, const Limits& limits = {}) {
  return Child(args, cwd, limits).wait();
}

// A directory that an unprivileged child may read and write.
void openToAll(const std::string& dir) { fs::permissions(dir, fs::perms::all); }

std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Black background and three colours per cell that vary from cell to cell:
// a koala screen. `shift` changes every cell, for animation frames.
Picture koalaScreen(int shift = 0) {
  Picture p(320, 200, pepto(0));
  for (int y = 0; y < 200; y++) {
    for (int x = 0; x < 320; x++) {
      int cell = (y / 8) * 40 + x / 8;
      int quadrant = (y % 8 / 4) * 2 + (x % 8 / 4);
      if (quadrant) p.set(x, y, pepto((cell + 4 * quadrant + shift) % 15 + 1));
    }
  }
  return p;
}

// Two colours per cell, many over the screen: hires.
Picture hiresScreen() {
  Picture p(320, 200);
  for (int y = 0; y < 200; y++) {
    for (int x = 0; x < 320; x++) {
      int cell = (y / 8) * 40 + x / 8;
      p.set(x, y, pepto((x + y) % 2 ? cell % 16 : (cell + 5) % 16));
    }
  }
  return p;
}

// A multicolor sprite in the given colours, one stripe each.
Picture sprite(std::vector<int> colours) {
  Picture p(24, 21, pepto(colours[0]));
  for (int y = 0; y < 21; y++)
    for (int x = 0; x < 24; x++) p.set(x, y, pepto(colours[static_cast<size_t>(x / 5) % colours.size()]));
  return p;
}

std::string pngBytes(const Picture& picture) {
  TempDir scratch;
  writePng(scratch.file("p.png"), picture);
  return readFile(scratch.file("p.png"));
}

// A grey PNG of 1 bit per pixel, all black, compressed as far as zlib goes:
// a few kilobytes that decode to width*height pixels.
std::string bombPng(uint32_t width, uint32_t height) {
  auto chunk = [](const std::string& type, const std::string& data) {
    std::string out;
    for (int i = 0; i < 4; i++) out += static_cast<char>(data.size() >> (24 - 8 * i));
    std::string body = type + data;
    out += body;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    for (int i = 0; i < 4; i++) out += static_cast<char>(crc >> (24 - 8 * i));
    return out;
  };
  std::string header;
  for (uint32_t v : {width, height})
    for (int i = 0; i < 4; i++) header += static_cast<char>(v >> (24 - 8 * i));
  header += std::string{1, 0, 0, 0, 0};  // depth 1, grey, deflate, no filter, no interlace

  z_stream z{};
  deflateInit(&z, 9);
  const std::string row((width + 7) / 8 + 1, '\0');  // filter byte and the row
  std::string compressed;
  char buffer[65536];
  for (uint32_t y = 0; y <= height; y++) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
    z.avail_in = y < height ? static_cast<uInt>(row.size()) : 0;
    int flush = y < height ? Z_NO_FLUSH : Z_FINISH;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      deflate(&z, flush);
      compressed.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) + chunk("IDAT", compressed) + chunk("IEND", "");
}

// ---------------------------------------------------------------- inputs

// The first input is a FIFO, so the run waits while loading it; the test
// meanwhile does something to the second input, then lets the run go on.
TEST(Faults, InputChangesWhileLoading) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> change;
    const char* cause;
  };
  const Case cases[] = {
      {"deleted", [](const std::string& p) { fs::remove(p); }, "open \"b.png\" failed: No such file or directory"},
      {"made unreadable", [](const std::string& p) { fs::permissions(p, fs::perms::none); },
       "open \"b.png\" failed: Permission denied"},
      {"replaced by a directory",
       [](const std::string& p) {
         fs::remove(p);
         fs::create_directory(p);
       },
       "open \"b.png\" failed: Is a directory"},
      {"cut short", [](const std::string& p) { fs::resize_file(p, 60); }, "decode \"b.png\" failed: "},
  };
  const std::string first = pngBytes(sprite({0, 2, 5}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    openToAll(dir.path());
    ASSERT_EQ(mkfifo(dir.file("a.png").c_str(), 0644), 0);
    writeFile(dir.file("b.png"), pngBytes(sprite({0, 5, 2})));

    Child child({"a.png", "b.png"}, dir.path(), {.asNobody = true});
    // Opening the FIFO for writing succeeds once pixfold opened it to read.
    int fifo = -1;
    for (int i = 0; i < 6000 && fifo < 0; i++) {
      fifo = open(dir.file("a.png").c_str(), O_WRONLY | O_NONBLOCK);
      if (fifo < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(fifo, 0) << "pixfold never opened its first input";
    fcntl(fifo, F_SETFL, 0);
    c.change(dir.file("b.png"));
    const std::vector<std::string> inputs = filesIn(dir.path());
    ASSERT_EQ(write(fifo, first.data(), first.size()), static_cast<ssize_t>(first.size()));
    close(fifo);
    RunResult r = child.wait();

    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(
        r.errWithoutDates(),
        std::string("processFiles failed: newSourceImages failed: newSourceImage \"b.png\" failed: ") + c.cause))
        << r.err;
    EXPECT_EQ(filesIn(dir.path()), inputs);
  }
}

// ---------------------------------------------------------------- outputs

TEST(Faults, ReadOnlyOutputDirectory) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* error;
  };
  const Case cases[] = {
      {"single picture", {"-td", "ro", "s.png"}, "create \"ro/s.prg\" failed: Permission denied"},
      {"animation", {"-td", "ro", "s.png", "t.png"}, "\"ro/s.prg\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    openToAll(dir.path());
    writePng(dir.file("s.png"), sprite({0, 2, 5}));
    writePng(dir.file("t.png"), sprite({0, 5, 2}));
    fs::create_directory(dir.file("ro"));
    writeFile(dir.file("ro/s.prg"), "earlier output");
    fs::permissions(dir.file("ro"), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);

    RunResult r = run(c.args, dir.path(), {.asNobody = true});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.errWithoutDates(), c.error)) << r.err;
    EXPECT_TRUE(contains(r.errWithoutDates(), "Permission denied")) << r.err;
    EXPECT_EQ(filesIn(dir.file("ro")), std::vector<std::string>{"s.prg"});
    EXPECT_EQ(readFile(dir.file("ro/s.prg")), "earlier output");
  }
}

// Outputs that run out of room half way: each case leaves the files that
// were complete before it, never a part of the one that failed; the files
// of an animation are one set, so a failed frame file takes the main file
// back.
struct OutOfRoom {
  const char* name;
  std::vector<std::string> args;
  const char* error;
  std::vector<std::string> written;  // complete new outputs, besides "earlier.prg"
};

// Inputs: a.png and b.png are koala frames that differ in every cell (frame
// files of 10023 bytes behind a main file of 10003), anim.gif has 300
// sprite frames (19202 bytes in one file).
void writeRoomInputs(const TempDir& dir) {
  writePng(dir.file("a.png"), koalaScreen());
  writePng(dir.file("b.png"), koalaScreen(1));
  std::vector<GifFrame> frames;
  for (int i = 0; i < 300; i++) frames.push_back(gifFrameOf(sprite({0, 2 + i % 3, 5})));
  writeGif(dir.file("anim.gif"), frames);
}

void expectRoomOutcome(const OutOfRoom& c, const RunResult& r, const std::string& outDir) {
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.errWithoutDates(), c.error)) << r.err;
  std::vector<std::string> expected = c.written;
  expected.push_back("earlier.prg");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(filesIn(outDir), expected);
  EXPECT_EQ(readFile(outDir + "/earlier.prg"), "earlier output");
  for (const std::string& name : c.written) {
    if (name == "a.prg") {
      EXPECT_EQ(fs::file_size(outDir + "/" + name), 10003u);
    }
  }
}

TEST(Faults, FileSizeLimitDuringWrite) {
  const OutOfRoom cases[] = {
      {"koala main file", {"-td", "out", "a.png", "b.png"}, "File too large", {}},
      {"koala frame file", {"-td", "out", "a.png", "b.png"}, "\"out/a.frame0.prg\" failed: File too large", {}},
      {"sprite animation", {"-td", "out", "anim.gif"}, "\"out/anim.prg\" failed: File too large", {}},
  };
  const rlim_t limits[] = {4096, 10010, 16384};
  TempDir dir;
  writeRoomInputs(dir);
  for (size_t i = 0; i < std::size(cases); i++) {
    SCOPED_TRACE(cases[i].name);
    fs::remove_all(dir.file("out"));
    fs::create_directory(dir.file("out"));
    writeFile(dir.file("out/earlier.prg"), "earlier output");
    RunResult r = run(cases[i].args, dir.path(), {.fileSize = limits[i]});
    expectRoomOutcome(cases[i], r, dir.file("out"));
  }
}

// A small tmpfs, mounted in a mount namespace of this test process alone,
// so nothing stays mounted when the test ends however it ends.
TEST(Faults, DiskFullDuringWrite) {
  if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", "", MS_REC | MS_PRIVATE, nullptr) != 0) {
    GTEST_SKIP() << "no private mount namespace here: " << std::strerror(errno);
  }
  const OutOfRoom cases[] = {
      {"koala main file", {"-td", "full", "a.png", "b.png"}, "\"full/a.prg\" failed: No space left on device", {}},
      {"koala frame file",
       {"-td", "full", "a.png", "b.png"},
       "\"full/a.frame0.prg\" failed: No space left on device",
       {}},
      {"sprite animation", {"-td", "full", "anim.gif"}, "\"full/anim.prg\" failed: No space left on device", {}},
  };
  // Pages of 4 KiB: the earlier file takes one, the rest is what is left.
  const char* sizes[] = {"size=8k", "size=16k", "size=12k"};
  TempDir dir;
  writeRoomInputs(dir);
  fs::create_directory(dir.file("full"));
  for (size_t i = 0; i < std::size(cases); i++) {
    SCOPED_TRACE(cases[i].name);
    TmpfsMount full(dir.file("full"), sizes[i]);
    ASSERT_TRUE(full.mounted()) << std::strerror(errno);
    writeFile(dir.file("full/earlier.prg"), "earlier output");
    RunResult r = run(cases[i].args, dir.path());
    expectRoomOutcome(cases[i], r, dir.file("full"));
  }
}

// ---------------------------------------------------------------- animations

TEST(Faults, AnimationWithOneBadFrameWritesNothing) {
  const Picture good = sprite({0, 2, 5});
  Picture clash = sprite({0, 2, 5, 7, 1});  // five colours
  GifFrame partial = gifFrameOf(Picture(100, 50, pepto(2)));

  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    const char* error;
  };
  std::string gif = gifBytes({gifFrameOf(good), gifFrameOf(good), gifFrameOf(good)});
  const Case cases[] = {
      {"too many colours",
       {{"anim.gif", gifBytes({gifFrameOf(good), gifFrameOf(clash), gifFrameOf(good)})}},
       "analyze failed: "},
      {"frame of another size",
       {{"anim.gif", gifBytes({gifFrameOf(good), partial, gifFrameOf(good)})}},
       "img.checkBounds failed \"anim.gif\": image is not 320x200, 384x272 or x*24 x y*21 pixels, but 100 x 50 pixels"},
      {"file cut inside the last frame",
       {{"anim.gif", gif.substr(0, gif.size() - 40)}},
       "decode all frames of \"anim.gif\" failed: "},
      {"broken second file",
       {{"a.png", pngBytes(good)}, {"b.png", "\x89PNG\r\n\x1a\n broken"}, {"c.png", pngBytes(good)}},
       "newSourceImage \"b.png\" failed: decode \"b.png\" failed: "},
      {"hires frame",
       {{"a.png", pngBytes(koalaScreen())}, {"h.png", pngBytes(hiresScreen())}},
       "animation mixes \"koala\" and \"hires\" frames"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> args, names;
    for (const auto& [name, bytes] : c.files) {
      writeFile(dir.file(name), bytes);
      args.push_back(name);
    }
    names = args;
    std::sort(names.begin(), names.end());
    RunResult r = run(args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.errWithoutDates(), c.error)) << r.err;
    EXPECT_EQ(filesIn(dir.path()), names);
  }
}

// Pictures larger than the screen forced to koala: the check of what each
// frame shows looks only at the pixels on the screen (it wrote past the
// rendered screen, found by fuzz_pipeline under AddressSanitizer).
TEST(Faults, KoalaAnimationOfPicturesLargerThanTheScreen) {
  TempDir dir;
  for (int k = 0; k < 2; k++) {
    Picture p(480, 210, pepto(0));
    for (int y = 0; y < 210; y++) {
      for (int x = 0; x < 480; x++) {
        const int cell = (y / 8) * 60 + x / 8, quadrant = (y % 8 / 4) * 2 + (x % 8 / 4);
        if (quadrant) p.set(x, y, pepto((cell + quadrant + k) % 3 + 1));  // four colours in all
      }
    }
    writePng(dir.file("s" + std::to_string(k) + ".png"), p);
  }
  RunResult r = run({"-q", "-m", "koala", "s0.png", "s1.png"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(filesIn(dir.path()),
            (std::vector<std::string>{"s0.frame0.prg", "s0.frame1.prg", "s0.png", "s0.prg", "s1.png"}));
  EXPECT_EQ(fs::file_size(dir.file("s0.prg")), 10003u);
}

TEST(Faults, GifOfThousandsOfTinyFrames) {
  TempDir dir;
  std::vector<GifFrame> sprites;
  for (int i = 0; i < 3000; i++) sprites.push_back(gifFrameOf(sprite({0, 2 + i % 5, 7})));
  writeGif(dir.file("sprites.gif"), sprites);
  // Frames that are not even pictures, more than any GIF may hold.
  std::vector<GifFrame> dots(65537, GifFrame{0, 0, 1, 1, {pepto(1)}, {0}});
  writeGif(dir.file("dots.gif"), dots);

  auto start = std::chrono::steady_clock::now();
  RunResult r = run({"-q", "sprites.gif"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(fs::file_size(dir.file("sprites.prg")), 2u + 3000u * 64u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));

  // Frames are read one at a time, so the first one that is not a picture
  // stops the run (the frame count limit is the reader's own test).
  start = std::chrono::steady_clock::now();
  r = run({"dots.gif"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.errWithoutDates(), "frame 1: img.checkBounds failed \"dots.gif\": image is not"))
      << r.err;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_FALSE(fs::exists(dir.file("dots.prg")));
}

// ---------------------------------------------------------------- memory

// Pictures that declare or decode to sizes meant to exhaust memory: each
// gets a plain message, and the run's peak memory stays far below what an
// unguarded decoder would take (30 GB for the first one).
TEST(Faults, HugePictures) {
  std::string huge = pngBytes(sprite({0, 1}));
  setPngSize(huge, 100000, 100000);
  std::string sheet = pngBytes(sprite({0, 1}));
  setPngSize(sheet, 6120, 5355);  // the largest sheet, data for 24 x 21 only
  struct Case {
    const char* name;
    std::string bytes;
    size_t memory;  // bytes at most
    const char* error;
  };
  const size_t mib = 1024 * 1024;
  const Case cases[] = {
      {"declared 100000 x 100000", huge, 200 * mib, "but 100000 x 100000 pixels"},
      {"declared larger than any sprite sheet", bombPng(8208, 21), 200 * mib, "but 8208 x 21 pixels"},
      {"declared sheet without the data", sheet, 1024 * mib, "decode \"p.png\" failed: "},
      {"bomb of 8184 x 8190", bombPng(8184, 8190), 1024 * mib,
       "341 Xsprites x 390 Ysprites: too many sprites, the max is 255 x 255"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir.file("p.png"), c.bytes);
    Child child({"p.png"}, dir.path());
    RunResult r = child.wait();
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.errWithoutDates(), c.error)) << r.err;
    EXPECT_LT(child.peakMemory(), c.memory);
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"p.png"});
  }
}


// A run holds one picture at a time: nine copies of the largest sheet, more
// pixels together than one GIF may hold, convert in the memory of one.
TEST(Faults, ManyLargePicturesOnOneCommandLine) {
  TempDir dir;
  writePng(dir.file("sheet.png"), variedSpriteSheet(255, 255));
  Child one({"-q", "-o", "one.prg", "sheet.png"}, dir.path());
  const RunResult single = one.wait();
  ASSERT_EQ(single.status, 0) << single.err;
  std::vector<std::string> args{"-q", "-o", "all.prg"};
  for (int i = 0; i < 9; i++) {
    const std::string name = "copy" + std::to_string(i) + ".png";
    fs::create_hard_link(dir.file("sheet.png"), dir.file(name));
    args.push_back(name);
  }
  Child child(args, dir.path());
  RunResult r = child.wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir.file("all.prg")));
#ifndef __SANITIZE_ADDRESS__
  // AddressSanitizer keeps freed memory aside, so only a plain build shows
  // that nothing stays behind from file to file.
  EXPECT_LT(child.peakMemory(), one.peakMemory() + (size_t{64} << 20));
#endif
}

// Inputs no picture could need are refused before they fill memory.
TEST(Faults, OversizedInputs) {
  TempDir dir;
  {
    std::ofstream sparse(dir.file("big.png"), std::ios::binary);
  }
  fs::resize_file(dir.file("big.png"), (size_t{256} << 20) + 1);
  for (const std::string& input : {std::string("/dev/zero"), std::string("big.png")}) {
    SCOPED_TRACE(input);
    Child child({input}, dir.path());
    RunResult r = child.wait();
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.errWithoutDates(), "open \"" + input + "\" failed: file is larger than 256 MiB")) << r.err;
    EXPECT_LT(child.peakMemory(), size_t{1} << 30);
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"big.png"});
  }
}

// Memory runs out at every point of a run in turn (the address space
// limited as by ulimit -v, from what the bare program needs to what the
// run needs): each run either converts, or fails with "out of memory",
// status 1 and no file, never with a signal.
TEST(Faults, OutOfMemoryAtEveryPoint) {
  // Limits in steps of 256 KiB: a picture may need less than a MiB more
  // than the bare start.
  const rlim_t mib = rlim_t{1} << 18;
  TempDir dir;
  auto fits = [&](const std::vector<std::string>& args, rlim_t limit) {
    return run(args, dir.path(), {.addressSpace = limit}).status == 0;
  };
  // Smallest limit (in steps) at which args succeed, below 4 GiB; 0: none.
  auto smallest = [&](const std::vector<std::string>& args) -> rlim_t {
    rlim_t low = 1, high = 16384;
    if (!fits(args, high * mib)) return 0;
    while (low < high) {
      rlim_t mid = (low + high) / 2;
      if (fits(args, mid * mib)) {
        high = mid;
      } else {
        low = mid + 1;
      }
    }
    return low;
  };
  const rlim_t bare = smallest({"-h"});
  if (bare == 0) GTEST_SKIP() << "pixfold does not start under an address-space limit (a sanitizer build)";

  writePng(dir.file("sheet.png"), variedSpriteSheet(100, 60));
  writePng(dir.file("koala.png"), koalaScreen());
  std::vector<GifFrame> frames;
  for (int i = 0; i < 60; i++) frames.push_back(gifFrameOf(koalaScreen(i)));
  writeGif(dir.file("frames.gif"), frames);
  const std::vector<std::string> inputs = filesIn(dir.path());

  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"multicolor sprite sheet", {"-q", "-o", "out.prg", "sheet.png"}},
      {"koala picture with displayer", {"-q", "-d", "-o", "out.prg", "koala.png"}},
      {"GIF of koala frames", {"-q", "-o", "out.prg", "frames.gif"}},
  };
  // The files a run wrote, by name, removed from the scratch dir.
  auto takeOutputs = [&] {
    std::map<std::string, std::string> outputs;
    for (const std::string& name : filesIn(dir.path())) {
      if (std::find(inputs.begin(), inputs.end(), name) != inputs.end()) continue;
      outputs[name] = readFile(dir.file(name));
      fs::remove(dir.file(name));
    }
    return outputs;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(run(c.args, dir.path()).status, 0);
    const std::map<std::string, std::string> expected = takeOutputs();
    const rlim_t needed = smallest(c.args);
    ASSERT_GT(needed, 0u);
    takeOutputs();
    int failed = 0;
    const int steps = 24;
    for (int step = 0; step <= steps; step++) {
      const rlim_t limit = bare * mib + (needed - bare) * mib * static_cast<rlim_t>(step) / steps;
      SCOPED_TRACE(limit / 1024);
      RunResult r = run(c.args, dir.path(), {.addressSpace = limit});
      const std::map<std::string, std::string> written = takeOutputs();
      if (r.status == 0) {
        EXPECT_EQ(written, expected);
        continue;
      }
      failed++;
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_TRUE(contains(r.errWithoutDates(), "out of memory")) << r.err;
      // Files completed before memory ran out stay, as after any failed
      // write; nothing else, and no temporary file.
      for (const auto& [name, bytes] : written) {
        auto it = expected.find(name);
        EXPECT_TRUE(it != expected.end() && it->second == bytes) << name;
      }
    }
    EXPECT_GT(failed, 0) << "no limit tried made the run fail";
  }
}

// ---------------------------------------------------------------- signals

// Runs pixfold under ptrace until it writes into the n-th file it creates
// (an output being written), sends the signal there and lets it go.
RunResult interruptInOutput(const std::vector<std::string>& args, const std::string& cwd, int nthOutput, int signal,
                            bool* reached, Limits limits = {}) {
  limits.traced = true;
  Child child(args, cwd, limits);
  int status = 0;
  waitpid(child.pid(), &status, 0);  // stopped at exec
  ptrace(PTRACE_SETOPTIONS, child.pid(), nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  *reached = false;
  int created = 0;
  while (true) {
    ptrace(PTRACE_SYSCALL, child.pid(), nullptr, nullptr);
    if (waitpid(child.pid(), &status, 0) < 0 || WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (!WIFSTOPPED(status) || WSTOPSIG(status) != (SIGTRAP | 0x80)) continue;
    __ptrace_syscall_info info{};
    ptrace(PTRACE_GET_SYSCALL_INFO, child.pid(), sizeof info, &info);
    if (info.op != PTRACE_SYSCALL_INFO_ENTRY) continue;
    if (info.entry.nr == SYS_openat && (info.entry.args[2] & O_CREAT)) created++;
    if (info.entry.nr == SYS_write && info.entry.args[0] >= 3 && created == nthOutput) {
      *reached = true;
      kill(child.pid(), signal);
      ptrace(PTRACE_DETACH, child.pid(), nullptr, nullptr);
      break;
    }
  }
  return child.wait();
}

TEST(Faults, InterruptedWriteLeavesNoTemporaryFile) {
  struct Case {
    const char* name;
    int signal;
    std::vector<std::string> args;
    int nthOutput;
    std::vector<std::string> files;  // after the run
  };
  const Case cases[] = {
      {"SIGINT, single picture", SIGINT, {"a.png"}, 1, {"a.png", "a.prg", "b.png"}},
      {"SIGTERM, single picture", SIGTERM, {"a.png"}, 1, {"a.png", "a.prg", "b.png"}},
      {"SIGHUP, single picture", SIGHUP, {"a.png"}, 1, {"a.png", "a.prg", "b.png"}},
      // The main file is in place, frame 0 is cut: the earlier main file
      // is put back.
      {"SIGTERM, koala frame file", SIGTERM, {"a.png", "b.png"}, 2, {"a.png", "a.prg", "b.png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writePng(dir.file("a.png"), koalaScreen());
    writePng(dir.file("b.png"), koalaScreen(1));
    writeFile(dir.file("a.prg"), "earlier output");
    bool reached = false;
    RunResult r = interruptInOutput(c.args, dir.path(), c.nthOutput, c.signal, &reached);
    ASSERT_TRUE(reached) << "the run ended before writing output " << c.nthOutput << ": " << r.err;
    EXPECT_EQ(r.status, 128 + c.signal) << r.err;
    EXPECT_EQ(filesIn(dir.path()), c.files);
    EXPECT_EQ(readFile(dir.file("a.prg")), "earlier output");
  }
}

// A signal while an animation's files go in place over an earlier set
// leaves the earlier set whole: the files already replaced get their old
// contents back, never a mix of the two sets.
TEST(Faults, InterruptedAnimationKeepsTheEarlierSet) {
  TempDir dir;
  writePng(dir.file("a.png"), koalaScreen());
  writePng(dir.file("b.png"), koalaScreen(1));
  writePng(dir.file("c.png"), koalaScreen(2));
  ASSERT_EQ(runPixfold({"-q", "-o", "anim.prg", "c.png", "b.png", "a.png"}, dir.path()).status, 0);
  const std::vector<std::string> names = {"anim.prg", "anim.frame0.prg", "anim.frame1.prg", "anim.frame2.prg"};
  std::vector<std::string> earlier;
  for (const std::string& name : names) earlier.push_back(readFile(dir.file(name)));
  const std::vector<std::string> before = filesIn(dir.path());
  // The main file and frame 0 are in place when frame 1 is cut.
  bool reached = false;
  RunResult r = interruptInOutput({"-q", "-o", "anim.prg", "a.png", "b.png", "c.png"}, dir.path(), 3, SIGINT, &reached);
  ASSERT_TRUE(reached) << r.err;
  EXPECT_EQ(r.status, 128 + SIGINT) << r.err;
  EXPECT_EQ(filesIn(dir.path()), before);
  for (size_t i = 0; i < names.size(); i++) EXPECT_EQ(readFile(dir.file(names[i])), earlier[i]) << names[i];
}

// The program of that name on PATH, or "".
std::string onPath(const std::string& program) {
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// Every signal whose default action ends the process removes the
// temporary file first: delivered while the output is written (under
// ptrace), and when the complete file is about to be renamed over the
// target (strace fails the rename with EINTR and sends the signal then).
TEST(Faults, EveryTerminatingSignalRemovesTheTemporaryFile) {
  struct Signal {
    const char* name;
    int number;
  };
  std::vector<Signal> signals = {
      {"SIGHUP", SIGHUP},   {"SIGINT", SIGINT},       {"SIGQUIT", SIGQUIT},   {"SIGTERM", SIGTERM},
      {"SIGUSR1", SIGUSR1}, {"SIGUSR2", SIGUSR2},     {"SIGALRM", SIGALRM},   {"SIGXCPU", SIGXCPU},
      {"SIGVTALRM", SIGVTALRM}, {"SIGPROF", SIGPROF}, {"SIGPWR", SIGPWR},     {"SIGIO", SIGIO},
      {"SIGSTKFLT", SIGSTKFLT}, {"SIGSYS", SIGSYS},   {"SIGTRAP", SIGTRAP},   {"SIGABRT", SIGABRT},
      {"SIGRTMIN", SIGRTMIN}, {"SIGRTMAX", SIGRTMAX},
  };
#ifndef __SANITIZE_ADDRESS__
  // Under AddressSanitizer these stay with its own handler, which reports.
  for (Signal fault : {Signal{"SIGSEGV", SIGSEGV}, Signal{"SIGBUS", SIGBUS}, Signal{"SIGFPE", SIGFPE},
                       Signal{"SIGILL", SIGILL}})
    signals.push_back(fault);
#endif
  const std::string strace = onPath("strace");
  TempDir dir;
  writePng(dir.file("a.png"), koalaScreen());
  for (const Signal& signal : signals) {
    SCOPED_TRACE(signal.name);
    writeFile(dir.file("a.prg"), "earlier output");
    bool reached = false;
    RunResult r = interruptInOutput({"-q", "a.png"}, dir.path(), 1, signal.number, &reached);
    ASSERT_TRUE(reached) << r.err;
    EXPECT_EQ(r.status, 128 + signal.number) << "while writing: " << r.err;
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"a.png", "a.prg"})) << "while writing";
    EXPECT_EQ(readFile(dir.file("a.prg")), "earlier output");
    if (strace.empty()) continue;

    const std::string inject =
        "inject=rename,renameat,renameat2:error=EINTR:signal=" + std::to_string(signal.number);
    r = run({"-q", "a.png"}, dir.path(),
            {.wrapper = {strace, "-f", "-o", "/dev/null", "-e", "trace=rename,renameat,renameat2", "-e", inject}});
    EXPECT_EQ(r.status, 128 + signal.number) << "at the rename: " << r.err;
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"a.png", "a.prg"})) << "at the rename";
    EXPECT_EQ(readFile(dir.file("a.prg")), "earlier output");
  }
  if (strace.empty()) GTEST_SKIP() << "strace is not installed: signals at the rename were not tried";
}

// A signal the parent left ignored (nohup, a background job) stays
// ignored: the run goes on and writes its file.
TEST(Faults, IgnoredSignalsStayIgnored) {
  TempDir dir;
  writePng(dir.file("a.png"), koalaScreen());
  for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    fs::remove(dir.file("a.prg"));
    bool reached = false;
    RunResult r = interruptInOutput({"-q", "a.png"}, dir.path(), 1, signal, &reached, {.ignoredSignal = signal});
    ASSERT_TRUE(reached) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fs::file_size(dir.file("a.prg")), 10003u);
  }
}

// ---------------------------------------------------------------- standard output

// A standard output that fails (its reader gone, as after "| head -n 1";
// a full device) stops the progress lines, not the conversion.
TEST(Faults, FailingStandardOutput) {
  struct Case {
    const char* name;
    Limits limits;
  };
  const Case cases[] = {
      {"pipe without reader", {.closedStdout = true}},
      {"/dev/full", {.stdoutFile = "/dev/full"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writePng(dir.file("a.png"), koalaScreen());
    writePng(dir.file("b.png"), koalaScreen(1));
    RunResult r = run({"-v", "-o", "pp.prg", "a.png"}, dir.path(), c.limits);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fs::file_size(dir.file("pp.prg")), 10003u);
    // And a failing run still says why and fails.
    r = run({"-o", "pp.prg", "a.png", "missing.png"}, dir.path(), c.limits);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.errWithoutDates(), "open \"missing.png\" failed: No such file or directory")) << r.err;
  }
  // The case as a user meets it.
  TempDir dir;
  writePng(dir.file("k.png"), koalaScreen());
  RunResult r = run({}, dir.path(),
                    {.wrapper = {"bash", "-c", "\"$0\" -o pp.prg k.png | head -n 1 >/dev/null; echo ${PIPESTATUS[0]} >status"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(dir.file("status")), "0\n");
  EXPECT_EQ(fs::file_size(dir.file("pp.prg")), 10003u);
}

}  // namespace
