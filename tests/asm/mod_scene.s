; The game mod's test program. It draws a scene whose every part the picture
; API can be checked against: two nametables of known tiles and attributes,
; 32 palette entries, nine sprites (sprite 0 over sprite 1, flips, two
; behind the background, one at Y 239, one at the left edge, one past the
; right edge), and a split at the sprite-0 hit: above it nametable 0 with
; scroll (0, 8) and the left columns shown, below it nametable 1 with X
; scroll 64 and the left 8 columns hidden.
;   nametable 0: tile (row + col) & 7, attribute byte i = i * $1B
;   nametable 1: tile (row * 3 + col) & 7, attribute byte i = $55 + i * $39
; Each frame, after the split, it calls `tick` (a hook site) which counts
; frames in $10.
; The word table at $F000 lists routines for isolated calls (see `calls`).
.include "start.inc"
.include "scene.inc"


ticks = $10

.segment "HEADER"
    .byte "NES", $1A
    .byte 2         ; 32 KB PRG
    .byte 1         ; 8 KB CHR
    .byte $01       ; mapper 0, vertical mirroring
    .byte $00
    .byte 1         ; 8 KB work RAM
    .res 7, 0

.segment "ZEROPAGE"
tmp: .res 1
row3: .res 1

.segment "CODE"
reset:
    start_cpu
    lda #0
    sta PPUCTRL
    sta PPUMASK
    sta ticks
    jsr wait_vblank
    jsr wait_vblank

    upload_palettes

    ; nametable 0 at $2000, then nametable 1 right after it at $2400
    lda #$20
    sta PPUADDR
    lda #$00
    sta PPUADDR
    ldy #0
@rows0:
    ldx #0
@cols0:
    stx tmp
    tya
    clc
    adc tmp
    and #7
    sta PPUDATA
    inx
    cpx #32
    bne @cols0
    iny
    cpy #30
    bne @rows0
    ldx #0
    lda #0
@attr0:
    sta PPUDATA
    clc
    adc #$1B
    inx
    cpx #64
    bne @attr0

    ldy #0
    sty row3
@rows1:
    ldx #0
@cols1:
    stx tmp
    lda row3
    clc
    adc tmp
    and #7
    sta PPUDATA
    inx
    cpx #32
    bne @cols1
    lda row3
    clc
    adc #3
    sta row3
    iny
    cpy #30
    bne @rows1
    ldx #0
    lda #$55
@attr1:
    sta PPUDATA
    clc
    adc #$39
    inx
    cpx #64
    bne @attr1

    upload_sprites

    jsr wait_vblank
    jsr top
    lda #$1E
    sta PPUMASK

forever:
@wait_clear:
    bit PPUSTATUS
    bvs @wait_clear
    jsr top
@wait_hit:
    bit PPUSTATUS
    bvc @wait_hit
    lda #64             ; below the split: X 64 (fine X 0), nametable 1
    sta PPUSCROLL
    lda #0
    sta PPUSCROLL
    lda #$09
    sta PPUCTRL
    lda #$18            ; left 8 columns hidden
    sta PPUMASK
    jsr tick
    jmp forever

; Above the split: nametable 0, X 0, Y 8, the left columns shown. NMI off,
; sprites from $1000, background from $0000.
top:
    lda #$08
    sta PPUCTRL
    lda #0
    sta PPUSCROLL
    lda #8
    sta PPUSCROLL
    lda #$1E
    sta PPUMASK
    rts

    wait_vblank_routine

nmi:
irq:
    rti

; Routines for isolated calls. Each is entered as if by JSR.
adds:               ; A = A + X (carry in clear), kept in $0300; X in $0301; $0302 + 1; Y = $5A
    clc
    stx $0301
    adc $0301
    sta $0300
    inc $0302
    ldy #$5A
    rts

forever_loop:       ; never returns
    jmp forever_loop

pulls:              ; pulls one byte more than was pushed
    pla
    pla
    pla
    rts

jams:
    .byte $02

ppu_store:          ; RAM, then a PPU register
    inc $0310
    lda #0
    sta OAMADDR
    rts

apu_store:          ; RAM, then an APU register
    inc $0310
    lda #$0F
    sta $4015
    rts

rom_store:          ; RAM, then the cartridge's register space
    inc $0310
    sta $8000
    rts

ram_only:           ; CPU RAM and work RAM only; A $55, X $77, Y $66, carry set
    lda #$11
    sta $0320
    lda #$22
    sta $0321
    inc $0322
    lda #$33
    sta $6000
    lda #$44
    sta $7FFF
    ldx #$77
    ldy #$66
    lda #$55
    sec
    rts

everything:         ; the PPU, the APU, DMA, the controllers, RAM and work RAM
    lda #$80
    sta PPUCTRL
    lda #$3F
    sta PPUADDR
    lda #$00
    sta PPUADDR
    lda #$30
    sta PPUDATA
    lda PPUSTATUS
    lda #$BF
    sta $4000
    sta $4001
    sta $4002
    sta $4003
    lda #$1F
    sta $4015
    lda #$40
    sta $4017
    lda #1
    sta $4016
    lda #0
    sta $4016
    lda $4016
    lda #$02
    sta $4014
    inc $0330
    inc $6001
    rts

.segment "TABLE"
calls:
    .word adds, forever_loop, pulls, jams, ppu_store, apu_store, rom_store, ram_only, everything

.segment "SITE"
tick:
    inc ticks
    rts

.segment "RODATA"
    scene_palettes

; Y, tile, attribute, X
sprites:
    .byte  40, 3, $00, 200      ; 0: solid, the hit; over sprite 1
    .byte  40, 2, $01, 204      ; 1: ring, palette 5
    .byte  16, 1, $40,  20      ; 2: arrow, flipped horizontally
    .byte  16, 1, $82,  40      ; 3: arrow, flipped vertically, palette 6
    .byte  16, 2, $23,  60      ; 4: ring behind the background, palette 7
    .byte 100, 1, $00,   4      ; 5: arrow in the hidden left columns
    .byte 100, 3, $21, 100      ; 6: solid behind the background
    .byte 239, 3, $00, 120      ; 7: Y 239, never drawn
    .byte 200, 2, $C3, 250      ; 8: ring flipped both ways, past the right edge
sprites_end:

.segment "VECTORS"
    .word nmi, reset, irq

.segment "CHARS"
    scene_tiles
