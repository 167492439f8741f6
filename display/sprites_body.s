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

        anc #0                  ; A = 0
        sta vicSprXHigh
        sta vicSprOn
        sta vicSprExpY
        sta vicSprBehind
        sta vicSprExpX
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

        lda #0
        ldx #15
clearPositions
        sta vicSprX,x
        dex
        bpl clearPositions

; Sprite k shows the 64-byte block at $2000 + 64*k.
        ldx #7
pointerLoop
        txa
        ora #$2000 / 64
        sta spritePtrs,x
        dex
        bpl pointerLoop

; The grid: Columns sprites per row from X 64, rows 21 lines apart from Y 50,
; until eight sprites stand or the rows run out. The rows parameter itself
; is counted down.
        ldx #0                  ; 2*k: offset of sprite k's position registers
nextRow lda #64
        sta gridX + 1
        ldy columns
nextSprite
gridX   lda #64                 ; operand: X of this sprite
        sta vicSprX,x
gridY   lda #50                 ; operand: Y of this row
        sta vicSprX + 1,x
        inx
        inx
        cpx #16
        beq gridDone
        lda gridX + 1
        clc
        adc #24
        sta gridX + 1
        dey
        bne nextSprite
        lda gridY + 1
        clc
        adc #21
        sta gridY + 1
        dec rows
        bne nextRow
gridDone

        ; screen $0400, characters from the ROM image at $1000; 40 columns, no multicolor text; text mode, display on, 25 rows
        #showPicture $14, $c8, $1b
        lda backgroundColor
        sta vicBack
        lda #$ff                ; all eight sprites on
        sta vicSprOn

        #waitSpace
        jmp kernalReset

waitFrame #waitFrameRoutine
