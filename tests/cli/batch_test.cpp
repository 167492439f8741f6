// -batch: every file on its own, in parallel, printed in argument order.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

#include "fixtures.h"

namespace {

namespace fs = std::filesystem;

// Koala: black top halves, two colours below that change with `variant`.
Picture koalaPicture(int variant = 0) {
  Picture p(320, 200, pepto(0));
  for (int cell = 0; cell < 1000; cell++) {
    // The base repeats every six cells, so variants that differ by a multiple of 6 give the same
    // picture. Cell 0 with variant 1 gets colours 3 and 4.
    const int x = 8 * (cell % 40), y = 8 * (cell / 40), base = (cell + variant) % 6;
    p.fillRect(x, y + 4, 4, 4, pepto(2 + base));
    p.fillRect(x + 4, y + 4, 4, 4, pepto(2 + (base + 1) % 6));
  }
  return p;
}

// Five colours in cell 0: refused with a colour clash.
Picture clashPicture() {
  Picture p = koalaPicture();
  // Paints four double-wide pixels in colours 9 to 12 across the top row of cell 0. Together with
  // the colours already in the cell this exceeds the four a koala cell can show.
  for (int i = 0; i < 4; i++) p.fillRect(2 * i, 0, 2, 1, pepto(9 + i));
  return p;
}

Picture spriteSheet(int variant) {
  Picture p(24, 21, pepto(0));
  // One sprite in two colours; each variant step moves the mark right by one double-wide pixel.
  p.fillRect(2 + 2 * variant, 2, 2, 3, pepto(2));
  return p;
}

std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  // The order of directory entries is unspecified, so they are sorted before being compared.
  std::sort(names.begin(), names.end());
  return names;
}

// Without the "elapsed" line, whose time differs from run to run.
std::string withoutElapsed(const std::string& out) {
  // Cuts at the last match, so the same word earlier in the output does no harm. Text without that
  // line comes back whole.
  const size_t at = out.rfind("elapsed: ");
  return at == std::string::npos ? out : out.substr(0, at);
}

// The bad file sits between two good ones: both neighbours must be converted, while the run as a
// whole still ends with status 1.
TEST(Batch, EachFileOnItsOwnAndFailuresDoNotStopTheOthers) {
  TempDir dir;
  writePng(dir.file("a.png"), koalaPicture(1));
  writePng(dir.file("b.png"), clashPicture());
  writePng(dir.file("c.png"), koalaPicture(2));
  RunResult r = runPixfold({"-b", "-j", "3", "a.png", "b.png", "c.png"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"a.png", "a.prg", "b.png", "c.png", "c.prg"}));
  EXPECT_EQ(r.out,
            "pixfold 0.8 by quorrin\n"
            "file \"a.png\" has graphics mode: koala\n"
            "converted \"a.png\" to \"a.prg\" in \"koala\" format\n"
            "file \"c.png\" has graphics mode: koala\n"
            "converted \"c.png\" to \"c.prg\" in \"koala\" format\n"
            "batch: 2 converted, 1 failed\n")
      << "the clash is found before a mode is, and there is no elapsed line after a failure";
  const std::string err = r.errWithoutDates();
  EXPECT_NE(err.find("amount of colors in char 0 (x=0, y=0) "), std::string::npos) << err;
  EXPECT_NE(err.find("file \"b.png\" failed: analyze \"b.png\" failed: "), std::string::npos) << err;
  // Picks out the last line: starting at size - 2 steps over the final newline, so rfind stops at
  // the one before it.
  EXPECT_EQ(err.substr(err.rfind('\n', err.size() - 2) + 1), "processFiles failed: 1 of 3 files failed\n");
  EXPECT_EQ(err.find('\r'), std::string::npos) << "no progress line when standard error is not a terminal";
}

TEST(Batch, SameTextWhateverTheCompletionOrder) {
  TempDir dir;
  std::vector<std::string> files;
  for (int i = 0; i < 24; i++) {
    const std::string name = "p" + std::to_string(i) + ".png";
    // Files 2, 7, 12, 17 and 22 clash, which gives the 5 failures and 19 conversions expected at
    // the end.
    writePng(dir.file(name), i % 5 == 2 ? clashPicture() : koalaPicture(i));
    files.push_back(name);
  }
  std::string firstOut, firstErr;
  // The single-job run comes first and is the reference for the parallel ones. 8 appears twice, so
  // two runs with equal settings are compared as well.
  for (const std::string jobs : {"1", "8", "24", "8"}) {
    SCOPED_TRACE("-j " + jobs);
    std::vector<std::string> args = {"-v", "-b", "-j", jobs};
    args.insert(args.end(), files.begin(), files.end());
    RunResult r = runPixfold(args, dir.path());
    EXPECT_EQ(r.status, 1);
    // The first pass stores its text and skips the comparison; later passes find firstOut filled.
    if (firstOut.empty()) {
      firstOut = r.out;
      firstErr = r.errWithoutDates();
      continue;
    }
    EXPECT_EQ(r.out, firstOut);
    EXPECT_EQ(r.errWithoutDates(), firstErr);
  }
  // Each file's lines form one group, in argument order.
  size_t at = 0;
  for (const std::string& name : files) {
    // Each search starts at the previous hit, so a file reported too early is not found. The
    // closing quote keeps p1.png from matching p10.png.
    const size_t next = firstErr.find("processing file \"" + name + "\"", at);
    ASSERT_NE(next, std::string::npos) << name;
    at = next;
  }
  EXPECT_NE(firstOut.find("batch: 19 converted, 5 failed\n"), std::string::npos);
}

