; Sprites displayer, a colour per sprite: both forms, singlecolor and mixed
; multicolor, since every sprite names its own colour and mode.
;
; Data behind the program: two bytes (columns, rows), the sprites, 64 bytes
; each, the 64th holding the sprite's colour in bits 0-3 and its multicolor
; flag in bit 7, then the shared colours behind the last sprite: $d021,
; $d025, $d026.
;
; The sprites are copied to $2000 and the first eight are shown in a grid
; like the one of the source sheet, over the background colour.

        .include "common.s"

shared  = $fb                   ; zero page pointer to the shared colours
mcFlags = $fd                   ; the multicolor flags gathered for $d01c

start   sei
        lda #$37                ; BASIC, KERNAL and I/O visible
        sta cpuPort
        jsr waitFrame
        ldx #0
        stx vicCtrl1            ; screen off while the data moves
        stx vicBorder
        stx vicBack
        lda #1
        sta colorAttr
        jsr kernalScreenInit    ; A = 1: clears the text screen

; The shared colours sit at sprites + 64 * columns * rows. They are read
; before the copy, which may overwrite them when the sheet is long.
        lda #<sprites
        sta shared
        lda #>sprites
        sta shared + 1
        ldy rows
addRow  ldx columns
addSprite
        lda shared
        clc
        adc #64
        sta shared
        bcc +
        inc shared + 1
+       dex
        bne addSprite
        dey
        bne addRow
        ldy #0
        lda (shared),y
        sta vicBack
        iny
        lda (shared),y
        sta vicSprMc0
        iny
        lda (shared),y
        sta vicSprMc1

; Always 8192 bytes, room for 128 sprites, whatever the file holds.
        #backwardCopy sprites + $2000 - 1, $3fff

        #spritesOff

; Each of the first eight sprites: its colour register from the low nibble
; of its 64th byte, its multicolor flag from bit 7.
        .for k := 0, k < 8, k += 1
        lda $2000 + 64 * k + 63
        sta vicSprColor + k
        asl a
        ror mcFlags             ; sprite 0's flag ends in bit 0
        .endfor
        lda mcFlags
        sta vicSprMulti

        #layOutSpriteGrid

        ; screen $0400, characters from the ROM image at $1000; 40 columns, no multicolor text; text mode, display on, 25 rows
        #showPicture $14, $c8, $1b
        lda #$ff                ; all eight sprites on
        sta vicSprOn

        #waitSpace
        jmp kernalReset

waitFrame #waitFrameRoutine

data
columns         = data
rows            = data + 1
sprites         = data + 2
