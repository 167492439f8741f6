; pixfold -f asm -o koala.s PICTURE &&
; cl65 -t none -C show_koala_ca65.cfg -o show.prg show_koala_ca65.s
.segment "LOADADDR"
        .word $0801
.segment "CODE"
        .byte $0b, $08, $0a, $00, $9e, $32, $30, $36, $31, $00, $00, $00  ; 10 SYS2061
        .include "show_koala_code.s"
.segment "PICTURE"
        .include "koala.s"
