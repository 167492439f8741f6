/*
 * Lays converted pictures out as C64 files and as separate raw blocks. Each WriteTo lists its
 * record's data in file order and passes it through writeWithHeader or writeSprites, or builds its
 * own header, and all of them end in writeData. An empty displayer gives a plain file that starts
 * with the load address; otherwise the displayer's bytes take that place. rawBlocks returns the
 * data without load address or displayer, and some records order their colours differently there,
 * so a change to one order does not carry over to the other.
 */
#include "records.h"

#include "text_format.h"

namespace {

// Writes header, then the data blocks, for the records whose header is
// either the load address or the displayer as it is.
Status writeWithHeader(ByteSink& sink, Displayer displayer, std::vector<Block> data, int64_t* written) {
  // Exactly one header comes first: the displayer if there is one, else the two bytes of the load
  // address.
  const std::vector<uint8_t> plain = defaultHeader();
  data.insert(data.begin(), displayer.empty() ? Block(plain) : displayer);
  return writeData(sink, data, written);
}

// Sprite files carry their parameter bytes right behind the displayer, in
// the header block; without displayer the file holds the sprites only.
Status writeSprites(ByteSink& sink, Displayer displayer, std::initializer_list<uint8_t> parameters,
                    const std::vector<uint8_t>& bitmap, int64_t* written) {
  // With four parameters, a displayer of 100 bytes makes a header block of 104. Without a
  // displayer the parameters are dropped and the header stays at two bytes.
  std::vector<uint8_t> header = defaultHeader();
  if (!displayer.empty()) {
    header.assign(displayer.begin(), displayer.end());
    header.insert(header.end(), parameters);
  }
  return writeData(sink, {Block(header), Block(bitmap)}, written);
}

std::vector<uint8_t> bytesOf(std::span<const uint8_t> block) { return {block.begin(), block.end()}; }

}  // namespace

// Stops at the first failed write. The count of that write is added before its status is looked
// at, so *total also includes what a partial write got out.
Status writeData(ByteSink& sink, const std::vector<Block>& blocks, int64_t* total) {
  *total = 0;
  for (const Block& block : blocks) {
    int64_t n = 0;
    Status s = sink.write(block.data(), block.size(), &n);
    *total += n;
    if (!s.ok()) return s;
  }
  return Status::OK();
}

// The load address $2000, low byte first as a prg file stores it.
std::vector<uint8_t> defaultHeader() { return {0x00, 0x20}; }

Status Koala::WriteTo(ByteSink& sink, Displayer displayer, int64_t* written) const {
  // Both colours share a byte, border in the high four bits: border 14 and background 6 give $E6.
  // Both must be 0 to 15, as a larger background would run into the border's bits.
  const uint8_t colors = static_cast<uint8_t>(BorderColor << 4 | BackgroundColor);
  return writeWithHeader(sink, displayer, {Bitmap, ScreenColor, D800Color, Block(&colors, 1)}, written);
}

Status Hires::WriteTo(ByteSink& sink, Displayer displayer, int64_t* written) const {
  return writeWithHeader(sink, displayer, {Bitmap, ScreenColor, Block(&BorderColor, 1)}, written);
}

Status SingleColorCharset::WriteTo(ByteSink& sink, Displayer displayer, int64_t* written) const {
  // The two colours are chosen by the converter but live on the C64 side;
  // the file holds the characters and the screen only.
  return writeWithHeader(sink, displayer, {Bitmap, Screen}, written);
}

Status MultiColorCharset::WriteTo(ByteSink& sink, Displayer displayer, int64_t* written) const {
  // The character colour comes first and the border last; rawBlocks has these two the other way
  // round.
  const uint8_t colors[5] = {CharColor, BackgroundColor, D022Color, D023Color, BorderColor};
  return writeWithHeader(sink, displayer, {Bitmap, Screen, Block(colors)}, written);
}

Status SingleColorSprites::WriteTo(ByteSink& sink, Displayer displayer, int64_t* written) const {
  return writeSprites(sink, displayer, {Columns, Rows, BackgroundColor, SpriteColor}, Bitmap, written);
}

Status MultiColorSprites::WriteTo(ByteSink& sink, Displayer displayer, int64_t* written) const {
  // The sprite colour stands between D025 and D026, as in hints(); rawBlocks puts it last.
  return writeSprites(sink, displayer, {Columns, Rows, BackgroundColor, D025Color, SpriteColor, D026Color}, Bitmap,
                      written);
}

