// What an output does to what it replaces: regular files are replaced
// atomically and keep their permissions (and, as root, owner and group);
// links are followed; devices, FIFOs and a process's open files are written
// in place; names as long as the file system allows work.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fixtures.h"

namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// No hidden temporary file anywhere below dir.
void expectNoTemporaryFile(const std::string& dir) {
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
  }
}

struct stat statOf(const std::string& path, bool follow = true) {
  struct stat st{};
  EXPECT_EQ(follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st), 0) << path << ": " << std::strerror(errno);
  return st;
}

mode_t modeOf(const std::string& path) { return statOf(path).st_mode & 07777; }

mode_t currentUmask() {
  mode_t old = umask(0);
  umask(old);
  return old;
}

// A multicolor sprite: a small picture whose .prg is quick to make (and
// whose conversion prints nothing under -q).
void writeSprite(const std::string& path) {
  Picture sprite(24, 21, pepto(0));
  sprite.fillRect(0, 0, 4, 21, pepto(2));
  sprite.fillRect(8, 0, 4, 21, pepto(5));
  writePng(path, sprite);
}

// Black background and three colours per cell that vary from cell to cell:
// a koala screen. `shift` changes every cell, for animation frames.
void writeKoala(const std::string& path, int shift = 0) {
  Picture p(320, 200, pepto(0));
  for (int y = 0; y < 200; y++) {
    for (int x = 0; x < 320; x++) {
      int cell = (y / 8) * 40 + x / 8;
      int quadrant = (y % 8 / 4) * 2 + (x % 8 / 4);
      if (quadrant) p.set(x, y, pepto((cell + 4 * quadrant + shift) % 15 + 1));
    }
  }
  writePng(path, p);
}

