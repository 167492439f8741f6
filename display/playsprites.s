; Sprite animation player: every frame's sprites in memory, shown in turn
; by switching the sprite pointers at the frame delays, in a loop until a
; key is pressed. Singlecolor and multicolor alike: the data says which.
;
; Data behind the program:
;   1 byte:  the sprites switched on ($d015), one bit for each shown sprite
;   1 byte:  $d01c, $00 singlecolor or $ff multicolor
;   1 byte:  m, the sprites shown of each frame (1 to 8)
;   1 byte:  n, the number of frames
;   16 bytes: the positions $d000-$d00f, the sheet's grid
;   n * 6 bytes, per frame: refreshes it shows (2 bytes), background,
;     sprite colour, $d025, $d026
;   n * m * 64 bytes: the shown sprites, frame after frame
; The sprites are copied to VIC bank 3 from $c800 (224 blocks at most),
; behind an empty screen at $c400 whose one character, 0 at $c000, is blank.

        .include "common.s"

spriteBlocks = $c800
spriteScreen = $c400
blankChar   = $c000
screenPtrs  = spriteScreen + $3f8
firstBlock  = (spriteBlocks - $c000) / 64
dst         = $16               ; 2 bytes
length      = $18               ; 2 bytes
pointer     = $1a               ; the sprite pointer of the frame's first sprite
left        = $1b               ; frames left before the first comes again
entry       = $1c               ; 2 bytes: the frame's entry in the table

; Points entry, pointer and left at the first frame.
firstFrame .macro
        lda #<table
        sta entry
        lda #>table
        sta entry + 1
        lda #firstBlock
        sta pointer
        lda frameCount
        sta left
        .endm

start   sei
        lda #$34                ; all RAM: the sprites reach under I/O
        sta cpuPort
        lda frameCount          ; the sprites follow the table of 6 * n bytes
        sta src
        lda #0
        sta src + 1
        asl src
        rol src + 1
        lda src                 ; 2 * n
        ldx src + 1
        asl src
        rol src + 1
        clc
        adc src
        sta src
        txa
        adc src + 1
        sta src + 1
        lda src                 ; + table
        clc
        adc #<table
        sta src
        lda src + 1
        adc #>table
        sta src + 1
        lda #<spriteBlocks
        sta dst
        lda #>spriteBlocks
        sta dst + 1
        lda #0                  ; n * m * 64 bytes
        sta length
        sta length + 1
        ldx perFrame
multiply
        lda length
        clc
        adc frameCount
        sta length
        bcc noCarry
        inc length + 1
noCarry dex
        bne multiply
        ldx #6
times64 asl length
        rol length + 1
        dex
        bne times64
        jsr copyBytes
        lda #$36                ; BASIC off, KERNAL and I/O on
        sta cpuPort
        jsr waitFrame
        lda #0
        sta vicCtrl1            ; screen off while it is set up
        sta vicBorder
        ldx #7
clearChar
        sta blankChar,x
        dex
        bpl clearChar
        ldx #0
clearScreen
        sta spriteScreen,x
        sta spriteScreen + $100,x
        sta spriteScreen + $200,x
        sta spriteScreen + $2e8,x ; up to the pointers, which follow
        inx
        bne clearScreen
        sta vicSprXHigh
        sta vicSprExpY
        sta vicSprBehind
        sta vicSprExpX
        lda multicolorFlag
        sta vicSprMulti
        ldx #15
setPositions
        lda positions,x
        sta vicSprX,x
        dex
        bpl setPositions
        #useBank3
        #firstFrame
        jsr showFrame
        ; screen $0400 and characters $0000 in the bank; 40 columns; text mode, display on
        #showPicture $10, $c8, $1b
        lda enabled
        sta vicSprOn

        #startTicks
        lda #0
        sta due
        sta due + 1
        jsr addFrameDelay

play    jsr waitDue
        lda entry               ; the next entry, or the first after the last
        clc
        adc #6
        sta entry
        bcc sameEntryPage
        inc entry + 1
sameEntryPage
        lda pointer
        clc
        adc perFrame
        sta pointer
        dec left
        bne notLast
        #firstFrame
notLast jsr showFrame
        jsr addFrameDelay
        jmp play

; Points the shown sprites at the frame's blocks and sets its colours.
showFrame
        ldx #0
        lda pointer
nextPointer
        sta screenPtrs,x
        clc
        adc #1
        inx
        cpx perFrame
        bne nextPointer
        ldy #2
        lda (entry),y
        sta vicBack
        iny
        lda (entry),y
        ldx #7
spriteColors
        sta vicSprColor,x
        dex
        bpl spriteColors
        iny
        lda (entry),y
        sta vicSprMc0
        iny
        lda (entry),y
        sta vicSprMc1
        rts

addFrameDelay
        lda entry
        sta src
        lda entry + 1
        sta src + 1
        ldy #0
        #addDelay
        rts

copyBytes #copyBytesRoutine dst

waitFrame #waitFrameRoutine

        .include "play_common.s"

data
enabled         = data
multicolorFlag  = data + 1
perFrame        = data + 2
frameCount      = data + 3
positions       = data + 4
table           = data + 20
