#include "doc.h"

#include "flags.h"
#include "console.h"

namespace {

// Everything of the help screen between its heading and the options.
const char* const helpBody = R"(This tool converts a 320x200 png/gif/jpeg image into a c64 hires or
multicolor bitmap or charset. It finds the best matching c64 palette and
the background color by itself.
Vice screenshots with default borders (384x272) are cropped to the picture.
Images in sprite dimensions are converted to sprites.

The resulting .prg includes the 2-byte start address and optional displayer.

This tool can be used in all buildchains on most platforms.

It is built and tested on Debian 12 on x86-64 (see the README's Install).

## What it is *not*

It does not dither or reduce colors: the input image must already keep to
the c64's color limits per char and have one of the sizes above.
In verbose mode (-v) it outputs locations of color clashes, if any.

Color clashes are logged without -v too, one line per cell.

## Supported Graphics Modes

    koala:     multicolor bitmap (max 4 colors per char)
    hires:     singlecolor bitmap (max 2 colors per char)
    mccharset: multicolor charset (max 4 colors)
    sccharset: singlecolor charset (max 2 colors)
    mcsprites: multicolor sprites (max 4 colors)
    scsprites: singlecolor sprites (max 2 colors)
    ecm:       extended background color charset (64 chars, 4 backgrounds)

Most of the time the graphics mode is detected from the image's colors,
but it can be forced with the -mode flag:

    ./pixfold -m koala image.png

## Koala or Hires Bitmap

    Bitmap: $2000 - $3f3f
    Screen: $3f40 - $4327
    D020:   $4328         (singlecolor only)
    D800:   $4328 - $470f (multicolor only)
    D021:   $4710         (multicolor only, low-nibble)
    D020:   $4710         (multicolor only, high-nibble)

## Single or Multicolor Charset

Only images with a maximum of 4 colors can be converted into a charset,
unless every char keeps its own d800 color with -char-colors (see below).

By default charsets are packed, they only contain unique characaters.
Use -no-pack to keep every char of the image, duplicates included.

    Charset:   $2000-$27ff
    Screen:    $2800-$2be7
    CharColor: $2be8       (multicolor only)
    D021:      $2be9       (multicolor only)
    D022:      $2bea       (multicolor only)
    D023:      $2beb       (multicolor only)
    D020:      $2bec       (multicolor only)

## Single or Multicolor Sprites

If the source image size is a multiple of a 24x21 pixel sprite,
the image is considered to contain sprites.

The image will be converted left to right, top to bottom.

    Sprite 1: $2000-$203f
    Sprite 2: $2040-$207f
    ...

## Colors per Char and per Sprite

With -char-colors (-cc) a charset keeps a d800 color per char: singlecolor
with one d021 for all chars, or multicolor with d021, d022 and d023 for
all chars, where each char is either multicolor (bitpair 11 its d800
color 0-7) or singlecolor (its d800 color 0-7 at full resolution).
Chars are packed by their shape alone.

    Charset:   $2000-$27ff
    Screen:    $2800-$2be7
    D800:      $2be8-$2fcf (one color per char, bit 3: multicolor char)
    D021:      $2fd0
    D022:      $2fd1       (0 for singlecolor)
    D023:      $2fd2       (0 for singlecolor)
    D020:      $2fd3

A sprite sheet with more than 4 colors, or any sheet with -char-colors,
gives every sprite its own color, and its own mode in multicolor sheets.
The 64th byte of each sprite holds its color (bits 0-3) and, in bit 7,
its multicolor flag; d021, d025 and d026 follow the last sprite.

## Extended Background Color Charset

With -m ecm (or with -char-colors, where no charset form with one d021
fits) a screen shows 64 hires chars, each cell on one of four
backgrounds (d021-d024, picked by bits 6-7 of its screen code) in a d800
color of its own: at most 2 colors per char, one of them a background.

    Charset:   $2000-$21ff (64 chars, $2200-$27ff unused)
    Screen:    $2800-$2be7 (bits 0-5 the char, bits 6-7 the background)
    D800:      $2be8-$2fcf
    D021-D024: $2fd0-$2fd3
    D020:      $2fd4

## Levels

With -map a picture larger than a screen (whole 8x8 cells, up to 4096x4096
pixels) becomes a level: a charset of at most 256 chars over the whole
level, a map of char codes (row by row) and the colors: one d800 color
for all cells, or a d800 color per cell with -char-colors, or per char
with -per-char-colors. -tile WxH (2x2 to 4x4) cuts the map into a tile
set and a tile map.

    Charset:   $2000-$27ff
    Header:    $2800-$280f (columns, rows, tile size, form, d021-d023, d020, ...)
    Map:       $2810-      (or tile set and tile map), then the colors

A .prg holds up to $cf00; -format raw writes larger levels.

## Bitpair Colors

Which color goes to which bitpair is guessed from the image, so that a color
keeps the same bitpair in as many chars as possible. A more uniform bitmap
packs better. Use -no-guess to turn the guessing off.

You can also force or prefer your own order of bitpair colors, given as
c64 color numbers from 0 to 15.

In this example background color 0 is forced for bitpair 00, and colors
6, 14 and 3 are preferred for bitpairs 01, 10 and 11:

    ./pixfold -bitpair-colors 0,6,14,3 image.png

It's also possible to explicitly skip certain bitpairs preferences with -1:

    ./pixfold -bitpair-colors 0,-1,-1,3 image.png

## Sprite Animation

Each frame will be concatenated in the output .prg.
You can supply an animated .gif or multiple image files.

## Bitmap Animation (only koala)

Hires pictures animate the same way, 9 bytes per changed char.

Multiple image files, or an animated .gif, are treated as animation frames.
The first image will be exported and each frame as a separate .prg,
which holds only the chars that change: the first image as a complete
koala .prg, each frame file as a list of chunks of consecutive changed
chars:

    .byte $03    // number of chars in this chunk
    .word $0148  // bitmap offset of the first char (8 * 41)
    .word $0029  // screen and colorram offset of the first char (41)
    .byte $00, $3c, $66, $7e, $66, $66, $66, $00  // char 41: bitmap
    .byte $6e    // char 41: screen ram (colors of bitpairs 01 and 10)
    .byte $03    // char 41: colorram (color of bitpair 11)
    ...          // chars 42 and 43, 10 bytes each
    .byte $01    // number of chars in the next chunk
    ...          // its offsets and its char
    .byte $00    // end of frame
    ...          // the chunks of the next frame
    .byte $ff    // end of all frames

## Options

)";

}  // namespace

