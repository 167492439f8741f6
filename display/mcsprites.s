; Multicolor sprites displayer.
;
; Data behind the program: six parameter bytes (columns, rows, then the
; colours of bitpairs 00, 01, 10 and 11: background, $d025, sprite colour,
; $d026), then the sprites, 64 bytes each.

        .include "common.s"
multicolor = true
        .include "sprites_body.s"

data
columns         = data
rows            = data + 1
backgroundColor = data + 2
d025Color       = data + 3
spriteColor     = data + 4
d026Color       = data + 5
sprites         = data + 6
