; The shared scene (board_scene.inc) on TxSROM, whose CHR banks drive CIRAM
; A10: bit 7 of the bank of pattern window n picks the CIRAM page of
; nametable n. Every 64 frames the CHR halves are exchanged (each
; nametable then follows its own 1 KB bank, R2-R5, else two follow R0 and
; two R1); every 128 frames R0's page flips. The MMC3's scanline IRQ flips
; it again in the middle of the frame and scrolls, and a second IRQ (24
; lines on) flips it back.
;
; 32 KB of PRG in the power-on layout is the NROM-256 layout.

.segment "HEADER"
    .byte "NES", $1A
    .byte 2         ; 32 KB PRG
    .byte 1         ; 8 KB CHR
    .byte $60       ; mapper 118
    .byte $70
    .res 8, 0

.segment "ZEROPAGE"
second: .res 1
select: .res 1          ; $80 with the CHR halves exchanged
page: .res 1            ; bit 7 of R0

.include "mmc3_regs.inc"

; R0-R5: the 8 KB of CHR in order, with CIRAM page bits; the halves
; exchanged, so that the scene's two nametables land on the two pages.
.macro board_init
    chr_banks_in_order 6
    lda #$80
    sta $8000
.endmacro

; R0 with its page bit.
.macro set_r0
    lda select
    sta $8000
    lda page
    sta $8001
.endmacro

.macro board_frame
    lda frame
    and #$40
    asl a
    sta select
    lda frame
    and #$80
    sta page
    set_r0
    lda #0
    sta second
    first_irq_line
    irq_reload
.endmacro

.include "board_scene.inc"

.segment "CODE"
irq:
    pha
    sta $E000           ; acknowledge and disable
    lda page
    eor #$80
    sta page
    set_r0
    lda second
    bne @back
    lda #3
    sta PPUSCROLL
    lda #23
    irq_reload
    inc second
@back:
    pla
    rti

.segment "RODATA"
chr_banks:
    .byte 0, $82, $84, 5, $86, 7
