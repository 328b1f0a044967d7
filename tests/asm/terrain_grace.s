; The game's two terrain tests as the game has them, at its addresses: the
; player's byte $5A + X loaded into A, then a branch-if-not-equal at $B299
; and a branch-if-equal at $B300. The program runs both tests for every
; player index X of 0, 1 and 2 with each byte of `values` in $5A + X (the
; other two bytes 0) and logs each outcome, 1 when the branch was taken:
; case n = 5 * X + value index at taken_x + n and taken_y + n. `done` is 1
; once the tour ended. The cartridge has CHR RAM, so that a test can give
; its pattern memory whatever tiles it needs.
.include "start.inc"

player      = $00
value_index = $01
case        = $02
done        = $10
players     = $5A       ; the game's bytes $5A and $5B, and $5C for X = 2
taken_x     = $0300
taken_y     = $0320

.segment "HEADER"
    .byte "NES", $1A
    .byte 2         ; 32 KB PRG
    .byte 0         ; CHR RAM
    .byte $01       ; mapper 0, vertical mirroring
    .byte $00
    .res 8, 0

.segment "MAIN"
reset:
    start_cpu
    clear_zero_page
@players:
    lda #0
    sta value_index
@values:
    lda #0
    sta players
    sta players+1
    sta players+2
    ldx value_index
    lda values,x
    ldx player
    sta players,x
    jsr site_x
    ldy case
    sta taken_x,y
    ldx player
    jsr site_y
    ldy case
    sta taken_y,y
    inc case
    inc value_index
    lda value_index
    cmp #5
    bne @values
    inc player
    lda player
    cmp #3
    bne @players
    lda #1
    sta done
forever:
    jmp forever

values:
    .byte $00, $01, $7F, $80, $FF

interrupt:
    rti

.segment "SITE_X"
site_x:
    lda players,x       ; $B297
    bne @taken          ; $B299
    lda #0
    rts
@taken:
    lda #1
    rts

.segment "SITE_Y"
site_y:
    lda players,x       ; $B2FE
    beq @taken          ; $B300
    lda #0
    rts
@taken:
    lda #1
    rts

.segment "VECTORS"
    .word interrupt, reset, interrupt
