; Shows both controllers: in every vertical blank it draws the buttons read
; in the last one as sixteen tiles across row 14 (port 1's a, b, select,
; start, up, down, left, right in columns 8-15, port 2's in 16-23; a solid
; tile for a pressed button, an empty one otherwise), then reads both ports
; into $10 and $11 (a in bit 7 ... right in bit 0).
.include "start.inc"
.include "scene.inc"
.include "nrom_header.inc"

pad1 = $10
pad2 = $11

.segment "CODE"
reset:
    start_cpu
    clear_zero_page     ; both pads read as released until the first read
    sta PPUCTRL
    sta PPUMASK
    jsr wait_vblank
    jsr wait_vblank

    upload_palettes

    ; nametable 0 and its attributes: all zero
    lda #$20
    sta PPUADDR
    lda #$00
    sta PPUADDR
    ldy #4
    ldx #0
@clear:
    sta PPUDATA
    inx
    bne @clear
    dey
    bne @clear

    jsr wait_vblank
    lda #0
    sta PPUSCROLL
    sta PPUSCROLL
    lda #$80            ; NMI on, background at $0000
    sta PPUCTRL
    lda #$0A            ; background, left columns included
    sta PPUMASK
forever:
    jmp forever

nmi:
    pha
    txa
    pha
    tya
    pha
    lda PPUSTATUS
    lda #$21            ; row 14, column 8: $21C8
    sta PPUADDR
    lda #$C8
    sta PPUADDR
    lda pad1
    jsr put_bits
    lda pad2
    jsr put_bits
    lda #0
    sta PPUSCROLL
    sta PPUSCROLL
    lda #$80
    sta PPUCTRL

    lda #1              ; latch both controllers, then shift them out
    sta $4016
    lda #0
    sta $4016
    ldx #8
@read:
    lda $4016
    lsr a
    rol pad1
    lda $4017
    lsr a
    rol pad2
    dex
    bne @read

    pla
    tay
    pla
    tax
    pla
irq:
    rti

; The eight bits of A, bit 7 first: tile 3 for a one, tile 0 for a zero.
put_bits:
    ldy #8
@bit:
    asl a
    pha
    lda #0
    bcc @put
    lda #3
@put:
    sta PPUDATA
    pla
    dey
    bne @bit
    rts

    wait_vblank_routine

.segment "RODATA"
    scene_palettes

.segment "VECTORS"
    .word nmi, reset, irq

.segment "CHARS"
    scene_tiles
