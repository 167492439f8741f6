; Multicolor charset displayer, a colour per cell: each cell a multicolor
; character (colour RAM bit 3 set) or a singlecolor one.
;
; Data behind the program: the character set (2048 bytes), the screen (1000
; character numbers), the colour RAM value of every cell (1000 bytes), then
; $d021, $d022, $d023 and the border, one byte each.

        .include "common.s"
multicolor = true
        .include "charcolors_body.s"
