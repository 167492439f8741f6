; The start that all six displayers share, and their common routines.
;
; A displayer is loaded at $0801 together with its picture data, which
; follows its last byte directly. RUN starts the machine code at $0819 through
; the one BASIC line below. Every displayer ends with the label `data`, so the
; data addresses follow from the program's own length.

        .cpu "6502i"            ; NMOS 6502 with the undocumented opcodes (DCP, LAX, ANC)

; Hardware and operating system addresses.
cpuPort     = $01
colorAttr   = $0286             ; character colour for the screen editor
screenRam   = $0400
spritePtrs  = $07f8
vicSprX     = $d000             ; X of sprite k at 2*k, Y at 2*k+1
vicSprXHigh = $d010
vicCtrl1    = $d011
vicRaster   = $d012
vicSprOn    = $d015
vicCtrl2    = $d016
vicSprExpY  = $d017
vicMemory   = $d018
vicSprBehind = $d01b
vicSprMulti = $d01c
vicSprExpX  = $d01d
vicBorder   = $d020
vicBack     = $d021
vicBack1    = $d022
vicBack2    = $d023
vicSprMc0   = $d025
vicSprMc1   = $d026
vicSprColor = $d027             ; eight registers, $d027-$d02e
colorRam    = $d800
ciaKeyCols  = $dc01
kernalScreenInit = $e536        ; stores the character colour, clears the screen
kernalReset = $fce2

; The BASIC line "2021 SYS2073 PIXFOLD 0.8". Its link points at its own end
; byte, whose zero pair with the next byte reads as the end of the program.
        * = $0801
        .word basicEnd
        .word 2021
        .byte $9e               ; SYS
        .text "2073 PIXFOLD 0.8" ; plain ASCII: 64tass runs without --ascii
basicEnd
        .byte 0
        .word 0
        .cerror * != 2073, "the machine code must start where SYS jumps"

; Copies downward from srcLast to dstLast until the destination has passed
; $2000. The loop's own LDX/STX operands are the two addresses; DCP
; decrements a low byte and, with A = $ff, tells when it wrapped. Copying
; from the top is right when the destination lies above an overlapping source.
backwardCopy .macro srcLast, dstLast
        lda #$ff
_loop
_src = * + 1
        ldx \srcLast
_dst = * + 1
        stx \dstLast
        dcp _src
        bne _srcDone
        dec _src + 1
_srcDone
        dcp _dst
        bne _loop
        dec _dst + 1
        ldx _dst + 1
        cpx #>$2000 - 1
        bne _loop
        .endm

; The start of every displayer: interrupts off, as the displayer keeps the
; machine to itself until the reset; with `setMemory` BASIC, KERNAL and I/O
; made visible; then, once a new frame begins, the screen off while the data
; move. Leaves X = 0.
beginDisplay .macro setMemory=true
        sei
.if \setMemory
        lda #$37                ; BASIC, KERNAL and I/O visible
        sta cpuPort
.endif
        jsr waitFrame
        ldx #0
        stx vicCtrl1            ; screen off while the data moves
        .endm

; Switches the picture on: the memory layout and the mode, then the display
; once a new frame begins, so it never shows half set up.
showPicture .macro memory, ctrl2, ctrl1
        lda #\memory
        sta vicMemory
        lda #\ctrl2
        sta vicCtrl2
        jsr waitFrame
        lda #\ctrl1
        sta vicCtrl1
        .endm

; Copies page X of each of the four pages at source to the text screen; run
; for X = 0 to 255 this moves the 1000 cells (and 24 bytes behind them).
copyScreenPages .macro source
        lda \source,x
        sta screenRam,x
        lda \source + $100,x
        sta screenRam + $100,x
        lda \source + $200,x
        sta screenRam + $200,x
        lda \source + $300,x
        sta screenRam + $300,x
        .endm

; The 1000 cells of screen and colour RAM from `screen` and `colors`, page
; by page, starting with X = 0. The 24 bytes behind the last cell land in
; unused screen memory and unused colour RAM.
copyScreenAndColors .macro screen, colors
_loop
        #copyScreenPages \screen
        lda \colors,x
        sta colorRam,x
        lda \colors + $100,x
        sta colorRam + $100,x
        lda \colors + $200,x
        sta colorRam + $200,x
        lda \colors + $300,x
        sta colorRam + $300,x
        inx
        bne _loop
        .endm

; Stores A at X of the four pages of colour RAM.
fillColorRamPages .macro
        sta colorRam,x
        sta colorRam + $100,x
        sta colorRam + $200,x
        sta colorRam + $300,x
        .endm

; Sprite k shows the 64-byte block at $2000 + 64*k, and the first eight
; stand in a grid: `columns` sprites per row from X 64, rows 21 lines apart
; from Y 50, until eight sprites stand or the rows run out; the others stay
; at 0,0. The `rows` parameter itself is counted down.
layOutSpriteGrid .macro
        lda #0
        ldx #15
_clear  sta vicSprX,x
        dex
        bpl _clear
        ldx #7
_pointer
        txa
        ora #$2000 / 64
        sta spritePtrs,x
        dex
        bpl _pointer
        ldx #0                  ; 2*k: offset of sprite k's position registers
_nextRow
        lda #64
        sta _gridX + 1
        ldy columns
_nextSprite
_gridX  lda #64                 ; operand: X of this sprite
        sta vicSprX,x
_gridY  lda #50                 ; operand: Y of this row
        sta vicSprX + 1,x
        inx
        inx
        cpx #16
        beq _done
        lda _gridX + 1
        clc
        adc #24
        sta _gridX + 1
        dey
        bne _nextSprite
        lda _gridY + 1
        clc
        adc #21
        sta _gridY + 1
        dec rows
        bne _nextRow
_done
        .endm

; Waits for the space bar. $dc00 still selects the keyboard row that the
; operating system scanned last, the one of the space key.
waitSpace .macro
        lda #$ef
_wait   cmp ciaKeyCols
        bne _wait
        .endm

; Returns when the raster counter has just wrapped to line 0.
waitFrameRoutine .macro
_high   lda vicCtrl1
        bpl _high
_low    lda vicCtrl1
        bmi _low
        rts
        .endm

; Copies `length` bytes (a 16-bit count) from (src) to (dst), whole pages
; first; both pointers end past the last whole page copied.
copyBytesRoutine .macro dst
        ldy #0
        ldx length + 1
        beq _rest
_page   lda (src),y
        sta (\dst),y
        iny
        bne _page
        inc src + 1
        inc \dst + 1
        dex
        bne _page
_rest   ldx length
        beq _done
_byte   lda (src),y
        sta (\dst),y
        iny
        dex
        bne _byte
_done   rts
        .endm

; The charset colour registers from the file's bytes: $d021, $d022, $d023
; and the border.
charsetRegisters .macro
        lda backgroundColor
        sta vicBack
        lda d022Color
        sta vicBack1
        lda d023Color
        sta vicBack2
        lda borderColor
        sta vicBorder
        .endm

; Every sprite register that a fresh machine may hold otherwise, cleared:
; no sprite on, none expanded, behind the screen or beyond x 255. Leaves A = 0.
spritesOff .macro
        anc #0                  ; A = 0
        sta vicSprXHigh
        sta vicSprOn
        sta vicSprExpY
        sta vicSprBehind
        sta vicSprExpX
        .endm

; Background from the low nibble of one byte, border from its high nibble.
borderAndBackgroundFrom .macro source
        lda \source
        sta vicBack             ; keeps the low nibble
        lsr a
        lsr a
        lsr a
        lsr a
        sta vicBorder
        .endm
