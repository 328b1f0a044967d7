; A stage screen laid out like the game's, for the enhanced picture's tests.
; The cartridge has CHR RAM and the program writes no tiles: the test gives
; the pattern memory the tiles (and so the fingerprints) of a flight or a
; ground stage. The program draws, with the background from the pattern
; table at $1000 and 8x8 sprites from $0000:
;   rows 0-11   tile 4 (the stage's plain ground or water), palette 0
;   row 12      tile $41 (a letter), palette 0
;   rows 13-15  tile 5, palette 0 in row 13, palette 1 in rows 14 and 15
;   rows 16-29  tiles $64 and $65 by turns (the bonus stage's bricks), palette 1
; and sprites: a bolt (tile $80 over its flipped self), a treasure's four
; quadrants ($8A-$8D), a lone sprite (tile $01) and the status digits
; "1" and "5" (tiles $61 and $65) on the bottom lines.
; Every vertical blank it copies the sprites by DMA and sets the scroll.
.include "start.inc"
.include "ppu.inc"

frames = $10

.include "nrom_chr_ram_header.inc"

.segment "CODE"
reset:
    start_cpu
    lda #0
    sta PPUCTRL
    sta PPUMASK
    sta frames
    jsr wait_vblank
    jsr wait_vblank

    lda #$3F
    sta PPUADDR
    lda #$00
    sta PPUADDR
    ldx #0
:   lda palettes,x
    sta PPUDATA
    inx
    cpx #32
    bne :-

    lda #$20
    sta PPUADDR
    lda #$00
    sta PPUADDR
    ldy #0                  ; row
@rows:
    ldx #0                  ; column
@cols:
    txa
    and #1                  ; the bricks alternate $64 and $65 along a row
    clc
    adc row_tiles,y
    cpy #16
    bcs :+
    lda row_tiles,y         ; the rows above them hold one tile
:   sta PPUDATA
    inx
    cpx #32
    bne @cols
    iny
    cpy #30
    bne @rows
    ldx #0
:   lda attributes,x
    sta PPUDATA
    inx
    cpx #64
    bne :-

    ldx #0
    lda #$FF
:   sta $0200,x
    inx
    bne :-
    ldx #0
:   lda sprites,x
    sta $0200,x
    inx
    cpx #sprites_end - sprites
    bne :-

    nmi_on_after_vblank
    lda #$90                ; NMI, background at $1000
    sta PPUCTRL
    lda #$1E
    sta PPUMASK
@forever:
    jmp @forever

nmi:
    pha
    lda #$00
    sta OAMADDR
    lda #$02
    sta OAMDMA
    lda #0
    sta PPUSCROLL
    sta PPUSCROLL
    lda #$90
    sta PPUCTRL
    inc frames
    pla
irq:
    rti

wait_vblank_routine

.segment "RODATA"
palettes:
    .byte $0F, $01, $11, $27,  $0F, $16, $27, $30,  $0F, $1A, $2A, $3A,  $0F, $04, $14, $24
    .byte $0F, $30, $21, $11,  $0F, $16, $27, $37,  $0F, $2C, $1C, $0C,  $0F, $25, $15, $30
row_tiles:
    .byte 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, $41, 5, 5, 5
    .byte $64, $64, $64, $64, $64, $64, $64, $64, $64, $64, $64, $64, $64, $64
attributes:
    .res 24, $00
    .res 8, $50             ; rows 12-15: palette 0 above, palette 1 below
    .res 32, $55
sprites:
    ; Y, tile, attribute, X
    .byte 99, $80, $00, 100     ; bolt
    .byte 107, $80, $80, 100
    .byte 59, $8A, $01, 150     ; treasure quadrants
    .byte 59, $8B, $01, 158
    .byte 67, $8C, $01, 150
    .byte 67, $8D, $01, 158
    .byte 139, $01, $02, 40     ; a lone sprite
    .byte 215, $61, $00, 200    ; status digits
    .byte 215, $65, $00, 208
sprites_end:

.segment "VECTORS"
    .word nmi, reset, irq
