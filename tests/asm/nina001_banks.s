; Native code on a board whose PRG bank register lies below $8000: NINA-001
; switches 32 KB banks with a write to $7FFD (also a work-RAM byte, so the
; program reads the bank back from there). Both banks hold the same program
; but for the bank number that each station logs right after its switch:
; code that went on in the old bank after such a store logs the wrong one.
; Seven stations switch through each addressing mode of a store; the program
; runs them twice, from bank 0 and then from bank 1, so that each bank runs
; every station's instructions, and stops on a JAM.

.include "start.inc"
.setcpu "6502X"

LOG  = $0400   ; per pass (16 bytes apart), per station: the bank it went on in
SIG  = $0430   ; $5A when the program got to its end
REG  = $10     ; pointer to $7FFD
P7F  = $12     ; pointer to $7F00
PASS = $14     ; 0, then $10

.segment "HEADER"
    .byte "NES", $1A
    .byte 4         ; 64 KB PRG
    .byte 2         ; 16 KB CHR
    .byte $20       ; mapper 34, horizontal mirroring
    .byte $20
    .res 8, 0

.macro bank number
    .local start, pass, done
start:
    start_cpu
    lda #0
    sta PASS
    sta $7FFD           ; bank 0, as at power-on
    lda #<$7FFD
    sta REG
    lda #>$7FFD
    sta REG+1
    lda #0
    sta P7F
    lda #$7F
    sta P7F+1
pass:
    ; 0: STA abs
    lda $7FFD
    eor #1
    sta $7FFD
    ldx PASS
    lda #number
    sta LOG+0,x
    ; 1: STA abs,X from $7F00
    lda $7FFD
    eor #1
    ldx #$FD
    sta $7F00,x
    ldx PASS
    lda #number
    sta LOG+1,x
    ; 2: STA abs,Y, whose reach runs on into $8000-$FFFF
    lda $7FFD
    eor #1
    ldy #0
    sta $7FFD,y
    ldx PASS
    lda #number
    sta LOG+2,x
    ; 3: STA (zp,X)
    lda $7FFD
    eor #1
    ldx #0
    sta (REG,x)
    ldx PASS
    lda #number
    sta LOG+3,x
    ; 4: STA (zp),Y
    lda $7FFD
    eor #1
    ldy #$FD
    sta (P7F),y
    ldx PASS
    lda #number
    sta LOG+4,x
    ; 5: INC abs: its first write keeps the bank, the second switches
    inc $7FFD
    ldx PASS
    lda #number
    sta LOG+5,x
    ; 6: DEC abs,X likewise
    ldx #$FD
    dec $7F00,x
    ldx PASS
    lda #number
    sta LOG+6,x
    ; Beside the register: work RAM only
    sta $7FFC
    ldx #$FC
    sta $7F00,x
    ; An odd number of switches: the second pass starts in the other bank.
    lda PASS
    bne done
    lda #$10
    sta PASS
    jmp pass
done:
    lda #$5A
    sta SIG
    .byte $02           ; JAM
    .res $7FFA - (* - start), $FF
    .word start, start, start
.endmacro

.segment "BANK0"
    bank 0
.segment "BANK1"
    bank 1
