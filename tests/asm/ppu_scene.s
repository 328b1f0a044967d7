; Draws a fixed scene for the picture unit's tests: a background of eight
; tiles in a diagonal pattern with four palettes and a fine X scroll of 3,
; and fourteen sprites from the $1000 pattern table: sprite 0 over an opaque
; tile (for the hit), flipped arrows, one behind the background, and nine on
; one line (the ninth is dropped and sets the overflow flag).
; Once rendering runs: $20 counts frames with a sprite-0 hit, $21 holds the
; $2002 value read right after the hit.
.include "start.inc"
.include "nrom_header.inc"
.include "ppu.inc"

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

    ; palettes
    lda #$3F
    sta PPUADDR
    lda #$00
    sta PPUADDR
    ldx #0
@palette:
    lda palettes,x
    sta PPUDATA
    inx
    cpx #32
    bne @palette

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

    ; OAM: everything off screen, then the sprites of the table
    lda #0
    sta OAMADDR
    lda #$FF
    ldx #0
@clear:
    sta OAMDATA
    inx
    bne @clear
    lda #0
    sta OAMADDR
    ldx #0
@sprites:
    lda sprites,x
    sta OAMDATA
    inx
    cpx #sprites_end - sprites
    bne @sprites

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

wait_vblank:
    bit PPUSTATUS
@loop:
    bit PPUSTATUS
    bpl @loop
    rts

nmi:
irq:
    rti

.segment "RODATA"
palettes:
    .byte $0F, $16, $27, $18,  $0F, $1A, $2A, $3A,  $0F, $12, $22, $32,  $0F, $04, $14, $24
    .byte $0F, $30, $21, $11,  $0F, $28, $17, $07,  $0F, $2C, $1C, $0C,  $0F, $25, $15, $05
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
    ; background tiles at $0000
    .byte $00,$00,$00,$00,$00,$00,$00,$00, $00,$00,$00,$00,$00,$00,$00,$00 ; 0 empty
    .byte $FF,$FF,$FF,$FF,$FF,$FF,$FF,$FF, $00,$00,$00,$00,$00,$00,$00,$00 ; 1 colour 1
    .byte $00,$00,$00,$00,$00,$00,$00,$00, $FF,$FF,$FF,$FF,$FF,$FF,$FF,$FF ; 2 colour 2
    .byte $FF,$FF,$FF,$FF,$FF,$FF,$FF,$FF, $FF,$FF,$FF,$FF,$FF,$FF,$FF,$FF ; 3 colour 3
    .byte $CC,$CC,$33,$33,$CC,$CC,$33,$33, $33,$33,$CC,$CC,$33,$33,$CC,$CC ; 4 checker 1/2
    .byte $FF,$FF,$FF,$FF,$FF,$FF,$FF,$FF, $FF,$81,$81,$81,$81,$81,$81,$FF ; 5 frame 3 around 1
    .byte $80,$40,$20,$10,$08,$04,$02,$01, $01,$02,$04,$08,$10,$20,$40,$80 ; 6 cross
    .byte $F0,$F0,$F0,$F0,$0F,$0F,$0F,$0F, $00,$00,$00,$00,$FF,$FF,$FF,$FF ; 7 quarters
    .res $1000 - 8 * 16, $00
    ; sprite tiles at $1000
    .byte $00,$00,$00,$00,$00,$00,$00,$00, $00,$00,$00,$00,$00,$00,$00,$00 ; 0 empty
    .byte $80,$C0,$E0,$F0,$F8,$FC,$00,$00, $00,$00,$20,$30,$38,$3C,$FE,$FF ; 1 arrow
    .byte $3C,$42,$81,$81,$81,$81,$42,$3C, $00,$3C,$7E,$7E,$7E,$7E,$3C,$00 ; 2 ring
    .byte $FF,$FF,$FF,$FF,$FF,$FF,$FF,$FF, $FF,$FF,$FF,$FF,$FF,$FF,$FF,$FF ; 3 solid
