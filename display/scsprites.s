; Singlecolor sprites displayer.
;
; Data behind the program: four parameter bytes (columns, rows, background
; colour, sprite colour), then the sprites, 64 bytes each.

        .include "common.s"
multicolor = false
        .include "sprites_body.s"

data
columns         = data
rows            = data + 1
backgroundColor = data + 2
spriteColor     = data + 3
sprites         = data + 4
