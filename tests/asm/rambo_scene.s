; The shared scene (board_scene.inc) on Tengen RAMBO-1 with its IRQ: each
; frame the first IRQ is set up for a line that moves with the frame count,
; counted by PPU A12 rises, or in every other 32 frames by CPU cycles (by
; fours, so it fires in vertical blank); it switches the background's first
; 2 KB bank and scrolls, and sets up the second, 24 lines on by A12, which
; switches the bank back. The IRQ comes a few cycles after the count.
;
; 32 KB of PRG: R6 = 0, R7 = 1 and R15 = 2 with the last bank fixed is the
; NROM-256 layout; the power-on layout ($8000-$DFFF all from bank 0) serves
; until then, the code lying in the first 8 KB.

.segment "HEADER"
    .byte "NES", $1A
    .byte 2         ; 32 KB PRG
    .byte 1         ; 8 KB CHR
    .byte $00       ; mapper 64
    .byte $40
    .res 8, 0

.segment "ZEROPAGE"
second: .res 1

.include "mmc3_regs.inc"

; R0-R5: the 8 KB of CHR in order; R6, R7, R15: the PRG banks.
.macro board_init
    chr_banks_in_order 8
    lda #$0F
    sta $8000
    lda #2
    sta $8001
    lda #0
    sta $A000           ; vertical mirroring
.endmacro

.macro board_frame
    restart_frame
    first_irq_line
    sta $C000           ; the IRQ's line, or a quarter of its cycles
    lda frame
    and #32
    beq :+
    lda #1              ; cycle mode
:   sta $C001           ; the mode, and a reload
    sta $E001
.endmacro

; The second IRQ is counted by A12.
.macro second_irq
    sta $C000
    lda #0
    sta $C001           ; A12 mode, a reload
    sta $E001
.endmacro

.include "board_scene.inc"

.segment "CODE"
    blanking_irq

.segment "RODATA"
chr_banks:
    .byte 0, 2, 4, 5, 6, 7, 0, 1
