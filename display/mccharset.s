; Multicolor charset displayer.
;
; Data behind the program: the character set (2048 bytes), the screen (1000
; character numbers), then five colour bytes: colour RAM value, $d021,
; $d022, $d023 and the border.

        .include "common.s"

start   #beginDisplay
        stx vicBorder
        lda charColor
        ora #8                  ; multicolor flag of colour RAM
        tay
        #charsetRegisters

; Colour RAM and the screen, page by page. The 24 bytes behind the last cell
; land in unused screen memory.
screenLoop
        tya
        #fillColorRamPages
        #copyScreenPages screen
        inx
        bne screenLoop

        #backwardCopy charset + 2048 - 1, $27ff

        ; screen $0400, characters $2000; multicolor, 40 columns; text mode, display on, 25 rows
        #showPicture $18, $d8, $1b

        #waitSpace
        jmp kernalReset

waitFrame #waitFrameRoutine

data
charset         = data
screen          = data + 2048
charColor       = data + 3048
backgroundColor = data + 3049
d022Color       = data + 3050
d023Color       = data + 3051
borderColor     = data + 3052
