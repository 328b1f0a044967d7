; The shared scene (board_scene.inc) on Taito TC0690 with its scanline IRQ,
; which fires a fixed number of cycles after its A12 count: each frame the
; counter is loaded for a line that moves with the frame count; the first
; IRQ switches the background's first 2 KB bank and scrolls, the second
; (24 lines on) switches the bank back.
;
; 32 KB of PRG: $8000 from R0 = 0, $A000 from R1 = 1 and the last 16 KB
; fixed is the NROM-256 layout; at power-on both come from bank 0, which
; serves until then, the code lying in the first 8 KB.

.segment "HEADER"
    .byte "NES", $1A
    .byte 2         ; 32 KB PRG
    .byte 1         ; 8 KB CHR
    .byte $00       ; mapper 48
    .byte $30
    .res 8, 0

.segment "ZEROPAGE"
second: .res 1

; The IRQ latch holds the complement of the count written.
.macro irq_lines count
    lda #count ^ $FF
    sta $C000
.endmacro

.macro board_init
    lda #0
    sta $8000           ; R0
    lda #1
    sta $8001           ; R1
    lda #0
    sta $8002           ; 2 KB at $0000
    lda #1
    sta $8003           ; 2 KB at $0800
    ldx #3
:   txa
    clc
    adc #4
    sta $A000,x         ; 1 KB pages 4-7 at $1000-$1FFF
    dex
    bpl :-
    lda #0
    sta $E000           ; vertical mirroring
.endmacro

.macro board_frame
    lda #0
    sta $8002           ; background tiles again
    sta second
    lda frame
    and #31
    clc
    adc #40
    eor #$FF
    sta $C000           ; the IRQ's line
    sta $C001
    sta $C002
.endmacro

.include "board_scene.inc"

.segment "CODE"
irq:
    pha
    sta $C003           ; acknowledge and disable
    lda second
    bne @back
    lda #1
    sta $8002           ; a blank bank for the background
    lda #3
    sta PPUSCROLL
    irq_lines 23
    sta $C001
    sta $C002
    inc second
    pla
    rti
@back:
    lda #0
    sta $8002
    pla
    rti
