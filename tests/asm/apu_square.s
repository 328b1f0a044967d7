; Plays pulse 1 as a steady square tone and then idles: duty 50%, constant
; volume 15, length counter halted, sweep off, timer period 253, which is
; 1789773 / (16 * 254) = 440.4 Hz.
.include "start.inc"
.include "nrom_header.inc"

PERIOD = 253

.segment "CODE"
reset:
    start_cpu
    lda #$40
    sta $4017           ; four-step frame counter, no frame IRQ
    lda #$01
    sta $4015           ; pulse 1 on, the others off
    lda #$BF
    sta $4000           ; duty 2 (50%), halt, constant volume 15
    lda #$08
    sta $4001           ; sweep off (negate, so its target never mutes)
    lda #<PERIOD
    sta $4002
    lda #(>PERIOD) | $08
    sta $4003           ; period high bits, length load
@idle:
    jmp @idle

nmi:
irq:
    rti

.segment "VECTORS"
    .word nmi, reset, irq