// The bytes pixfold writes for s.png, made into a fresh name.
std::string referenceOutput() {
  TempDir dir;
  writeSprite(dir.file("s.png"));
  RunResult r = runPixfold({"-q", "-o", "ref.prg", "s.png"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  return readFile(dir.file("ref.prg"));
}

// One output target: setup makes it in the scratch dir and returns the -o
// argument; check looks at what the run left.
struct TargetCase {
  const char* name;
  std::function<std::string(const TempDir&)> setup;
  std::function<void(const TempDir&, const RunResult&, const std::string& expected)> check;
};

TEST(Outputs, TargetsKeepWhatTheyAre) {
  const std::string expected = referenceOutput();
  ASSERT_FALSE(expected.empty());
  const mode_t fresh = 0666 & ~currentUmask();
  auto regular = [](const TempDir& dir, const std::string& name, mode_t mode) {
    writeFile(dir.file(name), "earlier output");
    chmod(dir.file(name).c_str(), mode);
    return name;
  };
  auto replacedKeeping = [](const std::string& name, mode_t mode) {
    return [name, mode](const TempDir& dir, const RunResult& r, const std::string& want) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(S_ISREG(statOf(dir.file(name), false).st_mode));
      EXPECT_EQ(readFile(dir.file(name)), want);
      EXPECT_EQ(modeOf(dir.file(name)), mode);
    };
  };
  // A link stays the same link; the file it leads to has the output.
  auto throughLink = [](const std::string& link, const std::string& pointsTo, const std::string& file, mode_t mode) {
    return [=](const TempDir& dir, const RunResult& r, const std::string& want) {
      EXPECT_EQ(r.status, 0) << r.err;
      ASSERT_TRUE(fs::is_symlink(dir.file(link)));
      EXPECT_EQ(fs::read_symlink(dir.file(link)).string(), pointsTo);
      EXPECT_EQ(readFile(dir.file(file)), want);
      EXPECT_EQ(modeOf(dir.file(file)), mode);
    };
  };

  const TargetCase cases[] = {
      {"new name", [](const TempDir&) { return std::string("new.prg"); }, replacedKeeping("new.prg", fresh)},
      {"regular file 0600", [&](const TempDir& d) { return regular(d, "old.prg", 0600); },
       replacedKeeping("old.prg", 0600)},
      {"regular file 0755", [&](const TempDir& d) { return regular(d, "old.prg", 0755); },
       replacedKeeping("old.prg", 0755)},
      {"read-only file 0444", [&](const TempDir& d) { return regular(d, "old.prg", 0444); },
       replacedKeeping("old.prg", 0444)},
      {"symlink to a file elsewhere",
       [&](const TempDir& d) {
         fs::create_directory(d.file("elsewhere"));
         regular(d, "elsewhere/real.prg", 0640);
         fs::create_symlink(d.file("elsewhere/real.prg"), d.file("link.prg"));
         return std::string("link.prg");
       },
       [&](const TempDir& d, const RunResult& r, const std::string& want) {
         throughLink("link.prg", d.file("elsewhere/real.prg"), "elsewhere/real.prg", 0640)(d, r, want);
       }},
      {"chain of relative symlinks",
       [&](const TempDir& d) {
         fs::create_directory(d.file("sub"));
         regular(d, "sub/c.prg", 0600);
         fs::create_symlink("sub/b.prg", d.file("a.prg"));
         fs::create_symlink("c.prg", d.file("sub/b.prg"));
         return std::string("a.prg");
       },
       throughLink("a.prg", "sub/b.prg", "sub/c.prg", 0600)},
      {"dangling symlink",
       [](const TempDir& d) {
         fs::create_directory(d.file("elsewhere"));
         fs::create_symlink("elsewhere/made.prg", d.file("dangling.prg"));
         return std::string("dangling.prg");
       },
       throughLink("dangling.prg", "elsewhere/made.prg", "elsewhere/made.prg", fresh)},
      // Replaced like any regular file: the other name keeps the old data.
      {"hard link",
       [&](const TempDir& d) {
         regular(d, "h1.prg", 0640);
         fs::create_hard_link(d.file("h1.prg"), d.file("h2.prg"));
         return std::string("h1.prg");
       },
       [&](const TempDir& d, const RunResult& r, const std::string& want) {
         replacedKeeping("h1.prg", 0640)(d, r, want);
         EXPECT_EQ(readFile(d.file("h2.prg")), "earlier output");
         EXPECT_EQ(fs::hard_link_count(d.file("h2.prg")), 1u);
       }},
      // Standard output is the test's pipe: the run writes into it.
      {"/dev/fd/1", [](const TempDir&) { return std::string("/dev/fd/1"); },
       [](const TempDir&, const RunResult& r, const std::string& want) {
         EXPECT_EQ(r.status, 0) << r.err;
         EXPECT_EQ(r.out, want);
       }},
      {"/proc/self/fd/1", [](const TempDir&) { return std::string("/proc/self/fd/1"); },
       [](const TempDir&, const RunResult& r, const std::string& want) {
         EXPECT_EQ(r.status, 0) << r.err;
         EXPECT_EQ(r.out, want);
       }},
      {"a directory", [](const TempDir& d) {
         fs::create_directory(d.file("dir.prg"));
         return std::string("dir.prg");
       },
       [](const TempDir& d, const RunResult& r, const std::string&) {
         EXPECT_EQ(r.status, 1);
         EXPECT_TRUE(contains(r.err, "create \"dir.prg\" failed: Is a directory")) << r.err;
         EXPECT_TRUE(fs::is_directory(d.file("dir.prg")));
       }},
  };
  for (const TargetCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeSprite(dir.file("s.png"));
    const std::string target = c.setup(dir);
    RunResult r = runPixfold({"-q", "-o", target, "s.png"}, dir.path());
    c.check(dir, r, expected);
    expectNoTemporaryFile(dir.path());
  }
}

// A FIFO is written into, for the reader at its other end. The test holds
// the reading end open without blocking; the output fits the pipe's buffer.
TEST(Outputs, FifoWithReader) {
  const std::string expected = referenceOutput();
  TempDir dir;
  writeSprite(dir.file("s.png"));
  ASSERT_EQ(mkfifo(dir.file("pipe.prg").c_str(), 0644), 0);
  int reader = open(dir.file("pipe.prg").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  RunResult r = runPixfold({"-q", "-o", "pipe.prg", "s.png"}, dir.path());
  std::string received;
  char buf[4096];
  ssize_t n;
  while ((n = read(reader, buf, sizeof buf)) > 0) received.append(buf, static_cast<size_t>(n));
  close(reader);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(received, expected);
  EXPECT_TRUE(S_ISFIFO(statOf(dir.file("pipe.prg"), false).st_mode));
  EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"pipe.prg", "s.png"}));
}

