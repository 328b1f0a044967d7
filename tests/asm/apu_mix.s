; All five channels at once, changed every frame: pulse 1 sweeping down
; with its envelope decaying, pulse 2 on a constant volume with its period
; stepping, the triangle under its linear counter, the noise in both modes
; with a decaying envelope, and the DMC looping a sample. Every 16 frames
; the pulses and the noise get their length counters loaded anew, and the
; triangle's period runs through 0 and 1 (where its output holds).
.include "start.inc"
.include "nrom_header.inc"

.segment "ZEROPAGE"
frame: .res 1

.segment "CODE"
reset:
    start_cpu
    lda #0
    sta frame
    lda #$40
    sta $4017           ; four-step frame counter, no frame IRQ
    lda #$1F
    sta $4015           ; every channel on
    lda #$0F
    sta $4010           ; DMC: loop off, fastest rate
    lda #$40
    sta $4011
    lda #<((sample - $C000 + 63) >> 6)  ; the first 64-byte boundary in it
    sta $4012
    lda #1
    sta $4013           ; 17 bytes
    jsr load_lengths
    lda #$80
    sta $2000           ; NMI on
@idle:
    jmp @idle

; Pulses, noise and triangle with their length counters loaded.
load_lengths:
    lda #$86            ; duty 2, envelope period 6, decaying
    sta $4000
    lda #$A3            ; sweep on, period 2, shift 3, up
    sta $4001
    lda #$80
    sta $4002
    lda #$09
    sta $4003
    lda #$5A            ; duty 1, constant volume 10
    sta $4004
    lda #$08
    sta $4005           ; sweep off
    lda #$40
    sta $4006
    lda #$08
    sta $4007
    lda #$18            ; linear counter 24
    sta $4008
    lda #$30
    sta $400A
    lda #$08
    sta $400B
    lda #$04            ; envelope period 4, decaying
    sta $400C
    lda #$05
    sta $400E
    lda #$08
    sta $400F
    rts

nmi:
    pha
    inc frame
    lda frame
    and #15
    bne @steady
    jsr load_lengths
    lda #$1F
    sta $4015           ; the DMC starts its sample again
@steady:
    lda frame
    asl a
    sta $4006           ; pulse 2's period steps
    lda frame
    and #3
    sta $400A           ; the triangle's period low bits: 0-3 when the high ones are 0
    lda frame
    and #$20
    beq @triangle_low
    lda #$01
    sta $400B           ; an audible period from frame 32 on, each 64
@triangle_low:
    lda frame
    and #$8F            ; mode bit and period from the frame count
    sta $400E
    pla
    rti

irq:
    rti

.segment "RODATA"
    .res $4000          ; the sample must lie at $C000 or above
sample:
    .repeat 10
    .byte $F0, $0F, $AA, $55, $FF, $00, $CC, $33, $81
    .endrepeat

.segment "VECTORS"
    .word nmi, reset, irq
