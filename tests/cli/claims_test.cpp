// What a run writes is never what the user has: batch names claimed
// against every input and output, names derived only from regular targets,
// a failed run that puts back what was there, and runs whose directories
// cross that never wait for each other.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.h"
#include "legal_pictures.h"

namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every file below dir (links as links) with its contents.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).string();
    if (entry.is_symlink()) {
      files[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      files[name] = readFile(entry.path().string());
    } else {
      files[name] = entry.is_directory() ? "(directory)" : "(special)";
    }
  }
  return files;
}

Picture koala(unsigned seed) { return draw(bitmapGrid(seed, true, 0), paletteNamed("pepto")); }

void writeAnimatedGif(const std::string& path, unsigned seed) {
  writeGif(path, {gifFrameOf(koala(seed)), gifFrameOf(koala(seed + 1))});
}

void writeSprite(const std::string& path, int color) {
  Picture sprite(24, 21, pepto(0));
  sprite.fillRect(0, 0, 4, 21, pepto(color));
  writePng(path, sprite);
}

// The bytes pixfold writes for the file converted alone.
std::string convertedAlone(const std::string& picture) {
  TempDir dir;
  fs::copy_file(picture, dir.file("in.png"));
  EXPECT_EQ(runPixfold({"-q", "-o", "out.prg", "in.png"}, dir.path()).status, 0);
  return readFile(dir.file("out.prg"));
}

// Every name a batch may write is claimed against every input and every
// other output before any job writes: what one file needs, the others
// keep, and which one wins never depends on timing.
TEST(Claims, BatchNamesAgainstEveryInputAndOutput) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> setup;
    std::vector<std::string> args;
    const char* error;
    std::vector<std::string> written;  // new or changed files: all that may differ afterwards
  };
  const Case cases[] = {
      {"a preview that is another input",
       [](const TempDir& d) {
         writePng(d.file("pic.png"), koala(1));
         writePng(d.file("pic.preview.png"), koala(2));
       },
       {"-b", "-p", "pic.png", "pic.preview.png"},
       "output \"pic.preview.png\" of \"pic.png\" is the same file as input \"pic.preview.png\"",
       {}},
      {"an animation's preview that is another input, read as a stream",
       [](const TempDir& d) {
         writeAnimatedGif(d.file("a.gif"), 3);
         writeGif(d.file("a.preview.gif"), {gifFrameOf(koala(5))});
       },
       {"-b", "-p", "a.gif", "a.preview.gif"},
       "output \"a.preview.gif\" of \"a.gif\" is the same file as input \"a.preview.gif\"",
       {}},
      {"a player that is another file's output",
       [](const TempDir& d) {
         writeAnimatedGif(d.file("a.gif"), 6);
         writeGif(d.file("a.play.gif"), {gifFrameOf(koala(8))});
       },
       {"-b", "-a", "a.gif", "a.play.gif"},
       "\"a.play.gif\" and \"a.gif\" would both be written to \"a.play.prg\"",
       {}},
      {"an output that is a link to another's output",
       [](const TempDir& d) {
         writePng(d.file("a.png"), koala(9));
         writePng(d.file("b.png"), koala(10));
         writeFile(d.file("a.prg"), "earlier");
         fs::create_symlink("a.prg", d.file("b.prg"));
       },
       {"-b", "a.png", "b.png"},
       "\"a.png\" and \"b.png\" would both be written to \"b.prg\"",
       {}},
      // The frame files are known only once the GIF is read: the GIF's
      // job fails, the picture whose output its frame would be converts.
      {"a frame file that is another file's output",
       [](const TempDir& d) {
         writeAnimatedGif(d.file("a.gif"), 11);
         writePng(d.file("a.frame1.png"), koala(13));
       },
       {"-b", "a.gif", "a.frame1.png"},
       "\"a.frame1.png\" and \"a.gif\" would both be written to \"a.frame1.prg\"",
       {"a.frame1.prg"}},
  };
  for (const Case& c : cases) {
    for (const char* jobs : {"1", "4"}) {
      SCOPED_TRACE(std::string(c.name) + ", -j " + jobs);
      TempDir dir;
      c.setup(dir);
      std::map<std::string, std::string> before = snapshot(dir.path());
      std::vector<std::string> args = c.args;
      args.insert(args.begin() + 1, {"-j", jobs});
      RunResult r = runPixfold(args, dir.path());
      EXPECT_EQ(r.status, 1);
      EXPECT_TRUE(contains(r.err, c.error)) << r.err;
      std::map<std::string, std::string> after = snapshot(dir.path());
      for (const std::string& name : c.written) {
        ASSERT_TRUE(after.count(name)) << name;
        after.erase(name);
      }
      EXPECT_EQ(after, before);
      if (!c.written.empty()) {
        EXPECT_EQ(readFile(dir.file("a.frame1.prg")), convertedAlone(dir.file("a.frame1.png")));
      }
    }
  }
}