// What needs root: device nodes (made in a /dev of this test's own mount
// namespace, so the machine's /dev is never at stake) and the owner and
// group of a replaced file.
TEST(Outputs, DevicesAndOwnersAsRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for mknod and chown";
  if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", "", MS_REC | MS_PRIVATE, nullptr) != 0) {
    GTEST_SKIP() << "no private mount namespace here: " << std::strerror(errno);
  }
  const std::string expected = referenceOutput();
  TempDir dir;
  writeSprite(dir.file("s.png"));
  {
    TmpfsMount dev("/dev", "mode=0755");
    ASSERT_TRUE(dev.mounted()) << std::strerror(errno);
    ASSERT_EQ(mknod("/dev/null", S_IFCHR | 0666, makedev(1, 3)), 0) << std::strerror(errno);
    ASSERT_EQ(symlink("/proc/self/fd/1", "/dev/stdout"), 0);

    RunResult r = runPixfold({"-q", "-o", "/dev/null", "s.png"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(S_ISCHR(statOf("/dev/null", false).st_mode));
    EXPECT_EQ(statOf("/dev/null", false).st_rdev, makedev(1, 3));

    r = runPixfold({"-q", "-o", "/dev/stdout", "s.png"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);
    EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
    EXPECT_EQ(filesIn("/dev"), (std::vector<std::string>{"null", "stdout"}));
  }

  struct Owned {
    const char* name;
    uid_t uid;
    gid_t gid;
    mode_t mode;
  };
  const Owned owned[] = {
      {"nobody's file", 65534, 65534, 0640},
      {"another group, set-group-id", 0, 65534, 02775},
  };
  for (const Owned& o : owned) {
    SCOPED_TRACE(o.name);
    writeFile(dir.file("owned.prg"), "earlier output");
    ASSERT_EQ(chown(dir.file("owned.prg").c_str(), o.uid, o.gid), 0);
    ASSERT_EQ(chmod(dir.file("owned.prg").c_str(), o.mode), 0);
    RunResult r = runPixfold({"-q", "-o", "owned.prg", "s.png"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir.file("owned.prg")), expected);
    struct stat st = statOf(dir.file("owned.prg"));
    EXPECT_EQ(st.st_uid, o.uid);
    EXPECT_EQ(st.st_gid, o.gid);
    EXPECT_EQ(st.st_mode & 07777, o.mode);
  }
  expectNoTemporaryFile(dir.path());
}

// Any name the file system takes works, however long; a longer one fails
// before anything is written.
TEST(Outputs, LongNames) {
  struct Case {
    size_t length;  // of the whole file name, ".prg" included
    bool fits;
  };
  const Case cases[] = {{244, true}, {245, true}, {250, true}, {255, true}, {256, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    TempDir dir;
    writeSprite(dir.file("s.png"));
    const std::string name = std::string(c.length - 4, 'n') + ".prg";
    RunResult r = runPixfold({"-q", "-o", name, "s.png"}, dir.path());
    if (c.fits) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{name, "s.png"}));
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_TRUE(contains(r.err, "failed: File name too long")) << r.err;
      EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"s.png"});
    }
  }
}

