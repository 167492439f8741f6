/*
 * Turns a finished picture record into text that an assembler or a C compiler can include.
 * sourceUnit takes the record's raw files, looks each one up by suffix in a table and yields named
 * blocks of bytes plus single colour values, with the addresses they have in the .prg. The head,
 * block, values and tail writers then format those parts for one dialect, drawing their
 * punctuation from syntaxOf. Two routes use them: sourceFiles builds the whole text in memory,
 * while SourceStream sends each piece to a sink and remembers the first failure. Pieces of one
 * output need the same label, because names, size macros and the include guard are all derived
 * from it.
 */
#include "sources.h"

#include <algorithm>

#include "text_format.h"

namespace {

// What each raw file becomes. A new block kind is one more row; the
// .colors.bin row stands for the single values of the mode's table below.
struct BlockKind {
  // The suffix is the search key and must match the raw file's suffix exactly; name ends up behind
  // the label in the source, what only in the comment above the data.
  std::string_view suffix, name, what;
  // True makes sourceUnit split the file into one constant per byte instead of emitting it as a
  // block, so name and what stay unused in that row.
  bool values;
};
constexpr BlockKind blockKinds[] = {
    {".bitmap.bin", "bitmap", "bitmap", false},
    {".charset.bin", "charset", "characters, 8 bytes each", false},
    {".sprites.bin", "sprites", "sprites, 64 bytes each", false},
    {".screen.bin", "screen", "screen", false},
    {".colorram.bin", "colorram", "colour RAM", false},
    {".level.bin", "level", "level header: columns, rows, tiles, form and colours", false},
    {".map.bin", "map", "map: the character of every cell, row by row", false},
    {".tiles.bin", "tiles", "tile set: the characters of every tile, row by row", false},
    {".tilemap.bin", "tilemap", "tile map: the tile of every place, row by row", false},
    {".colormap.bin", "colormap", "colour RAM value of every cell, or of every character", false},
    {".colors.bin", "", "", true},
};

// The single values of a mode, in the order of its .colors.bin. `offset`
// counts from the end of the data blocks in the prg; -1: the prg has none.
struct ValueKind {
  std::string_view name, what;
  int offset;
  // Tells apart two values packed into one byte: koala has border and background both at offset 0,
  // border as the high half and background as the low one.
  std::string_view nibble;
};
struct ModeValues {
  graphicsType mode;
  std::vector<ValueKind> values;
};

// A value where the prg has it.
constexpr ValueKind at(ValueKind kind, int offset, std::string_view nibble = "") {
  // The argument is a copy, so the shared constants below keep their offset of -1 and can be used
  // bare in rows whose prg lacks the value.
  kind.offset = offset;
  kind.nibble = nibble;
  return kind;
}

// A new mode is one more row; the values are those of its .colors.bin.
const std::vector<ModeValues>& modeValues() {
  static constexpr ValueKind border{"border", "border colour ($D020)", -1, ""};
  static constexpr ValueKind background{"background", "background colour ($D021)", -1, ""};
  static constexpr ValueKind d022{"d022", "colour of bitpair 01 ($D022)", -1, ""};
  static constexpr ValueKind d023{"d023", "colour of bitpair 10 ($D023)", -1, ""};
  static constexpr ValueKind d025{"d025", "sprite colour of bitpair 01 ($D025)", -1, ""};
  static constexpr ValueKind d026{"d026", "sprite colour of bitpair 11 ($D026)", -1, ""};
  static constexpr ValueKind spriteValue{"spritecolor", "sprite colour ($D027 on)", -1, ""};
  // The order is that of the bytes in .colors.bin, the offsets are those of the prg, and the two
  // differ: border is the first value here but lies last in the prg, three bytes past the end of
  // the data.
  static const std::vector<ValueKind> perCell = {at(border, 3), at(background, 0), at(d022, 1), at(d023, 2)};
  static const std::vector<ValueKind> perSprite = {at(background, 0), at(d025, 1), at(d026, 2)};
  // Built once on the first call and then kept, so the reference returned here and iterators into
  // the table stay valid for the rest of the run.
  static const std::vector<ModeValues> table = {
      {graphicsType::koala, {at(border, 0, "high"), at(background, 0, "low")}},
      {graphicsType::hires, {at(border, 0)}},
      {graphicsType::singleColorCharset,
       {border, background, {"charcolor", "colour RAM of every cell (the 1 bits)", -1, ""}}},
      {graphicsType::multiColorCharset,
       {at(border, 4),
        at(background, 1),
        at(d022, 2),
        at(d023, 3),
        {"charcolor", "colour RAM of every cell (bit 3 set)", 0, ""}}},
      {graphicsType::singleColorSprites, {background, spriteValue}},
      {graphicsType::multiColorSprites, {background, d025, d026, spriteValue}},
      {graphicsType::singleColorCharsetPerCell, perCell},
      {graphicsType::multiColorCharsetPerCell, perCell},
      {graphicsType::singleColorSpritesPerSprite, perSprite},
      {graphicsType::multiColorSpritesPerSprite, perSprite},
      {graphicsType::extendedColorCharset,
       {at(border, 4), at({"background", "background of codes 0-63 ($D021)", -1, ""}, 0),
        at({"d022", "background of codes 64-127 ($D022)", -1, ""}, 1),
        at({"d023", "background of codes 128-191 ($D023)", -1, ""}, 2),
        at({"d024", "background of codes 192-255 ($D024)", -1, ""}, 3)}},
      // A level's colours are in its .level.bin block.
      {graphicsType::charsetLevel, {}},
      {graphicsType::tiledCharsetLevel, {}},
  };
  return table;
}

constexpr int64_t prgStart = 0x2000;

struct Syntax {
  // comment and commentEnd enclose a remark, bytes opens each line of data, and hex goes before
  // each two-digit number.
  std::string_view comment, commentEnd, bytes, hex;
};

Syntax syntaxOf(SourceDialect dialect) {
  switch (dialect) {
    case SourceDialect::assembler: return {"; ", "", "\t.byte ", "$"};
    case SourceDialect::acme: return {"; ", "", "\t!byte ", "$"};
    case SourceDialect::c: return {"/* ", " */", "  ", "0x"};
  }
  // Reached only by a value outside the enumerators; it falls back to the assembler form.
  return {"; ", "", "\t.byte ", "$"};
}

// A comment holds the text on one line, and a C comment cannot be closed by it.
std::string commentText(std::string_view text) {
  std::string out;
  for (char c : text) {
    // A line break would end a `;` comment early and leave the rest of the text as source, so it
    // becomes a space.
    out += c == '\n' || c == '\r' ? ' ' : c;
    if (out.size() >= 2 && out.compare(out.size() - 2, 2, "*/") == 0) out.insert(out.size() - 1, " ");
  }
  return out;
}

std::string comment(const Syntax& syntax, std::string_view text) {
  return std::string(syntax.comment) + commentText(text) + std::string(syntax.commentEnd);
}

std::string upper(std::string_view text) {
  std::string out(text);
  // Only ASCII letters change, whatever the locale; digits and `_` pass through, so an upper-cased
  // label is still a valid identifier.
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// "$3F40", as the C64's memory maps write addresses.
std::string address(int64_t a) {
  const std::string digits = upper(sformat("%x", a));
  // Pads to at least four digits and never cuts: 0x400 gives $0400. Callers sort out the negative
  // "no address" value first.
  return "$" + std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + digits;
}

std::string blockComment(const SourceBlock& block) {
  std::string text = sformat("%s, %d bytes", block.what, block.bytes.size());
  if (block.address < 0) return text + ", not at a fixed place";
  // The range includes its last byte: 8000 bytes from $2000 are shown as $2000-$3F3F, and the next
  // block starts at $3F40.
  const auto last = block.address + static_cast<int64_t>(block.bytes.size()) - 1;
  return text + sformat(" at %s-%s in %s", address(block.address), address(last), block.file);
}

std::string valueComment(const SourceValue& value) {
  if (value.address < 0) return sformat("%s, not in the .prg", value.what);
  if (value.nibble.empty()) return sformat("%s, at %s in the .prg", value.what, address(value.address));
  return sformat("%s, at %s in the .prg (%s nibble)", value.what, address(value.address), value.nibble);
}

// The bytes as lines of 16 values: "\t.byte $00,$01\n" or "  0x00,0x01,\n".
std::string byteLines(const Syntax& syntax, bool c, const std::vector<uint8_t>& bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  // An estimate of the final length to avoid regrowing: prefix, two digits and a separator per
  // byte, and 8 characters per line for its opening and line end.
  out.reserve(bytes.size() * (syntax.hex.size() + 3) + bytes.size() / 16 * 8 + 16);
  for (size_t i = 0; i < bytes.size(); i++) {
    const bool first = i % 16 == 0, last = i + 1 == bytes.size();
    if (first) out += syntax.bytes;
    out += syntax.hex;
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
    if (last || i % 16 == 15) {
      // In C the list runs on over the line end, so a full line keeps its comma unless the data
      // ends there. An assembler line is a complete directive and must not end in one. With 17
      // bytes, the first line gets 16 values and the second just one.
      if (c && !last) out += ',';
      out += '\n';
    } else {
      out += ',';
    }
  }
  return out;
}

std::string hexByte(const Syntax& syntax, uint8_t value) {
  // Pads by hand to two digits, so 11 becomes `$0b` or `0x0b`.
  return sformat("%s%s%x", syntax.hex, value < 16 ? "0" : "", value);
}

}  // namespace

bool sourceDialect(OutputFormat format, SourceDialect* dialect) {
  // All formats are listed without a default, which lets a compiler warn here when one is added.
  // On false, *dialect is left as it was.
  switch (format) {
    case OutputFormat::assembler: *dialect = SourceDialect::assembler; return true;
    case OutputFormat::acme: *dialect = SourceDialect::acme; return true;
    case OutputFormat::c: *dialect = SourceDialect::c; return true;
    case OutputFormat::prg:
    case OutputFormat::kla:
    case OutputFormat::art:
    case OutputFormat::raw: return false;
  }
  return false;
}

Status sourceUnit(const PrgWriter& record, SourceUnit* unit) {
  const graphicsType mode = record.mode();
  *unit = {};
  const auto modeRow =
      std::find_if(modeValues().begin(), modeValues().end(), [&](const ModeValues& m) { return m.mode == mode; });
  if (modeRow == modeValues().end()) return errorf("no source layout for %q pictures", mode);
  const std::vector<FormatFile> files = rawFiles(record);
  if (files.empty()) return errorf("format raw has no layout for %q pictures", mode);
  int64_t next = prgStart;  // the data blocks follow one another from $2000
  for (const FormatFile& file : files) {
    const auto kind = std::find_if(std::begin(blockKinds), std::end(blockKinds),
                                   [&](const BlockKind& k) { return k.suffix == file.suffix; });
    // An unknown suffix has to stop the work: skipping its bytes would give every later block and
    // value a wrong address.
    if (kind == std::end(blockKinds)) return errorf("no source form for the %s block", file.suffix);
    if (!kind->values) {
      unit->blocks.push_back({std::string(kind->name), std::string(kind->what), file.bytes, next, "the .prg"});
      // Each block starts where the one before it ended. Data of 8000, 1000 and 1000 bytes moves
      // next from $2000 to $4710, the base for the value offsets; the values file must therefore
      // come after the data blocks.
      next += static_cast<int64_t>(file.bytes.size());
      continue;
    }
    // The loop below pairs byte i with table row i, so unequal lengths would read past the table
    // or name the wrong colour.
    if (file.bytes.size() != modeRow->values.size()) {
      return errorf("%q pictures have %d colour values, not %d", mode, file.bytes.size(), modeRow->values.size());
    }
    for (size_t i = 0; i < file.bytes.size(); i++) {
      const ValueKind& v = modeRow->values[i];
      // An offset of -1 is passed on as address -1; adding it to next would yield a believable
      // address inside the last block.
      unit->values.push_back(
          {std::string(v.name), std::string(v.what), file.bytes[i], v.offset < 0 ? -1 : next + v.offset, v.nibble});
    }
  }
  return Status::OK();
}

std::string sourceLabel(std::string_view outputName) {
  const size_t separator = outputName.find_last_of("/\\");
  std::string_view name = separator == std::string_view::npos ? outputName : outputName.substr(separator + 1);
  const size_t dot = name.find_last_of('.');
  // A dot in first place is no extension: `.pic` keeps its text and becomes `x_pic`, whereas
  // `out/my-pic.v2.kla` loses only `.kla` and becomes `my_pic_v2`.
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  std::string label;
  for (char c : name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'), digit = c >= '0' && c <= '9';
    // Works byte by byte, so a character of two bytes in UTF-8 yields two underscores. Different
    // output names can therefore share a label.
    label += letter || digit ? c : '_';
  }
  // 64tass takes a leading `_` for a local label, C reserves some, and no
  // assembler takes a leading digit.
  if (label.empty() || !((label[0] >= 'a' && label[0] <= 'z') || (label[0] >= 'A' && label[0] <= 'Z'))) {
    label.insert(label.begin(), 'x');
  }
  // Comes after the `x` is put in front, so that the limit covers it too.
  if (label.size() > 32) label.resize(32);
  return label;
}

std::string sourceHead(SourceDialect dialect, std::string_view label, std::string_view title) {
  const Syntax syntax = syntaxOf(dialect);
  switch (dialect) {
    case SourceDialect::assembler:
    case SourceDialect::acme:
      return comment(syntax, sformat("%s, written by pixfold: data only, the including program places it", title)) +
             "\n";
    case SourceDialect::c: {
      // sourceTail builds the same name for its closing comment, so both need the same label.
      const std::string guard = upper(label) + "_H";
      return comment(syntax, sformat("%s, written by pixfold; C89, for one C file to include", title)) + "\n#ifndef " +
             guard + "\n#define " + guard + "\n";
    }
  }
  return "";
}

std::string sourceBlock(SourceDialect dialect, std::string_view label, const SourceBlock& block) {
  const Syntax syntax = syntaxOf(dialect);
  const std::string name = sformat("%s_%s", label, block.name);
  std::string out = "\n" + comment(syntax, sformat("%s: %s", name, blockComment(block))) + "\n";
  switch (dialect) {
    case SourceDialect::assembler:
    case SourceDialect::acme:
      out += name + ":\n";
      out += byteLines(syntax, false, block.bytes);
      return out;
    case SourceDialect::c: {
      // The size macro serves as the array's bound, so the declared length and the number of bytes
      // listed come from the same vector.
      const std::string size = upper(name) + "_SIZE";
      out += sformat("#define %s %d\nstatic const unsigned char %s[%s] = {\n", size, block.bytes.size(), name, size);
      out += byteLines(syntax, true, block.bytes);
      out += "};\n";
      return out;
    }
  }
  return out;
}

std::string sourceValues(SourceDialect dialect, std::string_view label, const std::vector<SourceValue>& values) {
  // C does not allow an enum without members, and the level modes have no values at all.
  if (values.empty()) return "";
  const Syntax syntax = syntaxOf(dialect);
  std::string out = "\n";
  switch (dialect) {
    case SourceDialect::assembler:
    case SourceDialect::acme:
      for (const SourceValue& v : values) {
        out += sformat("%s_%s = %s  %s\n", label, v.name, hexByte(syntax, v.value), comment(syntax, valueComment(v)));
      }
      return out;
    case SourceDialect::c:
      out += "enum {\n";
      for (size_t i = 0; i < values.size(); i++) {
        const SourceValue& v = values[i];
        out += sformat("  %s_%s = %s%s  %s\n", label, v.name, hexByte(syntax, v.value),
                       i + 1 < values.size() ? "," : "", comment(syntax, valueComment(v)));
      }
      out += "};\n";
      return out;
  }
  return out;
}

std::string sourceTail(SourceDialect dialect, std::string_view label) {
  switch (dialect) {
    case SourceDialect::assembler:
    case SourceDialect::acme: return "";
    case SourceDialect::c: return sformat("\n#endif %s\n", comment(syntaxOf(dialect), upper(label) + "_H"));
  }
  return "";
}

std::string sourceText(SourceDialect dialect, std::string_view label, std::string_view title, const SourceUnit& unit) {
  std::string out = sourceHead(dialect, label, title);
  for (const SourceBlock& block : unit.blocks) out += sourceBlock(dialect, label, block);
  out += sourceValues(dialect, label, unit.values);
  return out + sourceTail(dialect, label);
}

Status sourceFiles(const PrgWriter& record, SourceDialect dialect, std::string_view outputName,
                   std::string_view sourceName, std::vector<FormatFile>* files) {
  SourceUnit unit;
  if (Status s = sourceUnit(record, &unit); !s.ok()) return s;
  const std::string text =
      sourceText(dialect, sourceLabel(outputName), sformat("%s as %s", quote(sourceName), String(record.mode())), unit);
  *files = {{"", std::vector<uint8_t>(text.begin(), text.end())}};
  return Status::OK();
}

Status SourceStream::put(const std::string& text) {
  // Once a write has failed nothing more reaches the sink, so the output cannot continue after a
  // gap.
  if (!status_.ok()) return status_;
  int64_t written = 0;
  status_ = sink_.write(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &written);
  return status_;
}

Status SourceStream::head(std::string_view title) { return put(sourceHead(dialect_, label_, title)); }

Status SourceStream::unit(const SourceUnit& unit, std::string_view prefix) {
  // Copied on purpose, bytes included: the prefix changes the name and the caller's unit is const.
  // The label still comes first, as in `pic_frame3_bitmap`.
  for (SourceBlock block : unit.blocks) {
    block.name.insert(0, prefix);
    if (Status s = put(sourceBlock(dialect_, label_, block)); !s.ok()) return s;
  }
  std::vector<SourceValue> values = unit.values;
  for (SourceValue& v : values) v.name.insert(0, prefix);
  return put(sourceValues(dialect_, label_, values));
}

Status SourceStream::block(const SourceBlock& block) { return put(sourceBlock(dialect_, label_, block)); }

Status SourceStream::tail() { return put(sourceTail(dialect_, label_)); }
