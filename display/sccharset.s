; Singlecolor charset displayer: white characters on black.
;
; Data behind the program: the character set (2048 bytes), then the screen
; (1000 character numbers). No colour is stored; none is needed.

        .include "common.s"

start   #beginDisplay
        stx vicBorder
        stx vicBack

; Colour RAM white; the screen from its four pages. The 24 bytes behind the
; last cell land in unused screen memory.
screenLoop
        lda #1
        #fillColorRamPages
        #copyScreenPages screen
        inx
        bne screenLoop

        #backwardCopy charset + 2048 - 1, $27ff

        ; screen $0400, characters $2000; singlecolor, 40 columns; text mode, display on, 25 rows
        #showPicture $18, $c8, $1b

        #waitSpace
        jmp kernalReset

waitFrame #waitFrameRoutine

data
charset = data
screen  = data + 2048
