; Draws a fixed scene for the picture unit's tests: a background of eight
; tiles in a diagonal pattern with four palettes and a fine X scroll of 3,
; and fourteen sprites from the $1000 pattern table: sprite 0 over an opaque
; tile (for the hit), flipped arrows, one behind the background, and nine on
; one line (the ninth is dropped and sets the overflow flag).
; Once rendering runs: $20 counts frames with a sprite-0 hit, $21 holds the
; $2002 value read right after the hit.
.include "start.inc"
.include "scene.inc"
.include "nrom_header.inc"


.segment "ZEROPAGE"
row: .res 1
col: .res 1
half: .res 1

.segment "CODE"
reset:
    start_cpu
    lda #0
    sta PPUCTRL
    sta PPUMASK
    sta $20
    sta $21
    jsr wait_vblank
    jsr wait_vblank

    upload_palettes

    ; nametable 0: tile (row / 2 + col / 3) & 7, a frame of tile 5 on row 4
    lda #$20
    sta PPUADDR
    lda #$00
    sta PPUADDR
    lda #0
    sta row
@rows:
    lda #0
    sta col
@cols:
    lda row
    cmp #4
    beq @frame
    lsr a
    sta half
    ldx col
    lda div3,x
    clc
    adc half
    and #7
    jmp @put
@frame:
    lda #5
@put:
    sta PPUDATA
    inc col
    lda col
    cmp #32
    bne @cols
    inc row
    lda row
    cmp #30
    bne @rows

    ; attribute table: byte i = i * $39
    ldx #0
    lda #0
@attr:
    sta PPUDATA
    clc
    adc #$39
    inx
    cpx #64
    bne @attr

    upload_sprites

    jsr wait_vblank
    lda #$08            ; NMI off, sprites at $1000, background at $0000
    sta PPUCTRL
    lda #3
    sta PPUSCROLL
    lda #0
    sta PPUSCROLL
    lda #$1E            ; background and sprites, left columns included
    sta PPUMASK

forever:
@wait_clear:
    bit PPUSTATUS
    bvs @wait_clear
@wait_hit:
    bit PPUSTATUS
    bvc @wait_hit
    lda PPUSTATUS
    sta $21
    inc $20
    jmp forever

    wait_vblank_routine

nmi:
irq:
    rti

.segment "RODATA"
    scene_palettes
div3:
    .repeat 32, i
    .byte i / 3
    .endrepeat

; Y, tile, attribute, X
sprites:
    .byte  35, 3, $00,  40      ; sprite 0: solid, over the frame row
    .byte  60, 1, $00,  64      ; arrow
    .byte  60, 1, $40,  80      ; arrow, flipped horizontally
    .byte  60, 1, $81,  96      ; arrow, flipped vertically, palette 5
    .byte  60, 2, $22, 112      ; ring behind the background, palette 6
    .byte 120, 2, $03, 130      ; nine rings on one line; the ninth is dropped
    .byte 120, 2, $03, 142
    .byte 120, 2, $02, 154
    .byte 120, 2, $02, 166
    .byte 120, 2, $01, 178
    .byte 120, 2, $01, 190
    .byte 120, 2, $00, 202
    .byte 120, 2, $00, 214
    .byte 120, 2, $03, 226
sprites_end:

.segment "VECTORS"
    .word nmi, reset, irq

.segment "CHARS"
    scene_tiles
