; The shared scene (board_scene.inc) on MMC1: every 32 frames the CHR mode
; flips between one 8 KB bank and two 4 KB banks, the 4 KB banks exchanged
; on odd frames (the background then draws from the sprite tiles).
;
; 32 KB of PRG with the power-on control ($0C: 16 KB at $8000 from bank 0,
; the last bank fixed at $C000) is the NROM-256 layout.

.segment "HEADER"
    .byte "NES", $1A
    .byte 2         ; 32 KB PRG
    .byte 1         ; 8 KB CHR
    .byte $10       ; mapper 1
    .byte $00
    .res 8, 0

; A's low five bits into the MMC1 register at `address`, a bit a write.
.macro mmc1_store address
    .repeat 5
    sta address
    lsr a
    .endrepeat
.endmacro

.macro board_init
    lda #$0E            ; vertical mirroring, 16 KB PRG, 8 KB CHR
    mmc1_store $8000
    lda #0
    mmc1_store $A000
    mmc1_store $E000
.endmacro

.macro board_frame
    lda frame
    and #32
    lsr a               ; $10: 4 KB CHR in the second 32 frames
    ora #$0E
    mmc1_store $8000
    lda frame
    and #1
    mmc1_store $A000    ; $0000: bank 1 on odd frames
    lda frame
    and #1
    eor #1
    mmc1_store $C000
.endmacro

.include "board_scene.inc"

.segment "CODE"
irq:
    rti
