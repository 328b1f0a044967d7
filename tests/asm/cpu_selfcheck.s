; A short program that exercises calls, the stack, indexed stores and
; arithmetic, then leaves a signature in RAM and stops on a JAM opcode.
; $10-$17 receive 1, 2, 4 ... 128; $20 the sum of 1 to 100 (low byte);
; $21 the final stack pointer; $22 = $5A when every step matched.
.include "start.inc"
.include "nrom_header.inc"

.segment "CODE"
reset:
    start_cpu
    lda #1
    ldx #0
@powers:
    sta $10,x
    asl a
    inx
    cpx #8
    bne @powers

    jsr sum_to_100
    sta $20
    tsx
    stx $21

    lda #$5A
    ldx $17
    cpx #$80
    bne @fail
    ldx $20
    cpx #$BA            ; 5050 = $13BA
    bne @fail
    sta $22
@fail:
    .byte $02           ; JAM

; A = low byte of 1 + 2 + ... + 100, through a stacked loop counter.
sum_to_100:
    lda #0
    ldy #100
@add:
    pha
    tya
    tsx
    clc
    adc $0101,x
    tax
    pla
    txa
    dey
    bne @add
    rts

nmi:
irq:
    rti

.segment "VECTORS"
    .word nmi, reset, irq
