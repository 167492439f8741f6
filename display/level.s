; Level displayer: shows the top-left screen of a level (charset, map and
; colours) and scrolls it by a character with the cursor keys; space ends.
;
; Data behind the program: the character set (2048 bytes), the level's 16
; header bytes (columns and rows, 16 bits each; tile width and height; form:
; bit 0 multicolor, bits 1-2 colours 0 shared, 1 per cell, 2 per character;
; $d021, $d022, $d023, the border; the colour RAM value shared by all cells;
; the tiles; the bytes from the charset's start to the end, 16 bits), the
; map, then the colour map (per cell) or the 256 character colours. The
; whole data first moves up to $2000, where a file without displayer loads.
; The KERNAL keeps running: its interrupt reads the keyboard for GETIN.

        .include "common.s"

getin       = $ffe4
level       = $2000
header      = level + 2048
columns     = header + 0
rows        = header + 2
form        = header + 6
sharedColor = header + 11
length      = header + 14
map         = header + 16

; Zero page: BASIC's work areas, free while the displayer runs.
rowPtr  = $22                   ; map cell at the window's row start
colPtr  = $24                   ; colour map cell at the same place
scrPtr  = $26                   ; screen row
ramPtr  = $28                   ; colour RAM row
left    = $2a                   ; the window's top-left cell: column
top     = $2c                   ;   and row
maxLeft = $2e                   ; columns - 40
maxTop  = $30                   ; rows - 25
src     = $32
dst     = $34
pages   = $36
count   = $37
colorDelta = $38                ; colour map minus map (the cells, per cell)
mapBase = $3a                   ; the map the window reads
tileSize = $3c                  ; tile width times height
tilePtr = $3d                   ; the tile row being expanded: its tile map entries
tileRow = $3f                   ; the character row within the tile row (its offset, times the tile width)
colCount = $40                  ; columns left in the row
rowCount = $42                  ; rows left
tileMapPtr = $44

        jsr waitFrame
        lda #0
        sta vicCtrl1            ; screen off while the data moves

; The data up to $2000, whole pages from the top, so that the overlap of
; source and destination is read before it is written.
        clc
        lda data + 2048 + 15    ; pages = (length + 255) / 256
        sta pages
        lda data + 2048 + 14
        beq +
        inc pages
+       ldx pages
        dex
        txa
        clc
        adc #>data
        sta src + 1
        lda #<data
        sta src
        txa
        clc
        adc #>level
        sta dst + 1
        lda #0
        sta dst
movePage
        ldy #$ff
-       lda (src),y
        sta (dst),y
        dey
        cpy #$ff
        bne -
        dec src + 1
        dec dst + 1
        dec pages
        bne movePage

; The window's limits, and where the colours lie: per cell the colour map
; follows the map, so map and colour map each take half of what lies
; behind the header.
        sec
        lda columns
        sbc #40
        sta maxLeft
        lda columns + 1
        sbc #0
        sta maxLeft + 1
        sec
        lda rows
        sbc #25
        sta maxTop
        lda rows + 1
        sbc #0
        sta maxTop + 1
        sec
        lda length
        sbc #<(2048 + 16)
        sta colorDelta
        lda length + 1
        sbc #>(2048 + 16)
        lsr a
        sta colorDelta + 1
        ror colorDelta
        clc                     ; the 256 character colours end the data
        lda length + 1
        adc #>level - 1
        sta charColors + 2
        lda length
        sta charColors + 1
        lda #<map
        sta mapBase
        lda #>map
        sta mapBase + 1
        lda header + 4          ; tiles: expand them into a map behind the data
        cmp #2
        bcc +
        jsr expandTiles
+       lda #0
        sta left
        sta left + 1
        sta top
        sta top + 1

        lda header + 7
        sta vicBack
        lda header + 8
        sta vicBack1
        lda header + 9
        sta vicBack2
        lda header + 10
        sta vicBorder
        lda form
        and #1
        beq +
        lda #$10
+       ora #$c8
        sta vicCtrl2            ; multicolor for a multicolor level; 40 columns
        lda #$18
        sta vicMemory           ; screen $0400, characters $2000
        jsr draw
        jsr waitFrame
        lda #$1b
        sta vicCtrl1            ; text mode, display on, 25 rows

keys    jsr getin
        cmp #$1d                ; cursor right
        bne +
        ldx #left
        ldy #maxLeft
        jsr increase
        jmp keys
+       cmp #$9d                ; cursor left
        bne +
        ldx #left
        jsr decrease
        jmp keys
+       cmp #$11                ; cursor down
        bne +
        ldx #top
        ldy #maxTop
        jsr increase
        jmp keys
+       cmp #$91                ; cursor up
        bne +
        ldx #top
        jsr decrease
        jmp keys
+       cmp #$20
        bne keys
        jmp kernalReset

; The 16-bit number at zero page X one up, unless it has reached the one
; at zero page Y; then the screen drawn again.
increase
        lda 0,x
        cmp 0,y
        bne +
        lda 1,x
        cmp 1,y
        beq done
+       inc 0,x
        bne draw
        inc 1,x
        jmp draw

; The 16-bit number at zero page X one down, unless it is 0.
decrease
        lda 0,x
        ora 1,x
        beq done
        lda 0,x
        bne +
        dec 1,x
+       dec 0,x
        jmp draw
done    rts

; The 40x25 cells from (left, top) to the screen and colour RAM.
draw    clc
        lda mapBase
        adc left
        sta rowPtr
        lda mapBase + 1
        adc left + 1
        sta rowPtr + 1
        ldx top                 ; row pointer down by `top` rows
        ldy top + 1
-       txa
        bne +
        tya
        beq rowsDone
        dey
+       dex
        clc
        lda rowPtr
        adc columns
        sta rowPtr
        lda rowPtr + 1
        adc columns + 1
        sta rowPtr + 1
        jmp -
rowsDone
        lda #<screenRam
        sta scrPtr
        lda #>screenRam
        sta scrPtr + 1
        lda #<colorRam
        sta ramPtr
        lda #>colorRam
        sta ramPtr + 1
        lda #25
        sta count
drawRow clc
        lda rowPtr
        adc colorDelta
        sta colPtr
        lda rowPtr + 1
        adc colorDelta + 1
        sta colPtr + 1
        ldy #39
drawCell
        lda (rowPtr),y
        sta (scrPtr),y
        tax
        lda form
        and #6
        beq sharedCell
        cmp #2
        beq perCell
charColors
        lda $ffff,x             ; operand: the character colours
        jmp store
perCell lda (colPtr),y
        jmp store
sharedCell
        lda sharedColor
store   sta (ramPtr),y
        dey
        bpl drawCell
        clc
        lda rowPtr
        adc columns
        sta rowPtr
        lda rowPtr + 1
        adc columns + 1
        sta rowPtr + 1
        clc
        lda scrPtr
        adc #40
        sta scrPtr
        sta ramPtr
        bcc +
        inc scrPtr + 1
        inc ramPtr + 1
+       dec count
        bne drawRow
        rts

; The tile map as a map of characters at the end of the data, where the
; window then reads; the colour map (per cell) lies at the same distance
; before it as behind a map in place of the tiles.
expandTiles
        lda #0                  ; tileSize = width * height
        ldx header + 5
-       clc
        adc header + 4
        dex
        bne -
        sta tileSize
        lda #<map               ; the tile map follows the tile set
        sta tilePtr
        lda #>map
        sta tilePtr + 1
        ldx tileSize
-       clc
        lda tilePtr
        adc header + 12
        sta tilePtr
        lda tilePtr + 1
        adc header + 13
        sta tilePtr + 1
        dex
        bne -
        clc                     ; the expanded map: behind the data
        lda length
        sta mapBase
        sta dst
        lda length + 1
        adc #>level
        sta mapBase + 1
        sta dst + 1
        lda #0                  ; per cell the colour map ends the data, rows * columns before the map
        sta colorDelta
        sta colorDelta + 1
        lda #0
        sta tileRow
        lda rows
        sta rowCount
        lda rows + 1
        sta rowCount + 1
expandRow
        lda tilePtr
        sta tileMapPtr
        lda tilePtr + 1
        sta tileMapPtr + 1
        lda columns
        sta colCount
        lda columns + 1
        sta colCount + 1
expandTile
        ldy #0                  ; src = set + tile * tileSize + tileRow
        lda (tileMapPtr),y
        tax
        lda #<map
        sta src
        lda #>map
        sta src + 1
        txa
        beq tileFound
-       clc
        lda src
        adc tileSize
        sta src
        bcc +
        inc src + 1
+       dex
        bne -
tileFound
        clc
        lda src
        adc tileRow
        sta src
        bcc +
        inc src + 1
+       ldy #0
-       lda (src),y
        sta (dst),y
        iny
        cpy header + 4
        bne -
        clc                     ; dst past the tile's row, colCount down by its width
        tya
        adc dst
        sta dst
        bcc +
        inc dst + 1
+       sec                     ; the colour map lies one cell further back for every cell
        lda colorDelta
        sbc header + 4
        sta colorDelta
        lda colorDelta + 1
        sbc #0
        sta colorDelta + 1
        inc tileMapPtr
        bne +
        inc tileMapPtr + 1
+       sec
        lda colCount
        sbc header + 4
        sta colCount
        lda colCount + 1
        sbc #0
        sta colCount + 1
        ora colCount
        beq +
        jmp expandTile
+
        clc                     ; the next character row of the tile row, or the next tile row
        lda tileRow
        adc header + 4
        sta tileRow
        cmp tileSize
        bne +
        lda #0
        sta tileRow
        lda tileMapPtr
        sta tilePtr
        lda tileMapPtr + 1
        sta tilePtr + 1
+       lda rowCount
        bne +
        dec rowCount + 1
+       dec rowCount
        lda rowCount
        ora rowCount + 1
        beq +
        jmp expandRow
+       rts

waitFrame #waitFrameRoutine

data
