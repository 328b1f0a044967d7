; MMC5 split screen and scanline IRQ. Columns 0-19 show the main nametable,
; columns 20-31 the split region: tiles and attributes from ExRAM, patterns
; from 4 KB CHR bank 1, and a vertical scroll of its own (4). At line 160
; the scanline IRQ switches the main background to CHR bank 1; the vertical
; blank switches it back.
;
; What each part shows (palette indices):
;   main, lines 0-159:   $30 on rows y % 8 = 0 (bank 0, tile 1: its top row), else $0F
;   main, lines 161-239: $30 on columns x % 8 = 0 (bank 1, tile 1: its left column), else $0F
;   split, every line:   $27 on rows y % 8 = 4 (tile 2: its top row, palette 1), else $0F
;
; PRG is 32 KB: MMC5's power-on PRG mode maps it at $8000-$FFFF in order,
; so the NROM-256 layout serves.

.include "start.inc"
.segment "HEADER"
    .byte "NES", $1A
    .byte 2         ; 32 KB PRG
    .byte 1         ; 8 KB CHR
    .byte $50       ; mapper 5
    .byte $00
    .res 8, 0

IRQ_LINE = 160
SPLIT_COLUMN = 20
SPLIT_SCROLL = 4

.segment "CODE"
reset:
    start_cpu
    lda #$40
    sta $4017           ; no frame IRQ: the only IRQ is the board's
    lda #0
    sta $2000
    sta $2001
    bit $2002
@vbl1:
    bit $2002
    bpl @vbl1
@vbl2:
    bit $2002
    bpl @vbl2

    lda #1
    sta $5101           ; CHR in 4 KB banks
    lda #0
    sta $5123           ; background patterns ($0000): bank 0
    lda #1
    sta $5127           ; $1000: bank 1 (no sprites are shown)
    lda #0
    sta $5105           ; every nametable is CIRAM page 0

    ; ExRAM as plain RAM while it is filled: split tile 2 everywhere, then
    ; palette 1 in every attribute byte. Mode 0 then hands it to the split.
    lda #2
    sta $5104
    ldx #0
    lda #2
@tiles:
    sta $5C00,x
    sta $5D00,x
    sta $5E00,x
    sta $5F00,x
    inx
    bne @tiles
    ldx #$3F
    lda #$55
@attributes:
    sta $5FC0,x
    dex
    bpl @attributes
    lda #0
    sta $5104

    ; Background palettes 0 and 1.
    lda #$3F
    sta $2006
    lda #$00
    sta $2006
    ldx #0
@palette:
    lda palette,x
    sta $2007
    inx
    cpx #8
    bne @palette

    ; Nametable 0: tile 1 in all 960 cells, attributes 0.
    lda #$20
    sta $2006
    lda #$00
    sta $2006
    lda #1
    ldy #4
@rows:
    ldx #240
@cells:
    sta $2007
    dex
    bne @cells
    dey
    bne @rows
    lda #0
    ldx #64
@attr0:
    sta $2007
    dex
    bne @attr0

    lda #$C0 | SPLIT_COLUMN
    sta $5200           ; split on, right side, from column 20
    lda #SPLIT_SCROLL
    sta $5201
    lda #1
    sta $5202           ; split patterns: 4 KB bank 1
    lda #IRQ_LINE
    sta $5203
    lda #$80
    sta $5204           ; scanline IRQ on

@wait:
    bit $2002
    bpl @wait
    lda #0
    sta $2005
    sta $2005
    lda #$80
    sta $2000           ; NMI on, background patterns at $0000
    lda #$0A
    sta $2001           ; background on, left column included
    cli
@idle:
    jmp @idle

nmi:
    pha
    lda #0
    sta $5123           ; the top of the frame reads bank 0 again
    sta $2005
    sta $2005
    lda #$80
    sta $2000
    pla
    rti

irq:
    pha
    bit $5204           ; acknowledges; bit 7 says the line was reached
    bpl @done
    lda #1
    sta $5123
@done:
    pla
    rti

palette:
    .byte $0F, $30, $16, $12, $0F, $2A, $1A, $27

.segment "VECTORS"
    .word nmi, reset, irq

.segment "CHARS"
    ; Bank 0 ($0000): tile 0 blank, tile 1 a line on its top row (colour 1).
    .res 16, 0
    .byte $FF, 0, 0, 0, 0, 0, 0, 0
    .res 8, 0
    .res $1000 - 32, 0
    ; Bank 1 ($1000): tile 0 blank, tile 1 a line on its left column
    ; (colour 1), tile 2 a line on its top row (colour 3).
    .res 16, 0
    .res 8, $80
    .res 8, 0
    .byte $FF, 0, 0, 0, 0, 0, 0, 0
    .byte $FF, 0, 0, 0, 0, 0, 0, 0
    .res $1000 - 48, 0
