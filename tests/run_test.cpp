/*
 * Checks how an output file gets its name and how its bytes reach their place. The naming test
 * passes sources, output names and target directories to destinationFilename. The writing tests
 * share writeHires, which sends a Hires record through writeOutputFile, first to a FakeFileSystem
 * with chosen failures, then to the real file system inside a TempDir. A failed write must leave
 * the earlier file as it was, with nothing beside it. The last test calls pixfoldMain twice in one
 * process.
 */
#include "run.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>

#include "console_capture.h"
#include "entry.h"
#include "fake_file_system.h"
#include "files.h"
#include "fixtures.h"
#include "legal_pictures.h"
#include "output_file.h"
#include "output_name.h"
#include "records.h"
#include "test_options.h"

namespace {

class RunTest : public ::testing::Test {
 protected:
  TestOptions options;
  std::unique_ptr<FileSystem> real = newRealFileSystem();
};

// A given output name replaces the one made from the source, which is the base name with its last
// extension changed, so a.tar.gif gives a.tar.prg. The target directory is put in front of either.
TEST_F(RunTest, DestinationFilename) {
  struct Case {
    std::string source, out, targetDir, expected;
  };
  // Slash and backslash both separate directories, and a dot in a directory name starts no
  // extension, so old.pics/pic gives pic.prg. In a target directory a//b/../c/. becomes a/c, and
  // .. directly under the root is dropped.
  const std::vector<Case> cases = {
      {"images/pic.png", "", "", "pic.prg"},
      {"images/pic.png", "", "out", "out/pic.prg"},
      {"images/pic.png", "x.bin", "out", "out/x.bin"},
      {"images/pic.png", "x.bin", "", "x.bin"},
      {"pic.png", "", ".", "./pic.prg"},
      {"pic.png", "", "./out/", "out/pic.prg"},
      {"pic.png", "", "out\\", "out/pic.prg"},
      {"pic.png", "", "a//b/../c/.", "a/c/pic.prg"},
      {"pic.png", "", "../up", "../up/pic.prg"},
      {"pic.png", "", "/", "/pic.prg"},
      {"pic.png", "", "/..//tmp/", "/tmp/pic.prg"},
      {"pic", "", "", "pic.prg"},
      {"old.pics/pic", "", "", "pic.prg"},
      {"old.pics\\pic", "", "", "pic.prg"},
      {"pic.", "", "", "pic.prg"},
      {"a.PNG", "", "", "a.prg"},
      {"a.tar.gif", "", "", "a.tar.prg"},
      {"dir\\sub\\pic.jpeg", "", "", "pic.prg"},
      {"C:pic.png", "", "", "C:pic.prg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " -o " + c.out + " -td " + c.targetDir);
    options.out = c.out;
    options.targetDir = c.targetDir;
    EXPECT_EQ(destinationFilename(c.source, options.naming()), c.expected);
  }
}

// Writes a hires record, 9003 bytes in three blocks.
Status writeHires(FileSystem& fs, const std::string& path, const Hires& record) {
  // The text serves failures during the write, with %q for the quoted path and %v for the cause. A
  // failed create or rename reads "create ... failed" instead.
  return writeOutputFile(fs, path, "WriteTo %q failed: %v", [&](ByteSink& sink) {
    int64_t written = 0;
    return record.WriteTo(sink, {}, &written);
  });
}

TEST_F(RunTest, OutputFileIsWrittenWholeOrNotAtAll) {
  struct Case {
    std::string name;
    std::string createError;
    int failingWrite;
    bool failClose, failRename;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"success", "", 0, false, false, ""},
      {"create fails", "Permission denied", 0, false, false, "create \"pic.prg\" failed: Permission denied"},
      {"second block fails", "", 2, false, false, "WriteTo \"pic.prg\" failed: No space left on device"},
      {"close fails", "", 0, true, false, "WriteTo \"pic.prg\" failed: Input/output error"},
      {"rename fails", "", 0, false, true, "create \"pic.prg\" failed: Permission denied"},
  };
  Hires record;
  record.BorderColor = 6;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fs;
    fs.outputs["pic.prg"] = "\x01\x02\x03";
    fs.createError = c.createError;
    fs.failingWrite = c.failingWrite;
    fs.failClose = c.failClose;
    fs.failRename = c.failRename;
    Status s = writeHires(fs, "pic.prg", record);
    EXPECT_EQ(s.message(), c.error);
    // The fake counts an output as open until it is committed or destroyed, so zero after a
    // failure means the unfinished one was dropped.
    EXPECT_EQ(fs.openOutputs, 0);
    if (c.error.empty()) {
      ASSERT_EQ(fs.outputs["pic.prg"].size(), 9003u);
      EXPECT_EQ(fs.outputs["pic.prg"].back(), 6);
    } else {
      EXPECT_EQ(fs.outputs["pic.prg"], "\x01\x02\x03");
    }
    EXPECT_EQ(fs.outputs.size(), 1u);
  }
}