// -b -a: the animated GIF gets its player, the still picture is converted
// as it is.
TEST(Claims, BatchPlayConvertsStillPicturesAsTheyAre) {
  TempDir dir;
  writeAnimatedGif(dir.file("a.gif"), 60);
  writePng(dir.file("s.png"), koala(62));
  RunResult r = runPixfold({"-q", "-b", "-a", "a.gif", "s.png"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* name : {"a.prg", "a.frame0.prg", "a.frame1.prg", "a.play.prg", "s.prg"})
    EXPECT_TRUE(fs::is_regular_file(dir.file(name))) << name;
  EXPECT_FALSE(fs::exists(dir.file("s.play.prg")));
  EXPECT_EQ(readFile(dir.file("s.prg")), convertedAlone(dir.file("s.png")));
}

// Frame files, previews and the player are named after the output; a
// device such as /dev/null gives them no name, so such a run is refused
// before anything is written. Writing only the output there still works.
TEST(Claims, NoNamesDerivedFromASpecialTarget) {
  struct Case {
    std::vector<std::string> args;
    const char* error;  // empty: the run succeeds
  };
  const Case cases[] = {
      {{"-p", "-o", "/dev/null", "k.png"}, "no preview can be named after \"/dev/null\", which is not a regular file"},
      {{"-o", "/dev/null", "k.png", "l.png"}, "no frame file can be named after \"/dev/null\""},
      {{"-a", "-o", "/dev/null", "s.png", "t.png"}, "no player can be named after \"/dev/null\""},
      {{"-p", "-o", "/dev/null", "s.png", "t.png"}, "no preview can be named after \"/dev/null\""},
      {{"-o", "/dev/null", "k.png"}, ""},
      {{"-o", "/dev/null", "s.png", "t.png"}, ""},
  };
  TempDir dir;
  writePng(dir.file("k.png"), koala(20));
  writePng(dir.file("l.png"), koala(21));
  writeSprite(dir.file("s.png"), 2);
  writeSprite(dir.file("t.png"), 5);
  const std::map<std::string, std::string> before = snapshot(dir.path());
  auto besideNull = [] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("/dev"))
      if (entry.path().filename().string().starts_with("null.")) names.push_back(entry.path().string());
    return names;
  };
  ASSERT_EQ(besideNull(), std::vector<std::string>{});
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    RunResult r = runPixfold(c.args, dir.path());
    EXPECT_EQ(r.status, *c.error ? 1 : 0) << r.err;
    EXPECT_TRUE(contains(r.err, c.error)) << r.err;
    EXPECT_EQ(snapshot(dir.path()), before);
    const std::vector<std::string> stray = besideNull();
    EXPECT_EQ(stray, std::vector<std::string>{});
    for (const std::string& name : stray) fs::remove(name);
  }
}

// Runs args in a directory of a.png, b.png, c.png and what setup adds:
// the run must fail saying error and leave the directory as it was.
void expectFailedRunLeavesAsItWas(const std::function<void(const TempDir&)>& setup,
                                  const std::vector<std::string>& args, const std::string& error) {
  TempDir dir;
  writePng(dir.file("a.png"), koala(30));
  writePng(dir.file("b.png"), koala(31));
  writePng(dir.file("c.png"), koala(32));
  setup(dir);
  const std::map<std::string, std::string> before = snapshot(dir.path());
  RunResult r = runPixfold(args, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, error)) << r.err;
  EXPECT_EQ(snapshot(dir.path()), before);
}

