; Polls the PPU's status register in the loop shapes games use, frame after
; frame, with rendering on over an opaque background: the sprite-0 hit's
; clear (BIT/BVS) and set (LDA/AND/BEQ), the overflow (BIT/BEQ with A =
; $20; in odd frames after an OAMADDR write in the middle of the picture),
; the vertical-blank wait (BIT/BPL, LDX/BPL, or BIT/BPL with the branch
; across a page), the NMI on in four frames of every eight. In frame 6 it
; writes $1F to the latch and waits for its bit 0 to decay (BIT/BNE with A
; = 1), some twenty frames.
; $10 counts frames, $11 NMIs; $12-$13 hold status bytes read after waits.
.include "start.inc"
.include "scene.inc"
.include "nrom_header.inc"

frames = $10
nmis = $11
seen = $12

.segment "CODE"
; CODE starts at $8000: the wait whose branch back crosses a page first.
    .res $FB, $EA
cross_wait:
    bit PPUSTATUS
    bpl cross_wait
    rts
.assert >cross_wait <> >(cross_wait + 5), error, "the branch must cross a page"

reset:
    start_cpu
    clear_zero_page
    sta PPUCTRL
    sta PPUMASK
    jsr wait_vblank
    jsr wait_vblank
    upload_palettes
    ; nametable 0 and its attributes: the solid tile 3 everywhere
    lda #$20
    sta PPUADDR
    lda #$00
    sta PPUADDR
    lda #3
    ldx #0
    ldy #4
@fill:
    sta PPUDATA
    inx
    bne @fill
    dey
    bne @fill
    upload_sprites
    jsr wait_vblank
    lda #0
    sta PPUSCROLL
    sta PPUSCROLL
    lda #$1E            ; background and sprites, left columns included
    sta PPUMASK

frame:
    lda frames          ; NMI on in frames 4-7 of every 8; sprites at $1000
    and #4
    beq :+
    lda #$80
:   ora #$08
    sta PPUCTRL
@hit_clear:
    bit PPUSTATUS
    bvs @hit_clear
@hit_set:
    lda PPUSTATUS
    and #$40
    beq @hit_set
    lda frames
    lsr a
    bcc :+
    lda #8
    sta OAMADDR
:   lda #$20
@overflow:
    bit PPUSTATUS
    beq @overflow
    lda PPUSTATUS
    sta seen
    lda frames
    and #3
    beq @bit_wait
    cmp #1
    beq @cross
@ldx_wait:
    ldx PPUSTATUS
    bpl @ldx_wait
    jmp @vblank
@cross:
    jsr cross_wait
    jmp @vblank
@bit_wait:
    bit PPUSTATUS
    bpl @bit_wait
@vblank:
    inc frames
    lda frames
    cmp #6
    bne frame
    lda #$1F
    sta PPUSTATUS
    lda #1
@decay:
    bit PPUSTATUS
    bne @decay
    lda PPUSTATUS
    sta seen + 1
    jmp frame

    wait_vblank_routine

nmi:
    inc nmis
irq:
    rti

.segment "RODATA"
    scene_palettes

; Y, tile, attribute, X
sprites:
    .byte 100, 3, $00,  40      ; sprite 0: solid, over the opaque background
    .repeat 9, i                ; nine rings on one line's evaluation: the overflow
    .byte 160, 2, $00, 60 + 16 * i
    .endrepeat
sprites_end:

.segment "VECTORS"
    .word nmi, reset, irq

.segment "CHARS"
    scene_tiles