void printVersion(const Console& console) {
  // PIXFOLD_BUILD comes from the build files: a release or not, and how built.
  console.printf("pixfold %v\nbuild: %s\n", pixfoldVersion, PIXFOLD_BUILD);
}

// Ends its line but leaves no blank line after it, so a caller can go on directly below; printHelp
// does so and brings its own blank line.
void printUsage(const Console& console) {
  // The flags are typed in by hand and are only a selection: -no-pack, -no-guess and -char-colors,
  // for example, appear in the help body but not here.
  console.printf("usage: ./pixfold [-help -h -d -q -v -bitpair-colors 0,6,14,3 -o outfile.prg -td testdata] FILE [FILE..]\n");
}

// Takes the flag set only to list its options, which therefore follow the registered flags and not
// the text of helpBody. The order of the calls matters, because the body ends with the heading
// that the listing belongs under.
void printHelp(const FlagSet& flags, const Console& console) {
  printUsage(console);
  // The leading newline sets the heading apart from the usage line, and the two at the end leave a
  // blank line before the body, which begins with text at once.
  console.printf("\n# PIXFOLD %v by Quorrin\n\n", pixfoldVersion);
  // The body is passed as an argument and not as the format, so a percent sign in it would be
  // printed as it stands. Its addresses follow from the block sizes: 8000 bitmap bytes from $2000
  // end at $3f3f, 1000 screen bytes from $3f40 end at $4327, and 1000 D800 bytes from $4328 end at
  // $470f, leaving $4710 for the last colors.
  console.printf("%s```\n", helpBody);
  // The listing goes to standard error; the console's writes are unbuffered,
  // so a terminal shows it between the fences.
  flags.printDefaults();
  // Closes the fence opened behind the body. No newline is written first, so the listing has to
  // end its own last line, or the fence would stick to the last option.
  console.printf("```\n\n");
}
