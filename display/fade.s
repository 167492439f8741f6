; The fade to black of the two bitmap displayers: the table of darker
; colours, the lookup that darkens both nibbles of a byte at once, and the
; generator of the routine at $4000 that steps every colour cell through it.
; Included behind a displayer's main code: the macros are used there before
; this point, the routines and the table are placed here.

fadeLookup  = $0a00             ; 256 bytes: both nibbles one shade darker
fadeRoutine = $4000             ; generated: one LAX/LDA/STA triple per colour byte

; Opcodes of the generated routine.
opLaxAbs    = $af               ; LAX abs (undocumented): A = X = the colour byte
opLdaAbsX   = $bd               ; LDA abs,X
opStaAbs    = $8d               ; STA abs
opRts       = $60

; Fills fadeLookup: byte 16*H + L = fade[H] << 4 | fade[L]. The store's low
; address byte counts the 256 bytes.
buildFadeLookup .macro
        ldy #0                  ; H
_high   lda fadeTable,y
        asl a
        asl a
        asl a
        asl a
        sta _or + 1
        ldx #0                  ; L
_low    lda fadeTable,x
_or     ora #0                  ; operand: fade[H] << 4
_store  sta fadeLookup
        inc _store + 1
        inx
        cpx #16
        bne _low
        iny
        cpy #16
        bne _high
        .endm

; Generates the fade routine: for each of the 1000 cells n the darkening of
; $0400+n and, with colour RAM, of $d800+n; then RTS. X counts the low
; address byte and Y the page (0-3).
generateFadeRoutine .macro withColorRam
.if \withColorRam
        lax #0                  ; X = A = 0; with operand 0 the unstable LAX #imm is exact
        tay
.else
        ldx #0
        ldy #0
.endif
_cell   tya
        ora #>screenRam
        jsr emitDarken
.if \withColorRam
        tya
        ora #>colorRam
        jsr emitDarken
.endif
        inx
        bne _sameCell
        iny
_sameCell
        cpx #<1000
        bne _cell
        cpy #>1000
        bne _cell
        lda #opRts
        jsr emit
        .endm

; Darkens a colour register one shade. It reads with the upper nibble set,
; which the lookup darkens as well and the register ignores.
darkenRegister .macro register
        ldx \register
        lda fadeLookup,x
        sta \register
        .endm

; Ten shades, each once four frames have passed: every colour reaches black
; within seven. The cells change behind the raster beam, from line $70 on,
; so no frame shows them half faded. Without colour RAM the routine ends
; below the visible screen and the border follows it there; with colour RAM
; it runs on into the next frame, so the background and the border change
; first, at the top of a frame.
fadeToBlack .macro withColorRam
        ldy #10
_step   ldx #4
_frames jsr waitFrame
        dex
        bne _frames
.if \withColorRam
        #darkenRegister vicBack
        #darkenRegister vicBorder
.endif
        lda #$70
_raster cmp vicRaster
        bne _raster
        jsr fadeRoutine         ; colour RAM keeps the low nibble it is given
.if !\withColorRam
        #darkenRegister vicBorder
.endif
        dey
        bne _step
        .endm

; The routines that the generator calls.

; Emits "LAX a / LDA fadeLookup,X / STA a" for the address a = A * 256 + X.
emitDarken
        sta page
        lda #opLaxAbs
        jsr emit
        txa
        jsr emit
        lda page
        jsr emit
        lda #opLdaAbsX
        jsr emit
        lda #<fadeLookup
        jsr emit
        lda #>fadeLookup
        jsr emit
        lda #opStaAbs
        jsr emit
        txa
        jsr emit
        lda page
        jmp emit

; Stores A at the running address and advances it; keeps X and Y.
emit
emitAt = * + 1
        sta fadeRoutine
        inc emitAt
        bne _done
        inc emitAt + 1
_done   rts

page    .byte 0                 ; page of the address emitDarken works on

; The next darker colour of each colour index; every chain ends at black.
fadeTable
        .byte $00, $0d, $09, $0c, $02, $08, $00, $0f
        .byte $02, $00, $08, $09, $04, $03, $04, $05
