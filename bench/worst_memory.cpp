// The most memory and time pixfold takes on the worst inputs it accepts and
// on long command lines: each case runs as a child process of the given
// binary, and its peak resident memory (ru_maxrss) and wall time are
// printed as a table.
//
//   pixfold_worst_memory PIXFOLD DIR [CASE...]
//
// DIR receives the inputs (some hundred MB) and is left for a second run.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "animated_gif.h"
#include "fixtures.h"
#include "legal_pictures.h"

namespace {

namespace fs = std::filesystem;

// A sprite is 24x21 pixels, so 255 * 24 = 6120 and 255 * 21 = 5355, or 32,772,600 pixels a sheet.
// Eight of them make 262,180,800, just under 2^28 = 268,435,456.
constexpr int sheetWidth = 6120, sheetHeight = 5355;  // 255 x 255 sprites, the largest accepted


// What one run cost. peakKb holds ru_maxrss as Linux reports it, in kilobytes.
struct Result {
  int status = -1;
  double seconds = 0;
  long peakKb = 0;
};

// Forks, execs the binary inside `dir` and waits for it. Names in `args` are therefore relative to
// `dir`, while `binary` must be absolute, since the child changes directory before execv looks it
// up.
Result runPixfold(const std::string& binary, const std::vector<std::string>& args, const std::string& dir) {
  std::fflush(stdout);  // the child would write the buffer again
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    // The child leaves through _exit so that it runs none of the parent's exit handlers. 126 means
    // the directory could not be entered, 127 below that execv failed.
    if (chdir(dir.c_str()) != 0) _exit(126);
    // Keeps the child's output out of the table, which goes to this process's stdout; stderr stays
    // visible.
    FILE* null = std::freopen("/dev/null", "w", stdout);
    (void)null;
    // execv takes pointers to mutable characters. They point into `copy`, which must not change
    // once argv is filled.
    std::vector<std::string> copy = args;
    std::vector<char*> argv{const_cast<char*>("pixfold"), const_cast<char*>("-q")};
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  // wait4 gives the usage of this one child; getrusage with RUSAGE_CHILDREN would give the largest
  // peak of all children so far, the drawing ones included.
  wait4(pid, &status, 0, &usage);
  Result r;
  // A run killed by a signal is reported as a shell does: SIGKILL (9) gives 137.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.peakKb = usage.ru_maxrss;
  return r;
}

// One row of the table. `make` draws the inputs that are not there yet and returns the arguments
// for runPixfold; `name` is also what the command line selects by.
struct Case {
  const char* name;
  const char* what;
  std::function<std::vector<std::string>(const std::string& dir)> make;  // the arguments
};

// Drawn in a child process: a child of this process counts all the memory
// this one has in use when it forks towards its own peak, so the inputs
// must never have been in it.
void once(const std::string& path, const std::function<void()>& write) {
  // Only the file's presence counts, so after a change to a drawing the old file must be deleted
  // for the change to show.
  if (fs::exists(path)) return;
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    write();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !fs::exists(path)) {
    std::fprintf(stderr, "drawing %s failed\n", path.c_str());
    std::exit(1);
  }
}

// Writes under `dir`, because drawing happens in this process's working directory, but returns the
// bare name, because pixfold runs inside `dir`.
std::string sheetPng(const std::string& dir) {
  const std::string path = dir + "/sheet.png";
  once(path, [&] { writePng(path, variedSpriteSheet(255, 255)); });
  return "sheet.png";
}

// Hard links give n input names for one file's worth of disk space. Links from an earlier case are
// kept: copies8 after copies2 adds only copy2 to copy7. batch16 relies on the output option being
// the first two arguments.
std::vector<std::string> copies(const std::string& dir, int n) {
  sheetPng(dir);
  std::vector<std::string> args{"-o", "copies.prg"};
  for (int i = 0; i < n; i++) {
    const std::string name = "copy" + std::to_string(i) + ".png";
    if (!fs::exists(dir + "/" + name)) fs::create_hard_link(dir + "/sheet.png", dir + "/" + name);
    args.push_back(name);
  }
  return args;
}