Status CharsetWithColors::WriteTo(ByteSink& sink, Displayer displayer, int64_t* written) const {
  const uint8_t colors[4] = {BackgroundColor, D022Color, D023Color, BorderColor};
  return writeWithHeader(sink, displayer, {Bitmap, Screen, ColorRam, Block(colors)}, written);
}

Status ExtendedColorCharset::WriteTo(ByteSink& sink, Displayer displayer, int64_t* written) const {
  // 1536 zeros behind the 512 bytes of characters, so that the screen starts 2048 bytes after
  // them, where a full charset would end.
  static constexpr std::array<uint8_t, 2048 - 512> gap{};
  const uint8_t colors[5] = {BackgroundColor, D022Color, D023Color, D024Color, BorderColor};
  return writeWithHeader(sink, displayer, {Bitmap, gap, Screen, ColorRam, Block(colors)}, written);
}

// Bytes the level takes from the charset on, without load address or displayer. A tile size of 1x1
// means no tiles, and then Map counts instead of Tiles and TileMap. A plain level with 1000 bytes
// each in Map and ColorMap takes 2048 + 16 + 1000 + 1000 = 4064. The choice has to match the one
// in WriteTo, or the size in the header would be wrong.
size_t CharsetLevel::memoryBytes() const {
  const bool tiled = TileWidth * TileHeight > 1;
  return 2048 + 16 + (tiled ? Tiles.size() + TileMap.size() : Map.size()) + ColorMap.size();
}

namespace {

// The 16 bytes at $2800 that tell the level's size and form.
std::array<uint8_t, 16> levelHeader(const CharsetLevel& l) {
  // Tiles holds one byte per character of each tile, so 200 bytes of 2x2 tiles are 50 tiles. A
  // level without tiles reports 0.
  const size_t tiles = l.TileWidth * l.TileHeight > 1 ? l.Tiles.size() / (size_t{l.TileWidth} * l.TileHeight) : 0;
  const size_t bytes = l.memoryBytes();
  // Bit 0 tells multicolour, and the value of Colors starts at bit 1: multicolour with a Colors
  // value of 2 gives 1 + 4 = 5.
  const uint8_t form = static_cast<uint8_t>((l.Multicolor ? 1 : 0) | static_cast<uint8_t>(l.Colors) << 1);
  // Sizes and counts take two bytes, low byte first: 300 columns become 44 and 1. Only values up
  // to 65535 survive this split.
  return {static_cast<uint8_t>(l.Columns),
          static_cast<uint8_t>(l.Columns >> 8),
          static_cast<uint8_t>(l.Rows),
          static_cast<uint8_t>(l.Rows >> 8),
          l.TileWidth,
          l.TileHeight,
          form,
          l.BackgroundColor,
          l.D022Color,
          l.D023Color,
          l.BorderColor,
          l.SharedColorRam,
          static_cast<uint8_t>(tiles),
          static_cast<uint8_t>(tiles >> 8),
          static_cast<uint8_t>(bytes),
          static_cast<uint8_t>(bytes >> 8)};
}

}  // namespace

Status CharsetLevel::WriteTo(ByteSink& sink, Displayer displayer, int64_t* written) const {
  // The header goes between charset and maps, so its place does not depend on the size of the
  // level.
  const std::array<uint8_t, 16> header = levelHeader(*this);
  if (TileWidth * TileHeight > 1) {
    return writeWithHeader(sink, displayer, {Bitmap, header, Tiles, TileMap, ColorMap}, written);
  }
  return writeWithHeader(sink, displayer, {Bitmap, header, Map, ColorMap}, written);
}

// Unlike the other sprite records, only the columns and rows depend on a displayer; the three
// shared colours follow the bitmap in either case.
Status SpritesWithColors::WriteTo(ByteSink& sink, Displayer displayer, int64_t* written) const {
  std::vector<uint8_t> header = defaultHeader();
  if (!displayer.empty()) {
    header.assign(displayer.begin(), displayer.end());
    header.insert(header.end(), {Columns, Rows});
  }
  const uint8_t shared[3] = {BackgroundColor, D025Color, D026Color};
  return writeData(sink, {Block(header), Block(Bitmap), Block(shared)}, written);
}

std::vector<std::vector<uint8_t>> Koala::rawBlocks() const {
  // Border and background get a byte each here, where the file packs them into one.
  return {bytesOf(Bitmap), bytesOf(ScreenColor), bytesOf(D800Color), {BorderColor, BackgroundColor}};
}