// With -b the frames inside one GIF still belong together, but separate sprite files are not
// joined as they would be without it.
TEST(Batch, AnAnimatedGifStaysAnAnimationAndSeveralFilesDoNot) {
  TempDir dir;
  writeGif(dir.file("anim.gif"), {gifFrameOf(koalaPicture(0)), gifFrameOf(koalaPicture(1))});
  writePng(dir.file("s1.png"), spriteSheet(0));
  writePng(dir.file("s2.png"), spriteSheet(1));
  RunResult r = runPixfold({"-q", "-b", "anim.gif", "s1.png", "s2.png"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "spr: {s1.png [] 0 0 1 1}\nspr: {s2.png [] 0 0 1 1}\n") << "-q keeps the spr: lines";
  EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"anim.frame0.prg", "anim.frame1.prg", "anim.gif",
                                                           "anim.prg", "s1.png", "s1.prg", "s2.png", "s2.prg"}));
  EXPECT_EQ(fs::file_size(dir.file("s1.prg")), 2u + 64u) << "one sprite each, not an animation of two";
}

TEST(Batch, SuccessEndsWithTheCountsAndTheElapsedLine) {
  TempDir dir;
  writePng(dir.file("a.png"), koalaPicture(1));
  writePng(dir.file("b.png"), koalaPicture(2));
  fs::create_directory(dir.file("out"));
  RunResult r = runPixfold({"-b", "-f", "kla", "-td", "out", "a.png", "b.png"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(withoutElapsed(r.out),
            "pixfold 0.8 by quorrin\n"
            "file \"a.png\" has graphics mode: koala\n"
            "converted \"a.png\" to \"out/a.kla\" in \"koala\" format\n"
            "file \"b.png\" has graphics mode: koala\n"
            "converted \"b.png\" to \"out/b.kla\" in \"koala\" format\n"
            "batch: 2 converted, 0 failed\n");
  // A successful run leaves standard error empty, progress text included.
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(filesIn(dir.file("out")), (std::vector<std::string>{"a.kla", "b.kla"}));
}

// Each case has to stop before the first conversion. Status 1 marks conflicts between file names,
// status 2 a wrong command line, which also prints the usage.
TEST(Batch, RefusedBeforeAnythingIsWritten) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // In the first case ok.png has no conflict and stands between the two that clash, so its absence
  // from the results shows that names are checked before any work starts.
  const std::vector<Case> cases = {
      {"two inputs, one output name", {"-b", "-td", "out", "a/pic.png", "ok.png", "b/pic.png"}, 1,
       "processFiles failed: \"a/pic.png\" and \"b/pic.png\" would both be written to \"out/pic.prg\"\n"},
      {"raw stems", {"-b", "-f", "raw", "-td", "out", "a/pic.png", "b/pic.png"}, 1,
       "processFiles failed: \"a/pic.png\" and \"b/pic.png\" would both be written to \"out/pic\"\n"},
      {"an output over another file's input", {"-b", "-td", "out", "a/pic.png", "link.png"}, 1,
       "processFiles failed: output \"out/pic.prg\" of \"a/pic.png\" is the same file as input \"link.png\"\n"},
      {"-o with -b", {"-b", "-o", "x.prg", "ok.png"}, 2,
       "-out names one output file; with -batch each file gets its own name (use -targetdir)\nUsage of"},
      {"no jobs", {"-b", "-j", "0", "ok.png"}, 2, "invalid value \"0\" for flag -jobs: want a number from 1 to 256\nUsage of"},
      {"jobs not a number", {"-b", "-jobs=x", "ok.png"}, 2, "invalid value \"x\" for flag -jobs: want a number from 1 to 256\nUsage of"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::create_directories(dir.file("a"));
    fs::create_directories(dir.file("b"));
    fs::create_directories(dir.file("out"));
    writePng(dir.file("a/pic.png"), koalaPicture(1));
    writePng(dir.file("b/pic.png"), koalaPicture(2));
    writePng(dir.file("ok.png"), koalaPicture(3));
    // A picture that went by the name of an output.
    writePng(dir.file("out/pic.prg"), koalaPicture(4));
    // The link target is relative to the link's own directory, so link.png leads to out/pic.prg.
    // The names differ, and the conflict shows only when the files themselves are compared.
    fs::create_symlink("out/pic.prg", dir.file("link.png"));
    RunResult r = runPixfold(c.args, dir.path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.errWithoutDates().find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(filesIn(dir.file("out")), std::vector<std::string>{"pic.prg"});
    // A PNG file has these letters at bytes 1 to 3, so finding them shows that the file was not
    // overwritten by converted data.
    EXPECT_EQ(readFile(dir.file("out/pic.prg")).substr(1, 3), "PNG");
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"a", "b", "link.png", "ok.png", "out"}));
  }
}

