; pixfold -f asm -o koala.s PICTURE && 64tass -o show.prg show_koala_64tass.s
* = $0801
        .byte $0b, $08, $0a, $00, $9e, $32, $30, $36, $31, $00, $00, $00  ; 10 SYS2061
        .include "show_koala_code.s"
* = $2000
        .include "koala.s"
