; The body of both sprite displayers. The including file sets `multicolor`
; and defines the parameter labels: columns, rows, backgroundColor,
; spriteColor (and for multicolor d025Color, d026Color) and sprites.
;
; The sprites are copied to $2000 and the first eight are shown in a grid
; like the one of the source sheet, over the background colour.

start   #beginDisplay
        stx vicBorder
        stx vicBack
        lda #1
        sta colorAttr
        jsr kernalScreenInit    ; A = 1: clears the text screen

; Always 8192 bytes, room for 128 sprites, whatever the file holds.
        #backwardCopy sprites + $2000 - 1, $3fff

        #spritesOff
.if multicolor
        lda #$ff
.endif
        sta vicSprMulti

        lda spriteColor
        ldx #7
colorLoop
        sta vicSprColor,x
        dex
        bpl colorLoop
.if multicolor
        lda d025Color
        sta vicSprMc0
        lda d026Color
        sta vicSprMc1
.endif

        #layOutSpriteGrid

        ; screen $0400, characters from the ROM image at $1000; 40 columns, no multicolor text; text mode, display on, 25 rows
        #showPicture $14, $c8, $1b
        lda backgroundColor
        sta vicBack
        lda #$ff                ; all eight sprites on
        sta vicSprOn

        #waitSpace
        jmp kernalReset

waitFrame #waitFrameRoutine
