; Singlecolor charset displayer: white characters on black.
;
; Data behind the program: the character set (2048 bytes), then the screen
; (1000 character numbers). No colour is stored; none is needed.

        .include "common.s"

start   sei
        lda #$37                ; BASIC, KERNAL and I/O visible
        sta cpuPort
        jsr waitFrame
        ldx #0
        stx vicCtrl1            ; screen off while the data moves
        stx vicBorder
        stx vicBack

; Colour RAM white; the screen from its four pages. The 24 bytes behind the
; last cell land in unused screen memory.
screenLoop
        lda #1
        sta colorRam,x
        sta colorRam + $100,x
        sta colorRam + $200,x
        sta colorRam + $300,x
        lda screen,x
        sta screenRam,x
        lda screen + $100,x
        sta screenRam + $100,x
        lda screen + $200,x
        sta screenRam + $200,x
        lda screen + $300,x
        sta screenRam + $300,x
        inx
        bne screenLoop

        #backwardCopy charset + 2048 - 1, $27ff

        lda #$18                ; screen $0400, characters $2000
        sta vicMemory
        lda #$c8                ; singlecolor, 40 columns
        sta vicCtrl2
        jsr waitFrame
        lda #$1b                ; text mode, display on, 25 rows
        sta vicCtrl1

        #waitSpace
        jmp kernalReset

waitFrame #waitFrameRoutine

data
charset = data
screen  = data + 2048
