// The Koala Painter and Art Studio files on an emulated C64: the C64 loads
// each at its own load address ($6000, $2000), and the memory it then holds,
// read with the standard layout, is the source picture.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "c64shot.h"
#include "fixtures.h"
#include "standard_files.h"

namespace {

// Position of an exact match among the 16 pepto colours. A colour outside the palette gives -1,
// which equals no colour number, so such a pixel counts as wrong below.
int peptoIndex(RGB c) {
  for (int i = 0; i < 16; i++)
    if (pepto(i) == c) return i;
  return -1;
}

TEST(FormatsInEmulator, KoalaPainterAndArtStudioLoadAtTheirAddresses) {
  std::string missing, failure;
  // Only a named missing item skips the test; any other set-up failure falls through to the
  // assertion on the next line.
  if (!emulatorReady(&missing, &failure) && !missing.empty()) GTEST_SKIP() << "emulator not available: " << missing;
  ASSERT_EQ(failure, "");

  struct Case {
    std::string format;
    Picture picture;
    int loadAddress;
    size_t size;
    StandardPicture (*read)(const std::string&, std::string*);
  };
  const std::vector<Case> cases = {
      {"kla", koalaPicture(), 0x6000, 10003, readKoalaPainter},
      {"art", hiresPicture(), 0x2000, 9009, readArtStudio},
  };
  TempDir dir;
  std::vector<std::string> programs;
  for (const Case& c : cases) {
    writePng(dir.file(c.format + ".png"), c.picture);
    RunResult r = runPixfold({"-q", "-f", c.format, c.format + ".png"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // The output takes the input's base name plus the format as extension, so kla.png becomes
    // kla.kla.
    programs.push_back(dir.file(c.format + "." + c.format));
  }
  const std::vector<C64Frame> frames = runC64(programs, dir.path(), 1);
  for (size_t i = 0; i < cases.size(); i++) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.format);
    const std::string file = readFile(programs[i]);
    // Must hold before the two address bytes are indexed.
    ASSERT_EQ(file.size(), c.size);
    // The address is stored low byte first: $00 $60 gives 0x6000.
    ASSERT_EQ(static_cast<uint8_t>(file[0]) | static_cast<uint8_t>(file[1]) << 8, c.loadAddress);
    const std::vector<uint8_t>& ram = frames[i].ram;
    // The two address bytes are not part of the loaded data, so kla spans 10001 bytes, $6000 to
    // $8710.
    const std::string loaded(ram.begin() + c.loadAddress, ram.begin() + c.loadAddress + static_cast<long>(c.size) - 2);
    EXPECT_EQ(loaded, file.substr(2)) << "memory from the load address on";

    std::string error;
    // The file's address bytes go back in front, giving the reader a complete file whose data
    // comes from C64 memory.
    const StandardPicture decoded = c.read(file.substr(0, 2) + loaded, &error);
    ASSERT_EQ(error, "");
    int wrong = 0;
    for (int y = 0; y < 200; y++)
      for (int x = 0; x < 320; x++) wrong += decoded.at(x, y) != peptoIndex(c.picture.at(x, y));
    EXPECT_EQ(wrong, 0) << "pixels that differ from the picture";
  }
}

}  // namespace
