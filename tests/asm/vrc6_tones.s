; VRC6 (mapper 24): plays each sound channel alone, in turn, each followed by
; a short silence. Marker 1: pulse 1, duty 8/16, volume 15, period 253
; (1789773 / (16 x 254) = 440.4 Hz). Marker 3: pulse 2, duty 4/16, volume
; 10, period 200 (556.4 Hz). Marker 5: sawtooth, rate 42, period 300
; (1789773 / (14 x 301) = 424.7 Hz). Even markers: silence; $FF: done.
.include "vrc_tones.inc"
header 24

NOTE = 200              ; 0.14 s
GAP = 20

; Marker, then the channel's three registers (register 2 with the enable
; bit) for a while; then the channel disabled and the next marker.
.macro tone marker, channel, reg0, period
    mark marker
    lda #reg0
    sta channel
    lda #<period
    sta channel + 1
    lda #$80 | >period
    sta channel + 2
    ldx #NOTE
    jsr wait
    lda #0
    sta channel + 2
    mark marker + 1
    ldx #GAP
    jsr wait
.endmacro

.segment "CODE"
main:
    lda #0
    sta $9003           ; running, no frequency scaling
    tone 1, $9000, $7F, 253
    tone 3, $A000, $3A, 200
    tone 5, $B000, 42, 300
    mark $FF
@idle:
    jmp @idle
