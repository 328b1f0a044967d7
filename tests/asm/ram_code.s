; Code in RAM that changes: the RAM-code views program. It copies a routine
; to $0300 and calls it three times a frame. At frame 30 the main code
; rewrites one of the routine's opcodes (INX becomes DEX) from outside; at
; frame 60 the routine rewrites it back itself, with a store into its own
; bytes in the middle of a call; at frame 90 the main code writes a third
; opcode there (NOP). Its results: sum and xout, and calls counts the calls.
.include "start.inc"
.include "nrom_header.inc"

frame  = $00        ; NMIs taken
sum    = $01
xout   = $02
newop  = $03        ; the opcode the routine writes into its step
calls  = $04
ram_code = $0300
step_in_ram = ram_code + (step - ram_src)

OP_INX = $E8
OP_DEX = $CA
OP_NOP = $EA

.segment "CODE"
reset:
    start_cpu
    clear_zero_page
    copy_to_ram ram_src, ram_end, ram_code
    lda #OP_INX
    sta newop
    nmi_on_after_vblank
main:
    jsr ram_code
    jsr ram_code
    jsr ram_code
    lda frame
    cmp #30
    bne @not30
    lda #OP_DEX          ; a store into the routine's bytes from outside it
    sta step_in_ram
    sta newop
    lda frame
@not30:
    cmp #60
    bne @not60
    lda #OP_INX          ; the routine stores it into itself on its next call
    sta newop
    lda frame
@not60:
    cmp #90
    bne @wait
    lda #OP_NOP
    sta step_in_ram
    sta newop
    lda frame
@wait:
    cmp frame
    beq @wait
    jmp main

nmi:
    inc frame
    rti
irq:
    rti

; The routine, copied to $0300: position-independent but for the store
; into its own step.
ram_src:
    inc calls
    ldy #4
ram_loop:
    lda sum
    clc
    adc #3
    sta sum
step:
    inx
    dey
    bne ram_loop
    stx xout
    lda newop
    sta step_in_ram      ; the same byte but at frame 60: no store watch call
    rts
ram_end:

.segment "VECTORS"
    .word nmi, reset, irq