const Case cases[] = {
    {"sheet", "6120x5355 multicolor sprite sheet, 8-bit RGB PNG",
     [](const std::string& dir) { return std::vector<std::string>{"-o", "sheet.prg", sheetPng(dir)}; }},
    {"rgba16", "6120x5355 16-bit RGBA PNG, one colour",
     [](const std::string& dir) {
       once(dir + "/rgba16.png", [&] {
         PngSamples png;
         png.width = sheetWidth;
         png.height = sheetHeight;
         png.colorType = PngColorType::rgba;
         png.bitDepth = 16;
         // Four samples a pixel make 131,090,400 samples, or about 262 MB at 16 bits each.
         png.samples.assign(size_t{sheetWidth} * sheetHeight * 4, 0xffff);
         writePng(dir + "/rgba16.png", png);
       });
       return std::vector<std::string>{"-o", "rgba16.prg", "rgba16.png"};
     }},
    {"jpeg", "6120x5355 baseline JPEG of the sheet",
     [](const std::string& dir) {
       once(dir + "/sheet.jpg", [&] { writeJpeg(dir + "/sheet.jpg", variedSpriteSheet(255, 255), 100); });
       return std::vector<std::string>{"-o", "jpeg.prg", "sheet.jpg"};
     }},
    {"gif8", "GIF of eight 6120x5355 frames (2^28 pixels)",
     [](const std::string& dir) {
       once(dir + "/big.gif", [&] {
         std::vector<GifFrame> frames;
         for (int i = 0; i < 8; i++) {
           GifFrame f;
           f.width = sheetWidth;
           f.height = sheetHeight;
           f.colors = {pepto(0), pepto(1 + i)};
           f.indexes.assign(size_t{sheetWidth} * sheetHeight, 0);
           // The start moves by one pixel per frame, so the frames differ in where their dots lie
           // as well as in the dots' colour.
           for (size_t p = static_cast<size_t>(i); p < f.indexes.size(); p += 97) f.indexes[p] = 1;
           frames.push_back(std::move(f));
         }
         writeGif(dir + "/big.gif", frames);
       });
       return std::vector<std::string>{"-o", "gif8.prg", "big.gif"};
     }},
    {"koala4194", "GIF of 4194 koala frames",
     [](const std::string& dir) {
       once(dir + "/koala4194.gif", [&] {
         std::vector<GifFrame> frames;
         // 4194 * 64,000 = 268,416,000 pixels, the most whole frames that fit in 2^28; one more
         // would exceed it.
         for (int i = 0; i < 4194; i++) {
           // Black background and three colours per cell, changing from
           // frame to frame: every frame a koala picture.
           Picture p(320, 200, pepto(0));
           for (int y = 0; y < 200; y++) {
             for (int x = 0; x < 320; x++) {
               // Each cell is split into four 4x4 quadrants, and quadrant 0 stays black. The
               // others are offset by 4, 8 and 12 modulo 15, so they always differ, and the + 1
               // keeps them off black. Cell 0 has colours 5, 9 and 13 in frame 0, then 6, 10 and
               // 14 in frame 1.
               const int cell = (y / 8) * 40 + x / 8, quadrant = (y % 8 / 4) * 2 + (x % 8 / 4);
               if (quadrant) p.set(x, y, pepto((cell + 4 * quadrant + i) % 15 + 1));
             }
           }
           frames.push_back(gifFrameOf(p));
         }
         writeGif(dir + "/koala4194.gif", frames);
       });
       fs::create_directories(dir + "/k4194");
       return std::vector<std::string>{"-td", "k4194", "-o", "k.prg", "koala4194.gif"};
     }},
    {"lostmap", "the sheet with one lost pixel in each sprite row, with -preview (the lost map)",
     [](const std::string& dir) {
       once(dir + "/lossy.png", [&] {
         // Column 1 is the right half of the first pixel pair. Its colour becomes 1, or 2 where it
         // already was 1, so the pixel changes in each of the 255 sprite rows.
         Picture p = variedSpriteSheet(255, 255);
         // A single-width pixel unlike its pair cannot be shown in multicolor.
         for (int y = 3; y < sheetHeight; y += 21) p.set(1, y, p.at(1, y) == pepto(1) ? pepto(2) : pepto(1));
         writePng(dir + "/lossy.png", p);
       });
       return std::vector<std::string>{"-p", "-o", "lossy.prg", "lossy.png"};
     }},
    {"dispose3", "GIF of two 6120x5355 frames, the second with disposal 3 (previous)",
     [](const std::string& dir) {
       once(dir + "/dispose3.gif", [&] {
         std::vector<TimedGifFrame> frames(2);
         for (int i = 0; i < 2; i++) {
           frames[static_cast<size_t>(i)].picture = variedSpriteSheet(255, 255);
           frames[static_cast<size_t>(i)].picture.fillRect(0, 0, 24 * (i + 1), 21, pepto(i + 1));
           // Disposal 3 asks the decoder to bring back the canvas from before the frame, so that
           // state has to be kept or rebuilt.
           frames[static_cast<size_t>(i)].disposal = 3;
         }
         writeFile(dir + "/dispose3.gif", timedGifBytes(sheetWidth, sheetHeight, frames));
       });
       return std::vector<std::string>{"-o", "dispose3.prg", "dispose3.gif"};
     }},
    {"tiny300", "GIF of 300 frames of 1x1 pixels on a 6120x5355 screen (stops at the 1 GiB an animation may write)",
     [](const std::string& dir) {
       once(dir + "/tiny300.gif", [&] {
         std::vector<TimedGifFrame> frames(300);
         for (size_t i = 0; i < frames.size(); i++) {
           frames[i].picture = Picture(1, 1, pepto(1));
           // Each pixel sits one further right, up to column 299. The file holds 300 pixels of
           // image, but 300 full screens come to 9.8 billion.
           frames[i].left = static_cast<int>(i);
         }
         writeFile(dir + "/tiny300.gif", timedGifBytes(sheetWidth, sheetHeight, frames));
       });
       return std::vector<std::string>{"-m", "scsprites", "-o", "tiny300.prg", "tiny300.gif"};
     }},
    {"copies2", "the sheet twice on one command line", [](const std::string& dir) { return copies(dir, 2); }},
    {"copies8", "the sheet 8 times", [](const std::string& dir) { return copies(dir, 8); }},
    {"copies16", "the sheet 16 times", [](const std::string& dir) { return copies(dir, 16); }},
    {"batch16", "the sheet 16 times with -batch -jobs 16",
     [](const std::string& dir) {
       std::vector<std::string> args = copies(dir, 16);
       fs::create_directories(dir + "/b16");
       // Overwrites "-o" and "copies.prg", then inserts after them, giving -batch -jobs 16 -td b16
       // copy0.png and so on.
       args[0] = "-batch";
       args[1] = "-jobs";
       args.insert(args.begin() + 2, {"16", "-td", "b16"});
       return args;
     }},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PIXFOLD DIR [CASE...]\n", argv[0]);
    return 2;
  }
  const std::string binary = fs::absolute(argv[1]).string();
  const std::string dir = argv[2];
  fs::create_directories(dir);
  // Empty when no case is named, which runs them all.
  std::vector<std::string> wanted(argv + 3, argv + argc);
  std::printf("| case | input | status | seconds | peak MB |\n|---|---|---:|---:|---:|\n");
  for (const Case& c : cases) {
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), c.name) == wanted.end()) continue;
    // Inputs are made before the clock in runPixfold starts, so drawing never counts towards the
    // seconds.
    const std::vector<std::string> args = c.make(dir);
    const Result r = runPixfold(binary, args, dir);
    std::printf("| %s | %s | %d | %.2f | %.0f |\n", c.name, c.what, r.status, r.seconds, r.peakKb / 1024.0);
    // Shows each row as soon as its case ends, even when stdout is a pipe or a file.
    std::fflush(stdout);
  }
  return 0;
}
