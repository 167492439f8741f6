; What the three animation players share: a raster interrupt that counts
; screen refreshes, the wait for the next frame's time with the keyboard
; check, and the end on a key press. Included behind common.s.
;
; Time is counted in PAL refreshes (1/50 s). Each frame is due a number of
; refreshes after the one before it, counted from when the one before was
; due, not from when its changes were all written; so a frame that takes
; longer than a refresh to write does not slow the frames after it down.

cia1Icr     = $dc0d
ciaKeyRows  = $dc00
cia2PortA   = $dd00             ; bits 0-1: VIC bank, inverted
cia2DdrA    = $dd02
vicIrq      = $d019
vicIrqMask  = $d01a
irqVector   = $0314             ; the KERNAL's IRQ entry jumps through it
kernalIrqReturn = $ea81         ; pulls Y, X, A and returns from the interrupt
cartridgeSignature = $8004      ; "CBM80" here makes the reset start a cartridge
tickLine    = 251               ; in the lower border, below the picture

; Zero page: BASIC's work area, unused once the player runs.
ticks       = $10               ; 2 bytes: refreshes since the first picture showed
due         = $12               ; 2 bytes: the tick at which the next frame is due
src         = $14               ; 2 bytes: the data being read

; Selects VIC bank 3 ($c000-$ffff).
useBank3 .macro
        lda cia2DdrA
        ora #%11
        sta cia2DdrA
        lda cia2PortA
        and #%11111100
        sta cia2PortA
        .endm

; Waits until no key is held (the RETURN of RUN may still be down), then
; starts counting ticks from 0. The timer interrupts of CIA 1 stay off, so
; the KERNAL no longer scans the keyboard: the player reads it itself.
startTicks .macro
        lda #0
        sta ciaKeyRows          ; all rows
_held   lda ciaKeyCols
        cmp #$ff
        bne _held
        lda #$7f
        sta cia1Icr
        lda cia1Icr             ; drop a pending one
        lda #<tick
        sta irqVector
        lda #>tick
        sta irqVector + 1
        lda #tickLine
        sta vicRaster           ; bit 8 in $d011 is clear
        lda #0
        sta ticks
        sta ticks + 1
        lda #1
        sta vicIrq
        sta vicIrqMask
        cli
        .endm

; due += the delay word at (src),y and (src),y+1.
addDelay .macro
        lda (src),y
        clc
        adc due
        sta due
        iny
        lda (src),y
        adc due + 1
        sta due + 1
        .endm

; src += A.
advance .macro
        clc
        adc src
        sta src
        bcc _same
        inc src + 1
_same
        .endm

; The routines.

tick    inc ticks
        bne _counted
        inc ticks + 1
_counted
        lda #1
        sta vicIrq              ; acknowledge
        jmp kernalIrqReturn

; Returns once the tick `due` has come, right after a tick (so in the lower
; border); ends the player when a key is down.
waitDue
        lda #0
        sta ciaKeyRows
        lda ciaKeyCols
        cmp #$ff
        bne finish
        sei                     ; the two bytes of ticks from the same count
        lda ticks
        cmp due
        lda ticks + 1
        sbc due + 1
        cli
        bmi waitDue             ; ticks - due < 0: not yet
        rts

; A key ends the animation as the displayers end: the C64 restarts.
finish  sei
        lda #0
        sta vicIrqMask
        sta cartridgeSignature  ; frame data there must not pass for a cartridge
        jmp kernalReset
