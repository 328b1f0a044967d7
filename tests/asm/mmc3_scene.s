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

.include "mmc3_regs.inc"

; R0-R5: the 8 KB of CHR in order.
.macro board_init
    chr_banks_in_order 6
    lda #0
    sta $A000           ; vertical mirroring
.endmacro

.macro board_frame
    restart_frame
    first_irq_line
    irq_reload
.endmacro

.macro second_irq
    irq_reload
.endmacro

.include "board_scene.inc"

.segment "CODE"
    blanking_irq

.segment "RODATA"
chr_banks:
    .byte 0, 2, 4, 5, 6, 7
