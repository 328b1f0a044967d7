; The project's own 8 KB disk BIOS for the tests: not the console maker's
; BIOS, only enough of a disk program to drive the disk system's drive and
; sound unit the way a BIOS does.
;
; With a side in the drive it reads the side's first two blocks (the disk
; header, 56 bytes, and the file count, 2 bytes), writes a file after them
; (a file header block and its 17-byte data block), then rewinds and reads
; all four blocks back. Every block is read with its CRC check; the byte of
; $4030 after each check (bit 4 a CRC error, where the profile reports one)
; goes to STATUSES. Bytes are moved one disk IRQ at a time.
; Then, with or without a disk, it plays a tone on the sound unit: a square
; wave at frequency FREQ (1789772.67 x FREQ / 65536 / 64 = 439.95 Hz) for
; about half a second, and stops it.
;
; MARKER ($00): 1 while the disk is worked, 2 while the tone plays, $FF done.
.include "start.inc"

MARKER   = $00
GOT      = $10          ; disk IRQs not yet taken
RBYTE    = $11          ; the byte $4031 gave at the last IRQ
LEN      = $12
NSTATUS  = $13
DST      = $14          ; and $15
SRC      = $16          ; and $17
STATUSES = $0200        ; $4030 after each CRC check, in order
FIRST    = $0300        ; the first pass's blocks 1 and 2
SECOND   = $0400        ; the second pass's blocks 1 to 4

; $4025 bits.
MOTOR    = $01
READ     = $04
CRC      = $10
RW       = $40
DISK_IRQ = $80

GAP_BYTES = 40          ; zeros written before each new block
FREQ = 1031

.macro point pointer, address
    lda #<address
    sta pointer
    lda #>address
    sta pointer + 1
.endmacro

.segment "CODE"

reset:
    start_cpu
    lda #$40
    sta $4017           ; no frame IRQ
    lda #0
    sta $2000
    sta $2001
    sta NSTATUS
    lda #$03
    sta $4023           ; disk and sound registers on
    lda $4032
    and #$01            ; no side in the drive
    bne @tone
    lda #1
    sta MARKER
    jsr disk_work
@tone:
    jsr tone
    lda #$FF
    sta MARKER
@idle:
    jmp @idle

; ---- Disk ---------------------------------------------------------------------

.proc disk_work
    point DST, FIRST
    jsr spin_up
    lda #56
    jsr read_block
    lda #2
    jsr read_block
    point SRC, file_header
    lda #16
    jsr write_block
    point SRC, file_data
    lda #17
    jsr write_block
    lda #READ           ; motor off: the next run starts with a rewind
    sta $4025

    point DST, SECOND
    jsr spin_up
    lda #56
    jsr read_block
    lda #2
    jsr read_block
    lda #16
    jsr read_block
    lda #17
    jsr read_block
    lda #READ
    sta $4025
    rts
.endproc

; Motor on in read mode; returns once the drive is ready.
.proc spin_up
    lda #MOTOR | READ
    sta $4025
@wait:
    lda $4032
    and #$02
    bne @wait
    rts
.endproc

; One disk IRQ: the byte time passed; A = the byte read.
.proc wait_byte
@wait:
    lda GOT
    beq @wait
    dec GOT
    lda RBYTE
    rts
.endproc

; Waits X x 5 CPU cycles.
.proc spin
    dex
    bne spin
    rts
.endproc

; Reads the next block of A bytes (from its code on) to DST and moves DST
; past it. The transfer is off for a byte first, so the mark search and the
; CRC start over; after the two CRC bytes the check is asked for, and two
; more bytes of the gap pass before anything else happens.
.proc read_block
    sta LEN
    lda #MOTOR | READ | DISK_IRQ
    sta $4025
    ldx #40
    jsr spin
    lda #0
    sta GOT
    lda #MOTOR | READ | RW | DISK_IRQ
    sta $4025
    cli
    ldy #0
@data:
    jsr wait_byte
    sta (DST), y
    iny
    cpy LEN
    bne @data
    jsr wait_byte       ; CRC, low byte
    jsr wait_byte       ; and high byte
    lda #MOTOR | READ | RW | CRC | DISK_IRQ
    sta $4025
    jsr wait_byte       ; the check
    ldy NSTATUS
    lda $4030
    sta STATUSES, y
    inc NSTATUS
    jsr wait_byte
    jsr wait_byte
    sei
    clc
    lda DST
    adc LEN
    sta DST
    bcc @done
    inc DST + 1
@done:
    rts
.endproc

; Writes GAP_BYTES zeros, the mark, the A bytes at SRC and the CRC, then
; leaves the drive writing gap zeros.
.proc write_block
    sta LEN
    lda #0
    sta GOT
    lda #MOTOR | DISK_IRQ
    sta $4025
    cli
    ldx #GAP_BYTES
@gap:
    jsr wait_byte
    dex
    bne @gap
    lda #$80
    sta $4024
    lda #MOTOR | RW | DISK_IRQ
    sta $4025
    ldy #0
@data:
    jsr wait_byte       ; the byte before went out
    lda (SRC), y
    sta $4024
    iny
    cpy LEN
    bne @data
    jsr wait_byte       ; the last data byte went out
    lda #MOTOR | RW | CRC | DISK_IRQ
    sta $4025
    sei
    ldx #80             ; both CRC bytes go out
    jsr spin
    lda #MOTOR | DISK_IRQ
    sta $4025
    rts
.endproc

; ---- Sound --------------------------------------------------------------------

.proc tone
    lda #2
    sta MARKER
    lda #$80
    sta $4089           ; the wavetable open for writing
    ldx #0
@wave:
    txa
    and #$20
    beq @low
    lda #63
@low:
    sta $4040, x
    inx
    cpx #64
    bne @wave
    lda #$00
    sta $4089           ; full master volume, the table closed
    lda #$80
    sta $4087           ; no modulation
    lda #$80 | 32
    sta $4080           ; volume 32, no envelope
    lda #<FREQ
    sta $4082
    lda #>FREQ
    sta $4083           ; the wave runs
    ldy #0              ; 256 x 256 x 14 cycles: about half a second
@outer:
    ldx #0
@inner:
    nop
    nop
    nop
    nop
    dex
    bne @inner
    dey
    bne @outer
    lda #$80
    sta $4083           ; halted
    rts
.endproc

; ---- Interrupts -----------------------------------------------------------------

irq:
    pha
    lda $4031           ; the byte read; acknowledges the disk IRQ
    sta RBYTE
    inc GOT
    pla
nmi:
    rti

.segment "RODATA"

; File 0, id 1, "CYCTEST ", loaded at $6000, 16 bytes of data, a program.
file_header:
    .byte $03, $00, $01, "CYCTEST "
    .word $6000, 16
    .byte $00
file_data:
    .byte $04, "WRITTEN BY BIOS!"

.segment "VECTORS"
    .word nmi, reset, irq
