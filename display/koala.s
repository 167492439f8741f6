; Koala (multicolor bitmap) displayer, with a fade to black on the space bar.
;
; Data behind the program: the bitmap (8000 bytes), the screen colours (1000),
; the colour RAM values (1000), then one byte: border colour in the high
; nibble, background colour in the low nibble.

        .include "common.s"

; No store to the CPU port: RUN leaves BASIC, KERNAL and I/O visible, the
; only configuration in which BASIC runs with its interrupts on.
start   #beginDisplay false

; The colours first: the bitmap copy below overwrites them.
colorLoop
        lda screenColor,x
        sta screenRam,x
        lda d800Color,x
        sta colorRam,x
        lda screenColor + $100,x
        sta screenRam + $100,x
        lda d800Color + $100,x
        sta colorRam + $100,x
        lda screenColor + $200,x
        sta screenRam + $200,x
        lda d800Color + $200,x
        sta colorRam + $200,x
        lda screenColor + $300,x
        sta screenRam + $300,x
        lda d800Color + $300,x
        sta colorRam + $300,x
        inx
        bne colorLoop
        #borderAndBackgroundFrom borderAndBackground

        #backwardCopy bitmap + 8000 - 1, $3f3f

        ; screen $0400, bitmap $2000; multicolor, 40 columns; bitmap mode, display on, 25 rows
        #showPicture $18, $d8, $3b

        #buildFadeLookup
        #generateFadeRoutine true

        #waitSpace
        #fadeToBlack true
        jmp kernalReset

waitFrame #waitFrameRoutine

        .include "fade.s"

data
bitmap              = data
screenColor         = data + 8000
d800Color           = data + 9000
borderAndBackground = data + 10000
