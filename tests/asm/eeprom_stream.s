; Keeps the EEPROM of a Bandai LZ93D50 board busy for good: writes a byte,
; reads it back, and moves on to the next word address with the next value,
; forever. A write makes the chip deaf for a while after STOP, so the bus
; sees transfers the chip takes, transfers it ignores and pending writes in
; every frame: whenever the machine stops, a transfer is under way.
.include "start.inc"
.include "bandai_eeprom.inc"

.segment "ZEROPAGE"
word: .res 1

.segment "CODE"
reset:
    start_cpu
    lda #0
    sta word
    sta value
loop:
    jsr i2c_start       ; write the next value at the word address
    lda #$A0
    jsr i2c_send
    lda word
    jsr i2c_send
    lda value
    jsr i2c_send
    jsr i2c_stop
    jsr i2c_start       ; read it back from there
    lda #$A0
    jsr i2c_send
    lda word
    jsr i2c_send
    jsr i2c_start
    lda #$A1
    jsr i2c_send
    jsr i2c_receive_last
    jsr i2c_stop
    inc value
    inc word
    jmp loop

nmi:
irq:
    rti

.segment "VECTORS"
    .word nmi, reset, irq
