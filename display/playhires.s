; Hires animation player: the first picture, then each frame's changed
; cells written into bitmap and screen RAM at the frame delays, in a loop
; until a key is pressed.

        .include "common.s"
multicolor = false
        .include "play_bitmap.s"
