// Where the spool's scratch file goes on POSIX (TMPDIR), apart from the
// spool tests that also run on Windows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "spool.h"

namespace {

// The scratch file goes where TMPDIR says, and its failure names the place.
TEST(Spool, ScratchFileInTmpdir) {
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  setenv("TMPDIR", "/nonexistent-scratch", 1);
  Spool spool;
  const std::vector<uint8_t> block(Spool::memoryLimit + 1, 7);
  const Status s = spool.append(block);
  if (old) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  EXPECT_EQ(s.message(),
            "creating the scratch file failed: No such file or directory (in \"/nonexistent-scratch\"; TMPDIR names "
            "another directory)");
}

}  // namespace
