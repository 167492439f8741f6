; The body of the two bitmap players. The including file sets `multicolor`
; (koala with colour RAM, 10 bytes a changed cell; or hires, 9 bytes) and
; places the label `data`.
;
; Data behind the program:
;   the first picture in its file layout: bitmap (8000), screen (1000),
;     koala: colour RAM (1000) and border/background byte; hires: border
;   2 bytes: how many refreshes the first picture shows
;   per frame in playing order: its chunks as in the frame files, the 00
;     that ends them, then 2 bytes: how many refreshes the frame shows
;   $ff: the end of all frames; playing goes on with the first of them.
; The picture shows from VIC bank 3: bitmap $e000 (under the KERNAL, which
; the VIC sees through), screen $cc00; the data may fill $0801-$cbff.

bitmapAt    = $e000
screenAt    = $cc00
cellBytes   = multicolor ? 10 : 9
count       = $16               ; cells left in the chunk
bmp         = $17               ; 2 bytes: bitmap address of the cell
scr         = $19               ; 2 bytes: screen address of the cell
col         = $1b               ; 2 bytes: colour RAM address of the cell
length      = $1d               ; 2 bytes: bytes left to copy

start   sei
        lda #$36                ; BASIC off (data may lie under it), KERNAL and I/O on
        sta cpuPort
        jsr waitFrame
        lda #0
        sta vicCtrl1            ; screen off while the first picture moves

        #copy bitmap, bitmapAt, 8000
        #copy screenColor, screenAt, 1000
.if multicolor
        #copy d800Color, colorRam, 1000
        #borderAndBackgroundFrom borderAndBackground
.else
        lda borderColor
        sta vicBorder
.endif
        #useBank3
        ; screen $0c00 and bitmap $2000 in the bank; multicolor or not; bitmap mode, display on
        #showPicture $38, (multicolor ? $d8 : $c8), $3b

        #startTicks
        lda #<firstDelay
        sta src
        lda #>firstDelay
        sta src + 1
        lda #0
        sta due
        sta due + 1
        ldy #0
        #addDelay
        lda #2
        #advance

play    jsr waitDue
        ldy #0
        lda (src),y
        cmp #$ff
        bne chunk
        lda #<frames            ; after the last frame, the first again
        sta src
        lda #>frames
        sta src + 1

chunk   ldy #0
        lda (src),y
        beq frameDone
        sta count
        iny
        lda (src),y             ; bitmap offset, 8 * cell
        sta bmp
        iny
        lda (src),y
        clc
        adc #>bitmapAt          ; below $20: no carry
        sta bmp + 1
        iny
        lda (src),y             ; screen offset, the cell
        sta scr
        sta col
        iny
        lda (src),y
        tax
        adc #>screenAt          ; below $04: no carry
        sta scr + 1
        txa
        adc #>colorRam
        sta col + 1
        lda #5
        #advance

cell    ldy #7
cellRow lda (src),y
        sta (bmp),y
        dey
        bpl cellRow
        ldy #8
        lda (src),y
        ldy #0
        sta (scr),y
.if multicolor
        ldy #9
        lda (src),y
        ldy #0
        sta (col),y
.endif
        lda #cellBytes
        #advance
        lda bmp
        clc
        adc #8
        sta bmp
        bcc sameBitmapPage
        inc bmp + 1
sameBitmapPage
        inc scr
        inc col                 ; scr and col share their low byte
        bne sameScreenPage
        inc scr + 1
        inc col + 1
sameScreenPage
        dec count
        bne cell
        jmp chunk

frameDone
        ldy #1
        #addDelay
        lda #3
        #advance
        jmp play

; Copies `len` bytes from `from` to `to`, upward.
copy    .macro from, to, len
        lda #<\from
        sta src
        lda #>\from
        sta src + 1
        lda #<\to
        sta bmp
        lda #>\to
        sta bmp + 1
        lda #<\len
        sta length
        lda #>\len
        sta length + 1
        jsr copyBytes
        .endm

copyBytes #copyBytesRoutine bmp

waitFrame #waitFrameRoutine

        .include "play_common.s"

data
bitmap      = data
screenColor = data + 8000
.if multicolor
d800Color   = data + 9000
borderAndBackground = data + 10000
firstDelay  = data + 10001
.else
borderColor = data + 9000
firstDelay  = data + 9001
.endif
frames      = firstDelay + 2
