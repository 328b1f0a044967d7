; VRC7 (mapper 85): plays a note on each FM channel alone, in turn. Channel
; 0 plays the user patch below at F-number 290, block 4 (440.0 Hz), then is
; keyed off and left to decay; channels 1-5 play built-in instruments 1, 3,
; 5, 6 and 8, whose carriers and modulators all sound whole multiples of
; the note, and are keyed off and turned down fully before the next.
; Marker 2n + 1: channel n plays; 2n + 2: after its key-off; $FF: done.
.include "vrc_tones.inc"
header 85

CHANNEL = $01           ; beside the marker

NOTE = 200              ; 0.14 s
DECAY = 200             ; after channel 0's key-off
GAP = 20
KEY_ON = $10

.segment "CODE"

; Writes X to sound register A.
.proc write_reg
    sta $9010
    stx $9030
    rts
.endproc

main:
    lda #0
    sta $E000           ; sound out of reset, vertical mirroring

    ldy #0
@patch:
    tya
    ldx user_patch,y
    jsr write_reg
    iny
    cpy #8
    bne @patch

    lda #0
    sta CHANNEL
@note:
    ldy CHANNEL
    tya
    asl
    ora #1
    sta MARKER
    tya
    ora #$30
    ldx instrument,y
    jsr write_reg
    tya
    ora #$10
    ldx fnum_low,y
    jsr write_reg
    lda high,y
    ora #KEY_ON
    tax
    tya
    ora #$20
    jsr write_reg
    ldx #NOTE
    jsr wait

    ldy CHANNEL
    tya
    ora #$20
    ldx high,y
    jsr write_reg       ; key off
    tya
    ora #$30
    ldx quiet,y
    jsr write_reg
    inc MARKER
    ldx gap,y
    jsr wait

    inc CHANNEL
    lda CHANNEL
    cmp #6
    bne @note

    mark $FF
@idle:
    jmp @idle

.segment "RODATA"
; Both operators: sustained envelope, multiplier 1; modulator level 32
; (24 dB down), no feedback; attack 15, decay 0, sustain level 0, release 10.
user_patch: .byte $21, $21, $20, $00, $F0, $F0, $0A, $0A
; Instrument (high nibble) and volume 0 (loudest).
instrument: .byte $00, $10, $30, $50, $60, $80
; Block 4; F-numbers 290, 217, 173, 258, 326, 345.
fnum_low:   .byte <290, <217, <173, <258, <326, <345
high:       .byte $09, $08, $08, $09, $09, $09
; After the key-off: channel 0 keeps its volume to decay, the others go
; silent at once.
quiet:      .byte $00, $1F, $3F, $5F, $6F, $8F
gap:        .byte DECAY, GAP, GAP, GAP, GAP, GAP