// An output that is one of the inputs, under any name, is refused before
// anything is written.
TEST(Outputs, SameFileAsAnInput) {
  struct Case {
    const char* name;
    std::function<void(const TempDir&)> setup;  // besides k.png, a.png and b.png
    std::vector<std::string> args;
    const char* error;
  };
  const Case cases[] = {
      {"the output named as the input", [](const TempDir&) {}, {"-o", "k.png", "k.png"},
       "output \"k.png\" is the same file as input \"k.png\""},
      {"an animation's output named as its second frame", [](const TempDir&) {}, {"-o", "b.png", "a.png", "b.png"},
       "output \"b.png\" is the same file as input \"b.png\""},
      {"a picture named .prg",
       [](const TempDir& d) { fs::copy_file(d.file("k.png"), d.file("pic.prg")); },
       {"pic.prg"},
       "output \"pic.prg\" is the same file as input \"pic.prg\""},
      {"a symlink to the input",
       [](const TempDir& d) { fs::create_symlink("k.png", d.file("link.prg")); },
       {"-o", "link.prg", "k.png"},
       "output \"link.prg\" is the same file as input \"k.png\""},
      {"a hard link of the input",
       [](const TempDir& d) { fs::create_hard_link(d.file("k.png"), d.file("hard.prg")); },
       {"-o", "hard.prg", "k.png"},
       "output \"hard.prg\" is the same file as input \"k.png\""},
      {"the input reached through -td",
       [](const TempDir& d) { fs::create_symlink(".", d.file("here")); },
       {"-td", "here", "-o", "k.png", "k.png"},
       "output \"here/k.png\" is the same file as input \"k.png\""},
      // The first raw file would be fine; the second is not.
      {"a raw block file that is the input",
       [](const TempDir& d) { fs::create_symlink("k.png", d.file("out.colors.bin")); },
       {"-f", "raw", "-o", "out", "k.png"},
       "output \"out.colors.bin\" is the same file as input \"k.png\""},
      // The main file would be fine; its frame file is not.
      {"a koala frame file that is a frame's input",
       [](const TempDir& d) { fs::create_symlink("b.png", d.file("a.frame0.prg")); },
       {"a.png", "b.png"},
       "output \"a.frame0.prg\" is the same file as input \"b.png\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeSprite(dir.file("k.png"));
    writeKoala(dir.file("a.png"));
    writeKoala(dir.file("b.png"), 1);
    c.setup(dir);
    const std::vector<std::string> before = filesIn(dir.path());
    const std::string sprite = readFile(dir.file("k.png")), b = readFile(dir.file("b.png"));
    RunResult r = runPixfold(c.args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, c.error)) << r.err;
    EXPECT_EQ(filesIn(dir.path()), before);
    EXPECT_EQ(readFile(dir.file("k.png")), sprite);
    EXPECT_EQ(readFile(dir.file("b.png")), b);
  }
}

// Frame file names are longer than the main file's: every name of an
// animation is checked before any file is written.
TEST(Outputs, LongAnimationNames) {
  struct Case {
    size_t length;  // of the main file's name
    bool fits;      // the frame files' names too
  };
  const Case cases[] = {{248, true}, {249, false}, {255, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    TempDir dir;
    writeKoala(dir.file("a.png"));
    writeKoala(dir.file("b.png"), 1);
    const std::string stem(c.length - 4, 'n');
    RunResult r = runPixfold({"-q", "-o", stem + ".prg", "a.png", "b.png"}, dir.path());
    if (c.fits) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"a.png", "b.png", stem + ".frame0.prg",
                                                               stem + ".frame1.prg", stem + ".prg"}));
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_TRUE(contains(r.err, "create \"" + stem + ".frame0.prg\" failed: File name too long")) << r.err;
      EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"a.png", "b.png"}));
    }
  }
}

// Two runs write the same koala animation at once, many times over: what
// is left is always the whole set of files of one of them.
TEST(Outputs, ConcurrentRunsLeaveOneSet) {
  TempDir dir;
  for (int i = 0; i < 4; i++) writeKoala(dir.file("f" + std::to_string(i) + ".png"), i);
  const std::vector<std::string> names{"anim.prg", "anim.frame0.prg", "anim.frame1.prg"};
  const std::vector<std::string> runA{"-q", "-o", "anim.prg", "f0.png", "f1.png"};
  const std::vector<std::string> runB{"-q", "-o", "anim.prg", "f2.png", "f3.png"};
  auto files = [&] {
    std::vector<std::string> contents;
    for (const std::string& name : names) contents.push_back(readFile(dir.file(name)));
    return contents;
  };
  ASSERT_EQ(runPixfold(runA, dir.path()).status, 0);
  const std::vector<std::string> setA = files();
  ASSERT_EQ(runPixfold(runB, dir.path()).status, 0);
  const std::vector<std::string> setB = files();
  ASSERT_NE(setA, setB);

  int mixed = 0;
  for (int round = 0; round < 40; round++) {
    pid_t a = spawnPixfold(runA, dir.path());
    pid_t b = spawnPixfold(runB, dir.path());
    ASSERT_EQ(waitForPixfold(a), 0);
    ASSERT_EQ(waitForPixfold(b), 0);
    const std::vector<std::string> now = files();
    if (now != setA && now != setB) mixed++;
  }
  EXPECT_EQ(mixed, 0) << "of 40 rounds";
  expectNoTemporaryFile(dir.path());
}

}  // namespace