std::vector<std::vector<uint8_t>> Hires::rawBlocks() const {
  return {bytesOf(Bitmap), bytesOf(ScreenColor), {BorderColor}};
}

std::vector<std::vector<uint8_t>> SingleColorCharset::rawBlocks() const {
  // Includes the two character colours and the border, which WriteTo leaves out of the file.
  return {bytesOf(Bitmap), bytesOf(Screen), {BorderColor, BackgroundColor, ForegroundColor}};
}

RenderHints SingleColorCharset::hints() const {
  RenderHints h;
  h.colors = {BackgroundColor, ForegroundColor, 0, 0};
  h.border = BorderColor;
  return h;
}

std::vector<std::vector<uint8_t>> MultiColorCharset::rawBlocks() const {
  return {bytesOf(Bitmap), bytesOf(Screen), {BorderColor, BackgroundColor, D022Color, D023Color, CharColor}};
}

std::vector<std::vector<uint8_t>> SingleColorSprites::rawBlocks() const {
  return {Bitmap, {BackgroundColor, SpriteColor}};
}

RenderHints SingleColorSprites::hints() const {
  RenderHints h;
  h.colors = {BackgroundColor, SpriteColor, 0, 0};
  h.columns = Columns;
  return h;
}

std::vector<std::vector<uint8_t>> MultiColorSprites::rawBlocks() const {
  return {Bitmap, {BackgroundColor, D025Color, D026Color, SpriteColor}};
}

RenderHints MultiColorSprites::hints() const {
  RenderHints h;
  // The order is that of the VIC-II's bit pairs: 00 background, 01 D025, 10 the sprite's own
  // colour, 11 D026.
  h.colors = {BackgroundColor, D025Color, SpriteColor, D026Color};
  h.columns = Columns;
  return h;
}

std::vector<std::vector<uint8_t>> CharsetWithColors::rawBlocks() const {
  return {bytesOf(Bitmap), bytesOf(Screen), bytesOf(ColorRam), {BorderColor, BackgroundColor, D022Color, D023Color}};
}

std::vector<std::vector<uint8_t>> ExtendedColorCharset::rawBlocks() const {
  // The characters as the prg holds them, zeros up to the screen included.
  std::vector<uint8_t> charset = bytesOf(Bitmap);
  // Does the work of the gap in WriteTo: 512 bytes of characters grow by 1536 zeros.
  charset.resize(2048, 0);
  return {charset, bytesOf(Screen), bytesOf(ColorRam), {BorderColor, BackgroundColor, D022Color, D023Color, D024Color}};
}

std::vector<std::vector<uint8_t>> CharsetLevel::rawBlocks() const {
  // A copy, since shared colours replace it with one byte per entry of Map, also in a level with
  // tiles. The size in the header still counts ColorMap itself, not this filled map.
  std::vector<uint8_t> colors = ColorMap;
  // Shared colours: the colour RAM value of every cell, as a map.
  if (Colors == LevelColors::shared) colors.assign(Map.size(), SharedColorRam);
  const std::vector<uint8_t> charset = bytesOf(Bitmap);
  const std::array<uint8_t, 16> h = levelHeader(*this);
  const std::vector<uint8_t> header(h.begin(), h.end());
  if (TileWidth * TileHeight > 1) return {charset, header, Tiles, TileMap, colors};
  return {charset, header, Map, colors};
}

std::vector<std::vector<uint8_t>> SpritesWithColors::rawBlocks() const {
  return {Bitmap, {BackgroundColor, D025Color, D026Color}};
}

RenderHints SpritesWithColors::hints() const {
  RenderHints h;
  h.columns = Columns;  // the colours are in the file
  return h;
}

// Appends the record in braces with its fields separated by spaces. The sprite colour comes before
// the background and the sheet's size last, unlike the parameters in the file.
void appendValue(std::string& out, const SingleColorSprites& r) {
  out += '{';
  out += r.SourceFilename;
  out += ' ';
  appendValue(out, r.Bitmap);
  out += sformat(" %d %d %d %d}", r.SpriteColor, r.BackgroundColor, r.Columns, r.Rows);
}

// Same form with the two shared colours added; here D025 and D026 stand side by side behind the
// background.
void appendValue(std::string& out, const MultiColorSprites& r) {
  out += '{';
  out += r.SourceFilename;
  out += ' ';
  appendValue(out, r.Bitmap);
  out += sformat(" %d %d %d %d %d %d}", r.SpriteColor, r.BackgroundColor, r.D025Color, r.D026Color, r.Columns,
                 r.Rows);
}
