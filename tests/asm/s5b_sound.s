; Plays one voice of the Sunsoft 5B on channel A, chosen by the mode byte:
;
; Mode 0: tone, period 127, volume 15: 1789773 / (32 * 127) = 440.4 Hz.
; Mode 1: the same tone at volume 8 (volume index 17, 21 dB down).
; Mode 2: noise alone at period 31, volume 15: the noise register steps
;         every 32 * 31 CPU cycles.
; Mode 3: the envelope alone (tone and noise off, so the channel follows
;         the envelope level), shape $0E (up, down, up, ...), period 16: a
;         step every 256 CPU cycles, 64 steps a cycle, 109.2 Hz.
MAPPER = 69
.include "fixed_e000.inc"

SOUND_ADDR = $C000
SOUND_DATA = $E000

.segment "CODE"
main:
    ldy mode
    ldx script_start,y
@next:
    lda script,x        ; register, or $FF at the end
    bmi idle
    sta SOUND_ADDR
    lda script+1,x
    sta SOUND_DATA
    inx
    inx
    jmp @next

.segment "RODATA"
; Register 7 enables by clear bits: tones A-C in bits 0-2, noise A-C in 3-5.
script:
tone:
    .byte 0, 127, 1, 0, 7, $3E, 8, 15, $FF
quiet_tone:
    .byte 0, 127, 1, 0, 7, $3E, 8, 8, $FF
noise:
    .byte 6, 31, 7, $37, 8, 15, $FF
envelope:
    .byte 11, 16, 12, 0, 7, $3F, 8, $10, 13, $0E, $FF
script_start:
    .byte tone - script, quiet_tone - script, noise - script, envelope - script
