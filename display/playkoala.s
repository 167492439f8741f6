; Koala animation player: the first picture, then each frame's changed
; cells written into bitmap, screen and colour RAM at the frame delays, in
; a loop until a key is pressed.

        .include "common.s"
multicolor = true
        .include "play_bitmap.s"
