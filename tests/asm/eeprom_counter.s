; Reads byte 0 of the 24C02-style EEPROM on the $800D lines, adds one and
; writes it back, then idles. The header makes it a Bandai LZ93D50 board
; (mapper 16, submapper 5) with a 256-byte EEPROM; on a Datach (mapper 157)
; the same lines reach the Datach unit's EEPROM. $00 receives the value
; written; $01 the acknowledge bits of the six bytes sent (0 = acknowledged).
.include "start.inc"
.segment "HEADER"
    .byte "NES", $1A
    .byte 2             ; 32 KB PRG
    .byte 1             ; 8 KB CHR
    .byte $02           ; mapper 16 (low nibble 0), battery
    .byte $18           ; mapper 16 (high nibble 1), NES 2.0
    .byte $50           ; submapper 5
    .byte $00
    .byte $20           ; PRG NVRAM 256 bytes
    .byte $00
    .res 4, 0

CTRL = $800D
PORT = $6000
SCL  = $20
SDA  = $40
READ = $80              ; read enable: the master lets go of SDA

.segment "ZEROPAGE"
value: .res 1
acks:  .res 1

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

; START: SDA falls while SCL is high. Leaves SCL low.
i2c_start:
    lda #SDA
    sta CTRL
    lda #SDA|SCL
    sta CTRL
    lda #SCL
    sta CTRL
    lda #0
    sta CTRL
    rts

; STOP: SDA rises while SCL is high.
i2c_stop:
    lda #0
    sta CTRL
    lda #SCL
    sta CTRL
    lda #SDA|SCL
    sta CTRL
    rts

; Sends A, most significant bit first, then clocks the acknowledge into acks.
i2c_send:
    ldx #8
@bit:
    asl a
    pha
    lda #0
    bcc @low
    lda #SDA
@low:
    sta CTRL            ; the bit, with SCL low
    ora #SCL
    sta CTRL            ; SCL high: the chip takes it
    and #SDA
    sta CTRL
    pla
    dex
    bne @bit
    lda #READ|SDA
    sta CTRL
    lda #READ|SDA|SCL
    sta CTRL
    jsr sda_to_carry
    rol acks
    lda #READ|SDA
    sta CTRL
    rts

; Receives the last byte of a read into value, without acknowledging it.
i2c_receive_last:
    ldy #8
@bit:
    lda #READ|SDA|SCL
    sta CTRL
    jsr sda_to_carry
    rol value
    lda #READ|SDA
    sta CTRL
    dey
    bne @bit
    lda #SDA|SCL
    sta CTRL
    lda #SDA
    sta CTRL
    rts

sda_to_carry:
    lda PORT
    and #$10
    cmp #$10
    rts

nmi:
irq:
    rti

.segment "VECTORS"
    .word nmi, reset, irq
