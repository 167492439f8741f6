/// Picture decoders: PNG (libpng), JPEG (libjpeg-turbo) and GIF (giflib),
/// from file contents in memory into Rasters of 8-bit RGB.
///
/// decodeImage tells the format by the leading bytes, never by a name, and
/// yields one picture; for a GIF that is its first frame with the frame's
/// own rectangle. decodeGifFrames yields every frame of a GIF as stored,
/// each with its own rectangle and colour table, never composited.
///
/// Pixel rules: 16-bit channels keep their high byte; 1, 2 and 4-bit grey
/// is widened by bit replication; grey g reads as (g,g,g); a palette pixel
/// reads its entry; a pixel of alpha 0 (also a PNG tRNS colour and the
/// transparent index of a GIF frame) reads as (0,0,0), any other alpha is
/// ignored; CMYK JPEGs are converted to RGB.
///
/// Decoding path: a PNG in one of the usual forms is read by the fast path
/// (png_fast.h: libdeflate, every CRC and the Adler-32 checked); any other
/// PNG, and any the fast path does not take whole, goes to libpng, so what
/// is accepted and every message are libpng's. `wanted` may then be asked
/// twice. libpng and libjpeg deliver RGB rows straight into the raster,
/// whose buffer is not filled first (every byte is written); a palette PNG
/// comes from libpng as packed indexes expanded by table (png_rows.h). A PNG
/// with an alpha channel or a tRNS chunk is read by libpng as RGBA and cut
/// to RGB, row by row (an interlaced one over the whole picture, in place),
/// and a CMYK JPEG is read a row at a time and converted.
///
/// Size guard: every decoder reads the declared size first and hands it to
/// `wanted`. A picture it refuses, and any picture wider or higher than
/// maxRasterSide, is not decoded at all: the Raster gets its rectangle and
/// no pixels, so the caller can reject it by its size without the pixels
/// ever being allocated. Such a Raster must not be read.
///
/// Errors carry the decoder's own message; the libraries never print to
/// the terminal and never end the process. A JPEG whose data is damaged is
/// refused rather than decoded on with zeros or grey, in libjpeg's words:
/// "Premature end of JPEG file", "Corrupt JPEG data: premature end of data
/// segment", "... bad Huffman code", "... bad arithmetic code", "... found
/// marker 0xMM instead of RSTn", "... N extraneous bytes before marker 0xMM"
/// (bytes between the header's segments are skipped, as they touch no
/// pixel), and scans that contradict each other: "Inconsistent progression
/// sequence for component C coefficient K". The work of one JPEG is capped:
/// "more than 1000 scans", "the scans hold more than 33554432 blocks"
/// (maxJpegBlocks); and of one GIF: "more than 65536 frames", "the frames
/// hold more than 268435456 pixels" (maxGifPixels). A truncated scan of an
/// arithmetic-coded JPEG can go unnoticed: the format lets a scan's data end
/// early and reads zeros for the rest, so what is left is a valid picture.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "raster.h"
#include "size_guard.h"
#include "status.h"

/// All frames of one GIF together may hold at most this many pixels
/// (768 MiB of RGB), so that a small file of many large frames cannot
/// exhaust memory. That is over 4000 frames of 320 x 200.
inline constexpr int64_t maxGifPixels = int64_t{1} << 28;

/// The blocks of 8 x 8 samples that all scans of one JPEG may visit
/// together. A sequential file visits each block once, a usual progressive
/// one 5 to 15 times; this allows 21 passes over every block of a
/// three-component 6120 x 5355 picture and keeps the worst file to about
/// a second of decoding.
inline constexpr int64_t maxJpegBlocks = int64_t{1} << 25;


/// Decodes a PNG, JPEG or GIF (first frame). An empty `wanted` wants every
/// size up to maxRasterSide.
Status decodeImage(std::string_view data, Raster* out, const SizeFilter& wanted = {});

/// Decodes a PNG with libpng alone, without the fast path: the reference
/// the fast path is compared with (tests, the differential fuzz target).
Status decodePngWithLibpng(std::string_view data, Raster* out, const SizeFilter& wanted = {});

/// The stored rows of an interlaced GIF frame in picture order: every 8th
/// from 0, every 8th from 4, every 4th from 2, every 2nd from 1; 0 to
/// height-1 for a frame that is not interlaced.
std::vector<int> gifRowOrder(int height, bool interlaced);

/// Decodes every frame of a GIF in stored order.
Status decodeGifFrames(std::string_view data, std::vector<Raster>* frames, const SizeFilter& wanted = {});
