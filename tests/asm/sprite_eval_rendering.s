; Sprite evaluation, and so the sprite overflow flag, happens only on lines
; rendered with rendering on. Ten sprites stand on lines 100-107 (Y = 99,
; in range of the evaluations of lines 99-106); each case switches
; rendering with $2001 at two lines of a frame and reads the flag in the
; vertical blank after it. Lines are counted from a $2002 poll for the
; vertical blank, in whole lines of 114 CPU cycles, so a switch lands within
; a line or so of the line the case names, always a few lines away from the
; sprites' lines.
;
; Results in RAM: $10 + case holds the flag as read ($20 or 0); $0F holds 0
; when every case read what it should, else the number of the first case
; that did not, plus one; $0E is $A5 once the run is over.
.include "start.inc"
.include "nrom_header.inc"
.include "ppu.inc"

SHOW      = $1E         ; background and sprites
BG_ONLY   = $0A         ; background alone: sprites are still evaluated
OFF       = $00

verdict   = $0E
failed    = $0F
results   = $10
oam_page  = $0200

.segment "ZEROPAGE"
case: .res 1
count: .res 1

.segment "CODE"
reset:
    start_cpu
    lda #0
    sta PPUCTRL
    sta PPUMASK
    sta failed
    sta verdict
    sta case
    jsr wait_vblank
    jsr wait_vblank

@case:
    ; OAM: the case's sprites at Y = 99 a column apart, the rest below
    ; the picture
    ldx case
    lda sprite_count,x
    sta count
    ldx #0                  ; sprite
    ldy #0                  ; its first byte
@sprite:
    lda #$F0
    cpx count
    bcs @place
    lda #99
@place:
    sta oam_page,y
    lda #0
    sta oam_page + 1,y
    sta oam_page + 2,y
    txa
    asl a
    asl a
    asl a
    sta oam_page + 3,y
    iny
    iny
    iny
    iny
    inx
    cpx #64
    bne @sprite

    jsr wait_vblank         ; line 241
    lda #0
    sta OAMADDR
    lda #>oam_page
    sta OAMDMA              ; about four and a half lines
    lda #0
    sta PPUCTRL
    sta PPUSCROLL
    sta PPUSCROLL
    ldx case
    lda first_mask,x
    sta PPUMASK
    ; from line 246 to the case's first switch, then to its second, then to
    ; line 245 of the vertical blank after the picture
    lda first_line,x
    clc
    adc #262 - 246
    tax
    jsr delay_lines
    ldx case
    lda second_mask,x
    sta PPUMASK
    lda second_line,x
    sec
    sbc first_line,x
    tax
    jsr delay_lines
    ldx case
    lda third_mask,x
    sta PPUMASK
    lda #245 - 1
    sec
    sbc second_line,x
    tax
    jsr delay_lines
    lda PPUSTATUS
    and #$20
    ldx case
    sta results,x
    cmp expected,x
    beq @next
    lda failed
    bne @next
    inx
    stx failed
@next:
    inc case
    lda case
    cmp #cases
    beq @done
    jmp @case
@done:
    lda #OFF
    sta PPUMASK
    lda #$A5
    sta verdict
@forever:
    jmp @forever

    wait_vblank_routine

; Delays X lines of 114 CPU cycles (X of 1 to 255), call included.
delay_lines:
@line:
    ldy #20                 ; 2
@inner:
    dey                     ; 20 x 5 - 1
    bne @inner
    nop                     ; 8
    nop
    nop
    nop
    dex                     ; 2
    bne @line               ; 3
    rts

nmi:
irq:
    rti

.segment "RODATA"
; Each case: the mask from the vertical blank on, the line of the first
; switch and its mask, the line of the second and its mask, the number of
; sprites on lines 100-107, and the flag the vertical blank after must read.
;   0 rendering all along
;   1 eight sprites only
;   2 off over the sprites' lines
;   3 on before them
;   4 off and on again before them
;   5 on again within them
;   6 on within them, background alone
;   7 off within them, after a line found ten
;   8 on after them
;   9 off from just before them to just after
cases = 10
first_mask:   .byte SHOW, SHOW, SHOW, OFF,  SHOW, SHOW, OFF, SHOW, OFF, SHOW
first_line:   .byte 40,   40,   60,   60,   40,   60,   40,  60,   60,  90
second_mask:  .byte SHOW, SHOW, OFF,  SHOW, OFF,  OFF,  OFF, SHOW, OFF, OFF
second_line:  .byte 160,  160,  140,  160,  70,   103,  103, 101,  112, 112
third_mask:   .byte SHOW, SHOW, SHOW, SHOW, SHOW, SHOW, BG_ONLY, OFF, SHOW, SHOW
sprite_count: .byte 10,   8,    10,   10,   10,   10,   10,  10,   10,  10
expected:     .byte $20,  $00,  $00,  $20,  $20,  $20,  $20, $20,  $00,  $00

.segment "VECTORS"
    .word nmi, reset, irq
