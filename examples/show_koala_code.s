; Shows the koala picture of koala.s (written by `pixfold -f asm` or
; `pixfold -f acme`): screen to $0400, colour RAM to $d800, the colours to
; the registers, the bitmap left where it was assembled, at $2000. Plain
; 6502 code and labels, so that 64tass, ca65 and ACME all take it.
        ldx #0
copy:   lda koala_screen,x
        sta $0400,x
        lda koala_screen+250,x
        sta $0400+250,x
        lda koala_screen+500,x
        sta $0400+500,x
        lda koala_screen+750,x
        sta $0400+750,x
        lda koala_colorram,x
        sta $d800,x
        lda koala_colorram+250,x
        sta $d800+250,x
        lda koala_colorram+500,x
        sta $d800+500,x
        lda koala_colorram+750,x
        sta $d800+750,x
        inx
        cpx #250
        bne copy
        lda #koala_border
        sta $d020
        lda #koala_background
        sta $d021
        lda #$3b                ; bitmap mode
        sta $d011
        lda #$18                ; multicolour
        sta $d016
        lda #$18                ; screen at $0400, bitmap at $2000
        sta $d018
stay:   jmp stay
