; The shared scene (board_scene.inc) on MMC3 with its scanline IRQ: each
; frame the counter is loaded for a line that moves with the frame count;
; the first IRQ switches the background's first 2 KB bank and scrolls, the
; second (24 lines on) switches the bank back.
;
; 32 KB of PRG in the power-on layout ($8000 R6 = 0, $A000 R7 = 1, then the
; last two banks) is the NROM-256 layout.

.segment "HEADER"
    .byte "NES", $1A
    .byte 2         ; 32 KB PRG
    .byte 1         ; 8 KB CHR
    .byte $40       ; mapper 4
    .byte $00
    .res 8, 0

.segment "ZEROPAGE"
second: .res 1

; R0-R5: the 8 KB of CHR in order.
.macro board_init
    ldx #0
:   stx $8000
    lda chr_banks,x
    sta $8001
    inx
    cpx #6
    bne :-
    lda #0
    sta $A000           ; vertical mirroring
.endmacro

.macro board_frame
    lda #0
    sta $8000
    sta $8001           ; R0: background tiles again
    sta second
    lda frame
    and #31
    clc
    adc #40
    sta $C000           ; the IRQ's line
    sta $C001
    sta $E001
.endmacro

.include "board_scene.inc"

.segment "CODE"
irq:
    pha
    sta $E000           ; acknowledge and disable
    lda second
    bne @back
    lda #0
    sta $8000
    lda #2
    sta $8001           ; R0: a blank bank for the background
    lda #3
    sta PPUSCROLL
    lda #23
    sta $C000
    sta $C001
    sta $E001
    inc second
    pla
    rti
@back:
    lda #0
    sta $8000
    sta $8001
    pla
    rti

.segment "RODATA"
chr_banks:
    .byte 0, 2, 4, 5, 6, 7
