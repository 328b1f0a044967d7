; Reads byte 0 of the 24C02-style EEPROM on the $800D lines, adds one and
; writes it back, then idles. The header makes it a Bandai LZ93D50 board
; (mapper 16, submapper 5) with a 256-byte EEPROM; on a Datach (mapper 157)
; the same lines reach the Datach unit's EEPROM. $00 receives the value
; written; $01 the acknowledge bits of the six bytes sent (0 = acknowledged).
.include "start.inc"
.include "bandai_eeprom.inc"

.segment "CODE"
reset:
    start_cpu
    lda #0
    sta acks
    jsr i2c_start       ; set the word address to 0 ...
    lda #$A0
    jsr i2c_send
    lda #$00
    jsr i2c_send
    jsr i2c_start       ; ... and read from there
    lda #$A1
    jsr i2c_send
    jsr i2c_receive_last
    jsr i2c_stop
    inc value
    jsr i2c_start
    lda #$A0
    jsr i2c_send
    lda #$00
    jsr i2c_send
    lda value
    jsr i2c_send
    jsr i2c_stop        ; the chip writes the byte on its own time
idle:
    jmp idle

nmi:
irq:
    rti

.segment "VECTORS"
    .word nmi, reset, irq
