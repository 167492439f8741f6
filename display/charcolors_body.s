; The body of both charset displayers with a colour per cell. The including
; file sets `multicolor` (the character mode) and defines the data labels:
; charset, screen, colors, backgroundColor, d022Color, d023Color,
; borderColor.
;
; Every cell keeps its own colour RAM value; in multicolor mode its bit 3
; makes the cell a multicolor character, clear a singlecolor one.

start   sei
        lda #$37                ; BASIC, KERNAL and I/O visible
        sta cpuPort
        jsr waitFrame
        ldx #0
        stx vicCtrl1            ; screen off while the data moves
        #charsetRegisters

        #copyScreenAndColors screen, colors

        #backwardCopy charset + 2048 - 1, $27ff

.if multicolor
        ; screen $0400, characters $2000; multicolor, 40 columns; text mode, display on, 25 rows
        #showPicture $18, $d8, $1b
.else
        ; screen $0400, characters $2000; singlecolor, 40 columns; text mode, display on, 25 rows
        #showPicture $18, $c8, $1b
.endif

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
borderColor     = data + 4051