// A run that fails after some of its files are in place puts back what
// each target was; it never removes what it did not create.
TEST(Claims, FailedRunPutsBackWhatWasThere) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> setup;  // besides a.png, b.png, c.png
    std::vector<std::string> args;
    const char* error;
  };
  const Case cases[] = {
      {"an animation written through a link",
       [](const TempDir& d) {
         writeFile(d.file("real.prg"), "earlier");
         fs::create_symlink("real.prg", d.file("link.prg"));
         fs::create_symlink("/dev/full", d.file("link.preview.gif"));
       },
       {"-p", "-o", "link.prg", "a.png", "b.png", "c.png"},
       "writing preview \"link.preview.gif\" failed: No space left on device"},
      {"an earlier complete animation",
       [](const TempDir& d) {
         ASSERT_EQ(runPixfold({"-q", "-o", "anim.prg", "a.png", "b.png", "c.png"}, d.path()).status, 0);
         fs::create_symlink("/dev/full", d.file("anim.preview.gif"));
       },
       {"-p", "-o", "anim.prg", "c.png", "b.png", "a.png"},
       "writing preview \"anim.preview.gif\" failed: No space left on device"},
      {"one picture whose preview cannot be written",
       [](const TempDir& d) {
         writeFile(d.file("a.prg"), "earlier");
         fs::create_symlink("/dev/full", d.file("a.preview.png"));
       },
       {"-p", "a.png"},
       "writing preview \"a.preview.png\" failed: No space left on device"},
      {"one picture whose preview is a directory",
       [](const TempDir& d) {
         writeFile(d.file("a.prg"), "earlier");
         fs::create_directory(d.file("a.preview.png"));
       },
       {"-p", "a.png"},
       "create \"a.preview.png\" failed: Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectFailedRunLeavesAsItWas(c.setup, c.args, c.error);
  }
}

// The same with nothing but regular files and a directory in the way, so
// that it holds on every platform: the files replaced get their contents
// back, the files created go, whether the blocked name is found before or
// after the others are in place.
TEST(Claims, FailedSetOfPlainFilesPutsBackWhatWasThere) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> setup;  // besides a.png, b.png, c.png
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"an earlier complete animation",
       [](const TempDir& d) {
         ASSERT_EQ(runPixfold({"-q", "-o", "anim.prg", "a.png", "b.png", "c.png"}, d.path()).status, 0);
       },
       {"-p", "-o", "anim.prg", "c.png", "b.png", "a.png"}},
      {"some frame files of the user's, others new",
       [](const TempDir& d) {
         writeFile(d.file("anim.prg"), "earlier");
         writeFile(d.file("anim.frame2.prg"), "mine");
       },
       {"-p", "-o", "anim.prg", "a.png", "b.png", "c.png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectFailedRunLeavesAsItWas(
        [&](const TempDir& d) {
          c.setup(d);
          fs::create_directory(d.file("anim.preview.gif"));
        },
        c.args, "\"anim.preview.gif\" failed: Is a directory");
  }
}

