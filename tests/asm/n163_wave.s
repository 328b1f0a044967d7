; Plays a 440 Hz square wave on the Namco 163's wavetable sound: 32 4-bit
; samples (16 at 15, 16 at 0) at volume 15.
;
; Mode 0: channel 7 alone, frequency 7735: 1789773 / 15 * 7735 / 2^21
;         = 440.1 Hz (one channel update every 15 CPU cycles).
; Mode 1: all eight channels play the same wave in phase, frequency 61880,
;         eight times as much, since each channel is now refreshed only every
;         120 CPU cycles: the same 440.1 Hz.
MAPPER = 19
.include "fixed_e000.inc"

PORT_ADDR = $F800       ; internal-RAM address, bit 7 auto-increment
PORT_DATA = $4800
LENGTH_32 = $E0         ; length code 56: 2^24 - 56 * 2^18 = 32 samples << 16

.segment "CODE"
main:
    lda #$80
    sta PORT_ADDR       ; address 0, auto-increment
    ldx #0
@wave:
    lda wave,x
    sta PORT_DATA
    inx
    cpx #16
    bne @wave

    ldy mode
    ldx first_channel,y
@channel:
    txa
    ora #$80
    sta PORT_ADDR
    lda frequency_low,y
    sta PORT_DATA       ; +0 frequency bits 0-7
    lda #0
    sta PORT_DATA       ; +1 phase bits 0-7
    lda frequency_mid,y
    sta PORT_DATA       ; +2 frequency bits 8-15
    lda #0
    sta PORT_DATA       ; +3 phase bits 8-15
    lda #LENGTH_32
    sta PORT_DATA       ; +4 length, frequency bits 16-17 (0)
    lda #0
    sta PORT_DATA       ; +5 phase bits 16-23
    sta PORT_DATA       ; +6 wave start 0
    lda volume,y
    sta PORT_DATA       ; +7 volume 15; at $7F also the channel count
    txa
    clc
    adc #8
    tax
    bpl @channel        ; up to channel 7 ($78)
    jmp idle

.segment "RODATA"
wave:
    .byte $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF
    .byte $00, $00, $00, $00, $00, $00, $00, $00
first_channel:
    .byte $78, $40
frequency_low:
    .byte <7735, <61880
frequency_mid:
    .byte >7735, >61880
volume:
    .byte $0F, $7F      ; bits 4-6 of $7F: channels minus one
