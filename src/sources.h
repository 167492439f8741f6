/// Source-code outputs: the blocks of a record as assembler source or as a
/// C header, for build chains that include the data in their own programs.
///
/// The blocks are the raw format's (formats.h), in its order; each becomes
/// a labelled list of bytes, and the single colour values of .colors.bin
/// become constants. Labels are LABEL_name, LABEL made from the output name
/// (sourceLabel), names such as bitmap, screen, colorram, charset, sprites,
/// border, background, frame3.
///
///   asm  (NAME.s)  64tass and ca65 unchanged: `LABEL_bitmap:` then
///                  `.byte $00,...` lines of 16 values, `LABEL_border = $0b`,
///                  `;` comments (KickAssembler takes the labels and .byte
///                  lines, but wants `//` comments and `.const`)
///   acme (NAME.a)  the same with `!byte`
///   c    (NAME.h)  C89: include guard LABEL_H, `#define LABEL_BITMAP_SIZE
///                  8000`, `static const unsigned char LABEL_bitmap
///                  [LABEL_BITMAP_SIZE] = { 0x00, ... };`, the values as
///                  enum constants
///
/// The assembler files hold data only: the including program sets the
/// program counter (ACME needs one) and the address. Each block's comment
/// tells its size and where the .prg layout puts it: a prg without displayer
/// holds the data blocks one after another from $2000, as records.h lays
/// out every mode, and the colour values where the mode's layout has them.
///
/// A new block kind of the raw format is a row in the table of block kinds
/// (its name and what it is), a new mode a row in the table of each mode's
/// colour values (sources.cpp); the writers take every block alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "byte_sink.h"
#include "formats.h"
#include "records.h"
#include "status.h"

enum class SourceDialect : uint8_t { assembler, acme, c };

/// The dialect of a source format; false for prg, kla, art and raw.
bool sourceDialect(OutputFormat format, SourceDialect* dialect);

/// One list of bytes: LABEL_name.
struct SourceBlock {
  std::string name;  // "bitmap", "frame3"
  std::string what;  // "bitmap", "changed cells of frame 3", for the comment
  std::vector<uint8_t> bytes;
  int64_t address = -1;  // where `file` puts the first byte; -1: nowhere fixed
  std::string file;      // the file of the address: "the .prg" or a frame file's name
};

/// One single value: the constant LABEL_name.
struct SourceValue {
  std::string name;  // "border", "d022"
  std::string what;  // "border colour ($D020)"
  uint8_t value = 0;
  int64_t address = -1;     // where the .prg holds it; -1: not in the .prg
  std::string_view nibble;  // "high", "low" when it shares that byte; "" holds the byte alone
};

/// The parts of one picture, in the raw format's order.
struct SourceUnit {
  std::vector<SourceBlock> blocks;
  std::vector<SourceValue> values;
};

/// The blocks and colour values of the record. Fails for a mode without
/// a raw layout or a table of its colour values.
Status sourceUnit(const PrgWriter& record, SourceUnit* unit);

/// The output name's file name without directory and extension, with every
/// byte that is not an ASCII letter or digit turned into `_`, a leading `_`
/// or digit behind an `x`, and cut to 32 characters (cc65 keeps 64 of an
/// identifier, and the names behind the label need the rest). Never empty.
std::string sourceLabel(std::string_view outputName);

/// The pieces of a source file, written one after another: head, then
/// blocks and values in any order, then tail. `title` goes in the head's
/// comment ("pic.png as koala").
std::string sourceHead(SourceDialect dialect, std::string_view label, std::string_view title);
std::string sourceBlock(SourceDialect dialect, std::string_view label, const SourceBlock& block);
std::string sourceValues(SourceDialect dialect, std::string_view label, const std::vector<SourceValue>& values);
std::string sourceTail(SourceDialect dialect, std::string_view label);

/// A source file written piece by piece, so that a long animation is never
/// held as text: head, then units and blocks, then tail. After a failing
/// write every later call returns that failure.
class SourceStream {
 public:
  SourceStream(ByteSink& sink, SourceDialect dialect, std::string label)
      : sink_(sink), dialect_(dialect), label_(std::move(label)) {}
  Status head(std::string_view title);
  /// The blocks, then the values; `prefix` goes in front of every name ("frame3_").
  Status unit(const SourceUnit& unit, std::string_view prefix = "");
  Status block(const SourceBlock& block);
  Status tail();

 private:
  Status put(const std::string& text);
  ByteSink& sink_;
  SourceDialect dialect_;
  std::string label_;
  Status status_;
};

/// A whole file of one picture: head, its blocks, its values, tail.
std::string sourceText(SourceDialect dialect, std::string_view label, std::string_view title, const SourceUnit& unit);

/// The one file of a source format for a single picture: "" as suffix, the
/// text of sourceText with the label of `outputName`, titled by `sourceName`.
Status sourceFiles(const PrgWriter& record, SourceDialect dialect, std::string_view outputName,
                   std::string_view sourceName, std::vector<FormatFile>* files);