// A shorter run over a longer one's files: the frame files beyond its own
// stay (they may be the user's), and the run names them.
TEST(Claims, StaleFrameFilesAreNamed) {
  struct Case {
    std::vector<std::string> earlier, now;
    const char* warning;  // empty: none
  };
  const Case cases[] = {
      {{"a.png", "b.png", "c.png", "d.png"}, {"a.png", "b.png"},
       "warning: \"a.frame2.prg\" to \"a.frame3.prg\" are left from an earlier run"},
      {{"a.png", "b.png", "c.png"}, {"a.png", "b.png"}, "warning: \"a.frame2.prg\" is left from an earlier run"},
      {{"a.png", "b.png"}, {"a.png", "b.png", "c.png"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    TempDir dir;
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) writePng(dir.file(name), koala(50 + name[0]));
    std::vector<std::string> args = {"-q"};
    args.insert(args.end(), c.earlier.begin(), c.earlier.end());
    ASSERT_EQ(runPixfold(args, dir.path()).status, 0);
    const std::map<std::string, std::string> before = snapshot(dir.path());
    args = {"-q"};
    args.insert(args.end(), c.now.begin(), c.now.end());
    RunResult r = runPixfold(args, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    if (*c.warning) {
      EXPECT_TRUE(contains(r.err, c.warning)) << r.err;
    } else {
      EXPECT_FALSE(contains(r.err, "left from an earlier run")) << r.err;
    }
    for (size_t k = c.now.size(); k < c.earlier.size(); k++) {
      const std::string name = "a.frame" + std::to_string(k) + ".prg";
      EXPECT_EQ(readFile(dir.file(name)), before.at(name));
    }
  }
}

// An animated GIF given as a FIFO can be read once only: it converts as
// the same GIF in a file does, though the run reads its frames twice.
TEST(Claims, AnimatedGifThroughAFifo) {
  TempDir dir;
  writeAnimatedGif(dir.file("file.gif"), 70);
  ASSERT_EQ(runPixfold({"-q", "-o", "file.prg", "file.gif"}, dir.path()).status, 0);
  ASSERT_EQ(mkfifo(dir.file("fifo.gif").c_str(), 0600), 0);
  const std::string bytes = readFile(dir.file("file.gif"));
  // A reader that stops early must fail the test, not end it by SIGPIPE.
  void (*before)(int) = signal(SIGPIPE, SIG_IGN);
  std::thread writer([&] {
    std::ofstream fifo(dir.file("fifo.gif"), std::ios::binary);
    fifo.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  });
  RunResult r = runPixfold({"-q", "-o", "fifo.prg", "fifo.gif"}, dir.path());
  writer.join();
  signal(SIGPIPE, before);
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* part : {".prg", ".frame0.prg", ".frame1.prg"}) {
    EXPECT_EQ(readFile(dir.file(std::string("fifo") + part)), readFile(dir.file(std::string("file") + part))) << part;
  }
}

// The pids of the processes waiting for a lock, from /proc/locks.
std::vector<pid_t> waitingForLocks() {
  std::ifstream locks("/proc/locks");
  std::vector<pid_t> pids;
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string id, arrow, kind, advisory, mode;
    pid_t pid = 0;
    if (fields >> id >> arrow >> kind >> advisory >> mode >> pid && arrow == "->") pids.push_back(pid);
  }
  return pids;
}

bool waitsForLock(pid_t pid) {
  for (int i = 0; i < 1000; i++) {
    const std::vector<pid_t> pids = waitingForLocks();
    if (std::find(pids.begin(), pids.end(), pid) != pids.end()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// The exit status, or -1 when the process has not ended in time (it is
// then killed).
int waitAtMost(pid_t pid, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// Two -p runs whose outputs are links into each other's directory
// (A/x.prg -> ../B/x.prg, B/y.prg -> ../A/y.prg) each lock both
// directories. This test holds A's lock until both runs wait for it, so
// that a run which took its directories one claim at a time (the preview's
// first) would now hold B and wait for A while the other holds A and waits
// for B, for ever.
TEST(Claims, CrossedDirectoriesNeverDeadlock) {
  TempDir dir;
  fs::create_directory(dir.file("A"));
  fs::create_directory(dir.file("B"));
  writePng(dir.file("A/x.png"), koala(40));
  writePng(dir.file("B/y.png"), koala(41));
  fs::create_symlink("../B/x.prg", dir.file("A/x.prg"));
  fs::create_symlink("../A/y.prg", dir.file("B/y.prg"));
  int stuck = 0;
  for (int round = 0; round < 3; round++) {
    const int a = open(dir.file("A").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(flock(a, LOCK_EX), 0);
    // The run whose preview lies in A waits first, so that it is the first
    // to get A; the other, whose preview lies in B, then waits too.
    const pid_t first = spawnPixfold({"-q", "-p", "-o", "A/x.prg", "A/x.png"}, dir.path());
    ASSERT_TRUE(waitsForLock(first));
    const pid_t second = spawnPixfold({"-q", "-p", "-o", "B/y.prg", "B/y.png"}, dir.path());
    ASSERT_TRUE(waitsForLock(second));
    close(a);
    const int firstStatus = waitAtMost(first, std::chrono::seconds(20));
    const int secondStatus = waitAtMost(second, std::chrono::seconds(20));
    if (firstStatus < 0 || secondStatus < 0) {
      stuck++;
      continue;
    }
    EXPECT_EQ(firstStatus, 0);
    EXPECT_EQ(secondStatus, 0);
  }
  EXPECT_EQ(stuck, 0) << "of 3 rounds";
  EXPECT_TRUE(fs::is_regular_file(dir.file("B/x.prg")));
  EXPECT_TRUE(fs::is_regular_file(dir.file("A/y.prg")));
}

}  // namespace