// Starts pixfold in dir with standard output to /dev/null and standard
// error to errFd (or /dev/null when -1).
pid_t startPixfold(const std::vector<std::string>& args, const std::string& dir, int errFd = -1) {
  // The caller gets the process id while the program is still running, which it needs to send a
  // signal or to read from a terminal. It must also wait for the child itself.
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(errFd >= 0 ? errFd : null, 2);
    // The directory changes before execv, so relative arguments are looked up in dir, as would be
    // a relative program path.
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::vector<char*> argv = {const_cast<char*>(PIXFOLD_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    execv(PIXFOLD_BINARY, argv.data());
    // Reached only if execv fails. _exit ends the child without running the exit handlers and
    // buffer flushes copied from the test process.
    _exit(127);
  }
  return pid;
}

TEST(Batch, InterruptedRunLeavesNoTemporaryFile) {
  TempDir dir;
  writePng(dir.file("pic.png"), koalaPicture());
  std::vector<std::string> args = {"-q", "-b", "-j", "4", "-td", "out"};
  for (int i = 0; i < 300; i++) {
    const std::string name = "p" + std::to_string(i) + ".png";
    fs::copy_file(dir.file("pic.png"), dir.file(name));
    args.push_back(name);
  }
  // The delays aim at different stages of the run. A run that has already finished is fine as
  // well, so the exit status is not checked.
  for (int delay : {5, 20, 40, 80}) {
    SCOPED_TRACE("SIGTERM after " + std::to_string(delay) + " ms");
    // Starts each round with an empty directory; a file left by an earlier delay would otherwise
    // be blamed on this one.
    fs::remove_all(dir.file("out"));
    fs::create_directory(dir.file("out"));
    pid_t pid = startPixfold(args, dir.path());
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    kill(pid, SIGTERM);
    int status = 0;
    // Waits until the process is gone before looking, since it may still be removing files after
    // the signal arrives.
    waitpid(pid, &status, 0);
    for (const auto& entry : fs::directory_iterator(dir.file("out"))) {
      // Temporary files are recognised by their leading dot; finished outputs are allowed to stay.
      EXPECT_NE(entry.path().filename().string()[0], '.') << "temporary file left: " << entry.path();
    }
  }
}

TEST(Batch, ProgressLineOnlyOnATerminal) {
  TempDir dir;
  std::vector<std::string> args = {"-b", "-j", "2"};
  writePng(dir.file("pic.png"), koalaPicture());
  for (int i = 0; i < 20; i++) {
    const std::string name = "p" + std::to_string(i) + ".png";
    fs::copy_file(dir.file("pic.png"), dir.file(name));
    args.push_back(name);
  }
  int master = -1, slave = -1;
  // A pseudo-terminal makes the child's standard error a terminal, with its text readable at the
  // master end.
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  pid_t pid = startPixfold(args, dir.path(), slave);
  // The child has its own copy. While the parent kept this one open, the terminal would not count
  // as closed and the read loop would not end.
  close(slave);
  std::string err;
  char buf[4096];
  // Reads before waiting: a child blocked on a full terminal buffer could not exit. The loop ends
  // on 0 or on an error, which is how Linux reports that the other end has closed.
  for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) err.append(buf, static_cast<size_t>(n));
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  // The exit code has a meaning only after a normal exit, so that is tested first.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(err.find("/20 files"), std::string::npos) << err;
  // These four characters return to the line start and clear to its end.
  EXPECT_EQ(err.substr(err.size() - 4), "\r\033[K") << "the line is erased at the end";

  RunResult quiet = runPixfold({"-q", "-b", "p1.png", "p2.png"}, dir.path());
  EXPECT_EQ(quiet.err, "");
}

}  // namespace