std::vector<std::string> listDirectory(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(RunTest, RealOutputReplacesALongerFile) {
  TempDir dir;
  const std::string target = dir.file("pic.prg");
  // 20000 bytes exceed the 9003 written later, so leftovers of the old file would show in the
  // size.
  writeFile(target, std::string(20000, 'x'));
  Hires record;
  record.Bitmap[0] = 0xAA;
  Status s = writeHires(*real, target, record);
  ASSERT_TRUE(s.ok()) << s.message();
  std::string bytes = readFile(target);
  ASSERT_EQ(bytes.size(), 9003u);
  // The length is given because the first byte is zero and would end a C string. The bytes 00 20
  // are the load address 0x2000, low byte first, and AA is Bitmap[0].
  EXPECT_EQ(bytes.substr(0, 3), std::string("\x00\x20\xAA", 3));
  EXPECT_EQ(listDirectory(dir.path()), std::vector<std::string>{"pic.prg"});

  // umask can be read only by setting it, so it is set to 0 and put back at once. A mask of 022
  // calls for mode 0644.
  mode_t mask = umask(0);
  umask(mask);
  struct stat st{};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST_F(RunTest, RealOutputInMissingDirectoryCreatesNothing) {
  TempDir dir;
  const std::string target = dir.file("missing/pic.prg");
  Status s = writeHires(*real, target, Hires{});
  EXPECT_EQ(s.message(), "create \"" + target + "\" failed: No such file or directory");
  EXPECT_TRUE(listDirectory(dir.path()).empty());
}

TEST_F(RunTest, RealWriteFailureLeavesEarlierOutput) {
  TempDir dir;
  const std::string target = dir.file("pic.prg");
  writeFile(target, "earlier output");
  const std::string expected = "WriteTo \"" + target + "\" failed: File too large";

  // The file size limit applies to the whole process, so the write runs in
  // a child of its own.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // By default SIGXFSZ kills a process that writes past the limit. Ignored, it lets the write
    // fail with "File too large" once 4096 of the 9003 bytes are exceeded.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    Status s = writeHires(*real, target, Hires{});
    // _exit skips destructors, so the child does not remove the TempDir the parent still needs.
    // The exit code carries the verdict back.
    _exit(s.message() == expected ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write did not fail with: " << expected;
  EXPECT_EQ(readFile(target), "earlier output");
  EXPECT_EQ(listDirectory(dir.path()), std::vector<std::string>{"pic.prg"});
}

// A process that runs pixfold again and again (a library, a web page)
// must not carry the inputs of one run into the next: the file a run
// read may be the next run's output, and a later file may take its inode.
TEST_F(RunTest, RealRunsForgetEachOthersInputs) {
  TempDir dir;
  const std::string first = dir.file("a.png"), second = dir.file("b.png");
  writePng(first, draw(bitmapGrid(31, false), paletteNamed("pepto")));
  writePng(second, draw(bitmapGrid(32, false), paletteNamed("pepto")));
  // Returns an empty string on success and the error text otherwise, so a failed expectation shows
  // why the run failed.
  auto run = [](std::vector<std::string> args) {
    args.insert(args.begin(), "pixfold");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    ConsoleCapture capture;
    const int status = pixfoldMain(static_cast<int>(argv.size()), argv.data(), capture);
    return status == 0 ? std::string() : capture.errWithoutDates();
  };
  EXPECT_EQ(run({"-q", "-td", dir.path(), first}), "");
  // a.png was the first run's input; to the second it is only an output.
  EXPECT_EQ(run({"-q", "-o", first, second}), "");
  EXPECT_EQ(readFile(first).size(), 9003u);
}

}  // namespace
