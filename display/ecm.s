; Extended background colour text displayer: 64 characters, each cell's
; screen code picking one of four backgrounds with its bits 6-7.
;
; Data behind the program: the character set (512 bytes, then 1536 unused
; bytes), the screen (1000 codes), the colour RAM value of every cell (1000
; bytes), then $d021, $d022, $d023, $d024 and the border, one byte each.

        .include "common.s"

vicBack3    = $d024

        #beginDisplay
        #charsetRegisters
        lda d024Color
        sta vicBack3

        #copyScreenAndColors screen, colors

        #backwardCopy charset + 512 - 1, $21ff

        ; screen $0400, characters $2000; singlecolor, 40 columns; extended
        ; background colour text mode, display on, 25 rows
        #showPicture $18, $c8, $5b

        #waitSpace
        jmp kernalReset

waitFrame #waitFrameRoutine

data
charset         = data
screen          = data + 2048
colors          = data + 3048
backgroundColor = data + 4048
d022Color       = data + 4049
d023Color       = data + 4050
d024Color       = data + 4051
borderColor     = data + 4052
