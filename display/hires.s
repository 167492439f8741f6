; Hires bitmap displayer, with a fade to black on the space bar.
;
; Data behind the program: the bitmap (8000 bytes), the screen colours (1000
; bytes, high nibble for set bits), then the border colour.

        .include "common.s"

start   #beginDisplay
        stx vicBorder
        stx vicBack

; The screen colours first: the bitmap copy below overwrites them.
colorLoop
        #copyScreenPages screenColor
        inx
        bne colorLoop
        lda borderColor
        sta vicBorder

        #backwardCopy bitmap + 8000 - 1, $3f3f

        ; screen $0400, bitmap $2000; singlecolor, 40 columns; bitmap mode, display on, 25 rows
        #showPicture $18, $c8, $3b

        #buildFadeLookup
        #generateFadeRoutine false

        #waitSpace
        #fadeToBlack false
        jmp kernalReset

waitFrame #waitFrameRoutine

        .include "fade.s"

data
bitmap      = data
screenColor = data + 8000
borderColor = data + 9000
