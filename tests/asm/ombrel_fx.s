; A look-alike of Ombrelant's cartridge for the native units: the game's
; board (UxROM, 128 KB, bank 7 fixed at $C000, the bank-select routine at
; $C34C writing to $C000 + bank) and its page layout, with the instructions
; that make each unit special placed at the game's addresses in pages 12,
; 14, 15 (bank 3), 21 (bank 5), 24-27 (bank 6) and 28-31 (the fixed bank),
; and the two hook-site branches at $B299 and $B300. It is translated with
; the game's own project (native/ombrelant/game.toml).
;
; The program tours the banks once, station by station, each station
; marking its byte of LOG, and ends on a JAM after a BRK. Its run gives the
; instruction starts of most sites; native/tests/ombrel_fx.seed gives those
; the run must not reach (the JAMs but the last, the other half of each
; overlapping pair, paths that would leave to uncompiled addresses). Tests
; drive those through the handlers directly.
;
; Bytes the tests rely on: LOG ($0400-$0427) every station's mark, nonzero
; once it ran; IRQ_LOG ($0430) for each BRK or IRQ the pushed B flag and
; return address; the digits sum at $0498.

.setcpu "6502X"

PTR0   = $00    ; JMP ($0000)
PTR2   = $02    ; JMP ($0002)
DISP   = $04    ; the table dispatcher: its caller ($04), its target ($06)
FILLP  = $08    ; the fill through a pointer: pointer, count ($0A), value ($0B)
ROMP3  = $0E    ; $C003: SAX ($0B,X) with X = 3 selects bank 3
RAMP   = $10    ; $0440: SAX ($0D,X) with X = 3 stores into RAM
STOREP = $12    ; page 14's STA ($12),Y
WRAP   = $16    ; $FFF8: + $20 wraps to $0018
DCPP   = $1A    ; $0470: page 21's DCP ($1A),Y
ROMP5  = $1C    ; $C005: page 21's STA ($1C),Y keeps bank 5
BANK   = $1E    ; the bank the game keeps
LISTN  = $20
WAIT   = $21    ; set by the frame wait, cleared by the NMI
FRAMES = $22
IRQN   = $23
CHOICE = $24    ; the branch selector of page 15's edge
SCR    = $30    ; scratch bytes $30-$5F
ZPX    = $70    ; targets of SLO zp,X and DCP zp,X
PRAM   = $A9    ; $0500: a page of zeros read through ($A9,X) and ($A9),Y
ROMP6  = $AB    ; $BFD6: + Y = $30 is $C006 (bank 6)
PTREE  = $EE    ; page 21's JMP ($00EE)

LOG     = $0400
IRQ_LOG = $0430
LIST    = $0480
DIGITS  = $0490 ; two three-digit numbers and their sum
ZEROS   = $0500
RAMCODE = $03A9 ; an RTS, the target of a JSR into console RAM

.macro at address
    .assert * <= address, error, "code runs into the next placed address"
    .res address - *, $FF
.endmacro
; The interrupt routines' entry: P, A, X, Y on the stack.
.macro push_registers
    php
    pha
    txa
    pha
    tya
    pha
.endmacro
; The chain goes on at exactly this address.
.macro here address
    .if * <> address
        .error .sprintf("the instruction is at $%04X, not where the game has it ($%04X)", *, address)
    .endif
.endmacro

.segment "HEADER"
    .byte "NES", $1A
    .byte 8         ; 128 KB PRG
    .byte 0         ; CHR RAM
    .byte $21       ; mapper 2, vertical mirroring
    .byte $00
    .res 8, 0

; ---------------------------------------------------------------------------
; Bank 3: pages 12-15 at $8000-$BFFF.
.segment "BANK3"
.org $8000

; Page 12 ($8000). The entry the far calls use.
    jmp p12_main
    at $8009
p12_main:
    lda #$C1
    sta LOG+0
    jsr p12_q2                  ; into the second quarter and back
    jsr p12_sax_a
    jsr p12_sax_b
    jsr p12_brk_via_pointer     ; JMP ($0002) onto the BRK at $8331
    jsr p12_jmp_back            ; JMP ($0002) back into the first quarter
    jsr p12_jam_neighbour
    jsr p12_last
    rts

; The LDA whose operand byte is the JAM at $825C.
    at $825B
p12_jam_neighbour:
    lda #$02
    sta LOG+6
    rts

; NOP abs,X, then SAX (zp,X) into RAM, then into the bank register (bank 3
; again: the store leaves, and the next instruction runs in the same unit).
    at $82D5
p12_sax_a:
    ldx #3
    lda #$FF
    here $82D9
    nop $04F0,x
    here $82DC
    sax (RAMP-3,x)
    here $82DE
    inc LOG+2
    nop
    nop
    nop
    here $82E4
    sax (ROMP3-3,x)
    here $82E6
    inc LOG+3
    rts

; The LDX whose operand byte is the BRK at $8331; the BRK returns to $8333.
    at $8330
    ldx #$00
    here $8332
    inx
    here $8333
    inc LOG+4
    rts

; The same pair the other way round, the NOP's read crossing a page.
    at $83A8
p12_sax_b:
    ldx #3
    lda #$FF
    clc
    clc
    here $83AE
    nop $04FE,x
    here $83B1
    sax (ROMP3-3,x)
    here $83B3
    inc LOG+5
    nop
    nop
    nop
    here $83B9
    sax (RAMP-3,x)
    here $83BB
    inc LOG+9
    rts

; Reached by JMP ($0002) from the second quarter.
    at $83D0
p12_q1_target:
    lda #$D0
    sta LOG+7
    lda #1
    sta SCR+0
    nop
    nop
    here $83DB
    rts

    at $8410
p12_q2:
    lda #$84
    sta LOG+1
    rts

    at $84C4
p12_brk_via_pointer:
    lda #$31
    sta PTR2
    lda #$83
    sta PTR2+1
    nop
    nop
    here $84CE
    jmp (PTR2)

    at $85AD
p12_jmp_back:
    lda #<p12_q1_target
    sta PTR2
    lda #>p12_q1_target
    sta PTR2+1
    ldx #0
    ldy #0
    nop
    nop
    here $85BB
    jmp (PTR2)

    at $8670
p12_last:
    lda #$86
    sta LOG+8
    here $8675
    nop
    here $8676
    rts

; Page 14 ($A000): all its code in $AC00-$AFFF.
    at $AC00
    jmp p14_main
    jmp p14_entry3
    jmp p14_entry6
p14_main:
    lda #$A1
    sta LOG+10
    lda #<$0448                 ; STA ($12),Y into RAM: goes on
    sta STOREP
    lda #>$0448
    sta STOREP+1
    lda #$3C
    jsr p14_store
    lda #$03                    ; into the bank register: leaves
    sta STOREP
    lda #$C0
    sta STOREP+1
    lda #3
    jsr p14_store
    jsr p15_site_x              ; both hook sites of page 15
    jsr p15_site_y
    jsr p15_tour
    jsr $FF7E                   ; a far-call stub of page 31
    rts
p14_entry3:
    lda #$A3
    sta LOG+27
    rts
p14_entry6:
    rts

    at $ADE9
p14_store:
    ldy #$00
    nop
    nop
    here $ADED
    sta (STOREP),y
    here $ADEF
    inc LOG+11
    rts

; The last start: a two-byte store that ends on the page's last byte.
    at $AFFE
    sta SCR+1

; Page 15 ($B000).
    at $B0B9
p15_tour:
    lda #$B1
    sta LOG+12
    lda #0
    sta CHOICE
    jsr p15_edge                ; the branch at $B3FF not taken
    inc CHOICE
    jsr p15_edge                ; and taken
    jsr p15_b800
    jsr p15_store_on
    rts

; Hook site "ombrel.terrain-grace-x", reached by falling through.
    at $B293
p15_site_x:
    lda #$07
    sta SCR+2
    here $B297
    lda SCR+3
    here $B299
    bne :+
    lda #$11
    sta SCR+4
:   rts

; Hook site "ombrel.terrain-grace-y".
    at $B2F8
p15_site_y:
    lda #$08
    sta SCR+5
    nop
    nop
    here $B2FE
    lda SCR+6
    here $B300
    beq :+
    lda #$22
    sta SCR+7
:   rts

; Three branches into the next quarter, then the branch whose operand is
; the next quarter's first byte.
    at $B3DD
p15_edge:
    clc
    clv
    lda #1
    here $B3E1
    nop
    nop
    here $B3E3
    bcs p15_b408
    lda #2
    here $B3E7
    bvs p15_b408
    ldx #1
    .repeat 14
    nop
    .endrepeat
    here $B3F9
    beq p15_b405
    lda CHOICE
    nop
    nop
    here $B3FF
    bne p15_b403
    here $B401
    ldx #$01
    here $B403
p15_b403:
    inx
    nop
    here $B405
p15_b405:
    inx
    nop
    nop
    here $B408
p15_b408:
    stx LOG+13
    rts

    at $B5A8
    lda #$B5
    sta SCR+8
    nop
    nop
    nop
    here $B5AF
    rts

    at $B9B0
p15_b800:
    jsr $B5A8
    rts

; The last store of quarter $B800 goes on at $BC00.
    at $BBF8
p15_store_on:
    ldx #0
    lda #$BB
    nop
    here $BBFD
    sta LOG+14,x
    here $BC00
    lda #1
    sta SCR+9
    asl a
    asl a
    sta SCR+10
    lsr a
    lda SCR+9
    rol a
    sta SCR+11
    nop
    nop
    here $BC10
    rts

; ---------------------------------------------------------------------------
; Bank 5: page 21 at $9000.
.segment "BANK5"
.org $8000
    at $9000
    jmp p21_main
    jmp p21_main

p21_main:
    lda #$21
    sta LOG+15
    jsr p21_fall_9400
    jsr p21_overlap_outer       ; $95D2, which goes on at $95D4
    jsr $95D3                   ; the JSR inside it
    jsr p21_call_next
    jsr p21_unofficial
    jsr p21_fall_9800
    jsr p21_indirect
    jsr p21_stores
    jsr p21_last
    rts

    at $939B
p21_939b:
    lda #$93
    sta SCR+12
    rts

    at $93FA
p21_fall_9400:
    lda #$93
    sta SCR+13
    here $93FE
    lda #$94
    here $9400
    sta LOG+16
    rts

; STA (zp),Y past $FFFF into page zero goes on; JMP ($00EE) names a start
; of its own handler and still leaves.
    at $9560
p21_indirect:
    ldy #$20
    lda #$A5
    sta (WRAP),y
    lda #0
    nop
    nop
    here $956A
    jmp (PTREE)
p21_9570:
    inc LOG+18
    rts

; DCP through a pointer (RAM, goes on), DCP abs,Y into the fixed bank
; (always leaves; the byte at $E595 is $06, so bank 5 stays), STA (zp),Y
; into the bank register (leaves).
    at $95BF
p21_stores:
    ldy #0
    lda #$05
    nop
    nop
    here $95C5
    dcp (DCPP),y
    here $95C7
    dcp $E595,y
    here $95CA
    lda #$05
    sta (ROMP5),y
    inc LOG+19
    rts

; LDX #$20 at $95D2 holds the JSR opcode of $95D3; LDA #$96 at $95D4 is
; that JSR's operand.
    at $95D2
p21_overlap_outer:
    ldx #$20
    here $95D4
    lda #$96
    sta SCR+14
    rts

    at $96A9
p21_96a9:
    inc SCR+15
    rts

; A JSR to the very next start: the tail runs twice.
    at $96D0
p21_call_next:
    jsr $96D3
    here $96D3
    inc SCR+16
    rts

; The unofficial opcodes and the store into the bank register (A = 5).
    at $97BF
p21_unofficial:
    ldx #4
    lda #$10
    here $97C3
    dcp ZPX,x
    lda #$10
    here $97C7
    .byte $EB, $01              ; SBC #$01, opcode $EB
    here $97C9
    isc $1597,y
    inx
    here $97CD
    eor $7A98,x
    txa
    here $97D1
    sta $C798
    here $97D4
    nop
    here $97D5
    slo ZPX,x
    inc LOG+20
    rts

    at $97FA
p21_fall_9800:
    lda #$97
    ldx #$98
    here $97FE
    stx SCR+17
    here $9800
    sta LOG+17
    rts

    at $9970
p21_last:
    lda #$99
    sta SCR+18
    here $9974
    rts

; ---------------------------------------------------------------------------
; Bank 6: pages 24-27 at $8000-$BFFF.
.segment "BANK6"
.org $8000

; Page 24 ($8000).
    jmp p24_main
    jmp p24_second
p24_main:
    lda #$24
    sta LOG+21
    jsr p24_q1_other
    jsr p24_q2
    rts

    at $8105
p24_q1_other:
    inc SCR+19
    rts

    at $83FC
    rts

    at $8731
p24_q2:
    inc SCR+20
    rts

    at $87D8
    rts

; PHP and PLP.
    at $88D3
p24_88d3:
    lda #$88
    sta LOG+22
    jmp p24_php
    at $88F6
p24_php:
    sec
    clv
    here $88F8
    php
    clc
    lda #$01
    adc #$FF
    here $88FE
    plp
    rts

; NOP zp,X; CPX of a RAM mirror; two XAA; a store into the stack page.
    at $8A48
p24_8a48:
    lda #$8A
    sta LOG+23
    jmp p24_8ada
    at $8ADA
p24_8ada:
    ldx #$10
    lda #$0F
    nop
    nop
    here $8AE0
    nop $8A,x
    ldx #$02
    nop
    nop
    here $8AE6
    cpx $188A
    here $8AE9
    .byte $8B, $FF              ; XAA #$FF
    here $8AEB
    .byte $8B, $0F              ; XAA #$0F
    here $8AED
    sta $0129
    here $8AF0
    beq p24_8b10                ; not taken (A = 2); crosses a page when taken
    rts
    at $8B10
p24_8b10:
    rts

p24_second:
    jsr p24_8bbd                ; JMP into the next quarter
    lda #$80
    jsr p24_8be5                ; BMI into the next quarter
    jsr p24_8bf8                ; the quarter's last start, a JSR
    rts

    at $8BBD
p24_8bbd:
    jmp p24_8c0a

    at $8BE5
p24_8be5:
    ora #$80
    here $8BE7
    bmi p24_8c00
    rts

    at $8BF8
p24_8bf8:
    lda #$8B
    sta SCR+21
    nop
    here $8BFD
    jsr p24_8ea9
    here $8C00
p24_8c00:
    inc LOG+24
    rts
    at $8C0A
p24_8c0a:
    inc SCR+22
    rts

    at $8E16
p24_8e16:
    lda #$8E
    sta LOG+25
    jsr $9060                   ; page 25
    jmp p24_8e6f
    at $8E6F
p24_8e6f:
    jsr p24_8ea9                ; a JSR inside its quarter
    jmp p24_sax
    at $8EA9
p24_8ea9:
    inc SCR+23
    rts

; The end of the program: ADC ($00,X), the BRK (returning to $8EF7), the JAM.
    at $8EF0
p24_end:
    ldx #$00
    here $8EF2
    adc (PTR0,x)
    here $8EF4
    clc
    here $8EF5
    brk
    .byte $FF
    here $8EF7
    nop
    nop
    here $8EF9
    .byte $62                   ; JAM

; SAX abs into the bank register (A AND X = 6).
    at $8F20
p24_sax:
    ldx #$06
    lda #$FF
    nop
    nop
    here $8F26
    sax $8F66
    here $8F29
    rts

; BCS out of the window, the JSR target $8FF4, LDA abs,Y based in page zero,
; the BNE at the page's end.
    at $8FF2
    bcs $901C
    here $8FF4
    ldy #$00
    here $8FF6
    lda $00AA,y
    sta ZEROS+$80,y
    iny
    here $8FFD
    bne $8FF6

; Page 25 ($9000).
    at $9039
p25_9039:
    lda #$25
    sta LOG+26
    rts

    at $9060
p25_9060:
    jsr p25_9039
    jsr p25_stores
    jsr p25_95d3
    jsr p25_95dc
    jsr p25_9148
    rts

; STA (zp),Y into RAM and into the bank register, the unofficial opcodes,
; then the stretch where every byte but $90A7 starts an instruction (their
; other halves are seeds). SLO $A900,Y reads $03 at $A930 and selects bank
; 3, then bank 6, by its two writes.
    at $9073
p25_stores:
    ldy #$30
    lda #$06
    ldx #$00
    here $9079
    sta (PRAM),y
    here $907B
    sta (ROMP6),y
    here $907D
    slo ZPX+0,x
    slo ZPX+1,x
    slo ZPX+2,x
    slo ZPX+3,x
    slo ZPX+4,x
    here $9087
    axs #$00                    ; SBX
    here $9089
    slo $0C40
    here $908C
    sta (PRAM),y
    here $908E
    sta (PRAM),y
    here $9090
    .byte $91, $A9              ; STA ($A9),Y; $9091: LDA #$0B
    .byte $0B, $A9              ; ANC #$A9
    .byte $A9, $A9, $A9, $A9, $A9, $A9, $A9, $A9
    here $909C
    .byte $04, $A9              ; NOP $A9
    .byte $A9, $A9
    here $90A0
    .byte $14, $A9              ; NOP $A9,X
    .byte $A9, $A9, $A9, $A9
    here $90A6
    .byte $1B, $00, $A9         ; SLO $A900,Y
    here $90A9
    .byte $A9, $A9              ; LDA #$A9
    here $90AB
    .byte $20, $A9, $03         ; JSR $03A9
    inc LOG+28
    rts

; The JMP (indirect) at $9154.
    at $9148
p25_9148:
    lda #<p25_9039
    sta SCR+24
    lda #>p25_9039
    sta SCR+25
    .repeat 4
    nop
    .endrepeat
    here $9154
    jmp (SCR+24)

    at $939B
p25_939b:
    inc SCR+26
    here $939D
    nop
    here $939E
    rts

    at $93D8
p25_93d8:
    nop
    nop
    nop
    here $93DB
    rts

; DCP abs,X into ROM (the byte at $9FF0 is $07: bank 7, then bank 6).
    at $940C
    rts

    at $95D3
p25_95d3:
    ldx #$00
    here $95D5
    dcp $9FF0,x
    here $95D8
    inc LOG+29
    rts

; Every byte of $95DE-$95E6 starts an instruction; SLO ($A9,X) at $95E1.
    here $95DC
p25_95dc:
    ldx #$00
    here $95DE
    .byte $A9, $AD              ; LDA #$AD ($95DF: LDA $031A)
    here $95E0
    .byte $1A                   ; NOP
    here $95E1
    .byte $03, $A9              ; SLO ($A9,X)
    here $95E3
    .byte $A9, $A9              ; LDA #$A9
    here $95E5
    .byte $A9, $80              ; LDA #$80 ($95E6: NOP #$18)
    here $95E7
    .byte $18                   ; CLC
    here $95E8
    rts

    at $97A2
p25_97a2:
    lda #$97
    sta SCR+27
    jmp p25_97fa
    here $97A9
p25_97a9:
    rts

    at $97FA
p25_97fa:
    ldx #$00
    ldy #$98
    here $97FE
    sty SCR+28
    here $9800
p25_9800:
    inc LOG+30
    jmp p25_988c
    at $988C
p25_988c:
    jmp p25_97a9

    at $9FF0
    .byte $07

; Page 26 ($A000).
    at $A0DF
p26_a0df:
    lda #$26
    sta LOG+31
    jsr p26_unofficial
    jsr p26_rom_store
    jsr $A3EB
    rts

; LAX abs, NOPs, nine LAX (zp,X) over a page of zeros; the chain ends in a
; JAM that the branch at $A287 leaves before.
    at $A250
p26_unofficial:
    ldx #0
    here $A252
    lda (PRAM),y
    lda (PRAM),y
    lda (PRAM),y
    here $A258
    lax $A2F8
    here $A25B
    .byte $FA                   ; NOP
    ldy #0
    clc
    .repeat 4
    nop
    .endrepeat
    here $A263
    .byte $FA
    .repeat 6
    nop
    .endrepeat
    here $A26A
    .repeat 9
    lax (PRAM,x)
    .endrepeat
    here $A27C
    lda $A4F0
    lda $C000,y
    clc
    nop
    here $A284
    lda $A2F8
    here $A287
    bcc p26_a2f9
    lda #$00
    here $A28B
    .byte $02                   ; JAM

    at $A2F8
    .byte $00
p26_a2f9:
    rts

; STA abs,X into ROM for every X (A = 6 keeps bank 6); then LAX ($A9,X)
; whose pointer byte starts an instruction, and the JSR whose operand is
; the BRK at $A3A5.
    at $A390
p26_rom_store:
    lda #$06
    ldx #$00
    .repeat 5
    nop
    .endrepeat
    here $A399
    sta $8000,x
    here $A39C
    lax (PRAM,x)
    here $A39E
    ldy #$00
    .repeat 4
    nop
    .endrepeat
    here $A3A4
    jsr p25_9800
    rts

    at $A3EB
    rts

    at $A8E6
p26_a8e6:
    lda #$A8
    sta LOG+32
    jsr p26_ac0f
    jsr p26_aa31
    rts

; SLO $A900,Y of page 25 reads this byte.
    at $A930
    .byte $03

; ISC abs,X in $4020-$5FFF and three LXA.
    at $AA31
p26_aa31:
    eor (PRAM),y
    nop
    nop
    here $AA35
    isc $5000,x
    here $AA38
    .byte $AB, $11              ; LXA #$11
    .byte $AB, $22
    .byte $AB, $00
    here $AA3E
    tax
    here $AA3F
    rts

    at $AC0F
p26_ac0f:
    lda SCR+29
    beq :+
    lda #$01
    bne :++
:   lda #$02
:   sta LOG+33
    here $AC1C
    rts

; Page 27 ($B000).
    at $B198
p27_jam_chain:
    lda #$00
    ldx #$00
    .repeat 4
    nop
    .endrepeat
    here $B1A0
    .repeat 25
    anc #$FF
    .endrepeat
    here $B1D2
    lda $3FFA                   ; PPU status through a mirror
    here $B1D5
    .byte $02                   ; JAM

; Page 27 has starts at both hook sites, and no hook site of its own.
    at $B295
p27_site_x:
    lda #$05
    ldx #$01
    here $B299
    stx SCR+30
    rts

    at $B2FC
p27_site_y:
    lda #$06
    ldy #$02
    here $B300
    sty SCR+31
    rts

    at $B370
p27_b370:
    lda #$27
    sta LOG+34
    jsr p27_site_x
    jsr p27_site_y
    jsr p27_ppu
    jsr $B53F
    jsr $B714
    jmp p27_b3f8

; Falls through into the next quarter.
    at $B3F8
p27_b3f8:
    lda #$B3
    sta SCR+32
    ldx #$B4
    here $B3FE
    stx SCR+33
    here $B400
    lda #$B4
    here $B402
    sta LOG+35
    rts

    at $B53F
    rts

; Writes four bytes from a page of zeros to PPU memory.
    at $B59C
p27_ppu:
    ldy #$00
    ldx #$04
    here $B5A0
    lda $2002
    lda $B5F0
    .repeat 4
    nop
    .endrepeat
    here $B5AA
    sta $2006
    lda $B5F1
    here $B5B0
    sta $2006
:   lda (PRAM),y
    nop
    nop
    here $B5B7
    sta $2007
    iny
    dex
    bne :-
    rts

    at $B5F0
    .byte $23, $C0

    at $B714
    rts

; ---------------------------------------------------------------------------
; Bank 7, fixed at $C000: pages 28-31.
.segment "FIXED"
.org $C000

; The board's bus-conflict table: $C000 + n holds n.
    .byte 0, 1, 2, 3, 4, 5, 6, 7

    at $C100
reset:
    sei
    cld
    lda #$00
    sta $2000
    here $C107
    ldx #$FF
    here $C109
    txs
:   bit $2002
    bpl :-
    jsr clear_ram
    jmp main

; The BRK and IRQ entry logs the pushed B flag and return address, then
; leaves through the NMI routine's tail.
    at $C160
irq:
    push_registers
    tsx
    ldy IRQN
    lda $0105,x
    and #$10
    sta IRQ_LOG,y
    iny
    lda $0106,x
    sta IRQ_LOG,y
    iny
    lda $0107,x
    sta IRQ_LOG,y
    iny
    sty IRQN
    jmp nmi_tail

; The vertical-blank routine: counts frames and ends the frame wait.
    at $C19D
nmi:
    push_registers
    inc FRAMES
    lda #0
    sta WAIT
    jmp nmi_tail

    at $C282
nmi_tail:
    pla
    tay
    pla
    tax
    pla
    here $C287
    plp
    here $C288
    rti

    at $C289
main:
    jmp main_body

; The frame wait.
    at $C2E6
frame_wait:
    lda #1
    sta WAIT
:   lda WAIT
    bne :-
    rts

; The bank switch: the bank in A, kept in $1E.
    at $C34C
bank_select:
    sta BANK
    tay
    here $C34F
    sta $C000,y
    here $C352
    rts

; A far call into bank 3's $8000 through the constant store at $C393.
    at $C389
far_call_3:
    lda BANK
    pha
    lda #3
    sta BANK
    nop
    nop
    nop
    here $C393
    sta $C003
    here $C396
    jsr $8000
    pla
    jsr bank_select
    rts

; Clears $0000-$00FF and $0300-$06FF; the loop's branch at $C3FF has its
; operand at $C400, and the RTS after it starts quarter $C400.
    at $C3E9
clear_ram:
    lda #$00
    tax
:   sta $00,x
    sta $0300,x
    inx
    bne :-
    here $C3F4
:   sta $0400,x
    sta $0500,x
    sta $0600,x
    inx
    nop
    here $C3FF
    bne :-
    here $C401
    rts

; Appends A to a list of eight.
    here $C402
list_add:
    ldx LISTN
    cpx #8
    bcs :+
    sta LIST,x
    inc LISTN
:   rts

; The table dispatcher: A selects one of the routine addresses that follow
; the caller's JSR; the routine returns to the caller's caller.
    here $C40E
dispatch:
    asl a
    tay
    pla
    sta DISP
    pla
    sta DISP+1
    iny
    lda (DISP),y
    sta DISP+2
    iny
    lda (DISP),y
    sta DISP+3
    here $C420
    jmp (DISP+2)

; Fills through a pointer ($08), count in $0A, value in $0B.
    at $C431
fill:
    ldy FILLP+2
    lda FILLP+3
:   dey
    bmi :+
    here $C438
    sta (FILLP),y
    here $C43A
    jmp :-
:   rts

    at $C4DB
    lda #$C4
    sta SCR+34
    here $C4DF
    rts

    at $C800
quarter_c800_first:
    lda #$C8
    sta SCR+35
    rts

; Bank 6's calls, three bytes apart.
    at $C819
bank6_tour:
    lda #6
    jsr bank_select
    ldx #0
    nop
    here $C821
    jsr $8000
    jsr $8003
    jsr p24_88d3
    jsr p24_8a48
    jsr p24_8e16
    jsr p25_939b
    jsr p25_97a2
    jsr p26_a0df
    jsr p26_a8e6
    jsr p27_b370
    here $C83F
    jsr p25_93d8
    here $C842
    rts

    at $C873
main_body:
    lda #$60                    ; an RTS in console RAM
    sta RAMCODE
    ldx #pointers_end - pointers - 1
:   lda pointers,x
    sta ROMP3,x
    dex
    bpl :-
    lda #<p21_9570
    sta PTREE
    lda #>p21_9570
    sta PTREE+1
    lda #<ZEROS
    sta PRAM
    lda #>ZEROS
    sta PRAM+1
    lda #<$BFD6
    sta ROMP6
    lda #>$BFD6
    sta ROMP6+1
    lda #$80
    sta $2000                   ; NMIs on
    jsr frame_wait
    jsr quarter_c800_first

    jsr far_call_3              ; bank 3: page 12
    lda #3
    jsr bank_select
    jsr $AC00                   ; pages 14 and 15, a stub of page 31
    jsr p30_e080                ; page 30 calls page 14
    lda #5
    jsr bank_select
    jsr $9000                   ; page 21
    jsr bank6_tour              ; pages 24-27

    jsr p29_d17a
    lda #$10
    jsr p29_d205
    lda #$F0
    jsr p29_d205                ; on to $F9F1
    lda #0
    jsr p29_d385
    lda #1
    jsr p29_d385
    jsr p29_d7f9
    jsr p29_dc03
    jsr p29_dff4
    jsr p30_e7fa
    jsr p30_ec19
    jsr p30_eff7
    jsr p31_f003
    jsr $C4DB
    jsr $CD39
    lda #0
    jsr p28_cbf9
    lda #1
    jsr p28_cbf9
    jsr p28_digits
    jsr fill_twice
    jsr use_dispatch
    lda #$5A
    jsr list_add
    jsr frame_wait

    lda #6                      ; the end: BRK at $8EF5, then the JAM
    jsr bank_select
    jmp p24_end

; Zero-page pointers from $0E on.
pointers:
    .word $C003                 ; ROMP3
    .word $0440                 ; RAMP
    .word 0, 0                  ; STOREP, $14
    .word $FFF8                 ; WRAP
    .word 0                     ; $18
    .word $0470                 ; DCPP
    .word $C005                 ; ROMP5
pointers_end:

; The fill into RAM (goes on), then into the bank register (leaves; bank 7
; at $8000 does not matter here).
fill_twice:
    lda #<$0450
    sta FILLP
    lda #>$0450
    sta FILLP+1
    lda #4
    sta FILLP+2
    lda #$E7
    sta FILLP+3
    jsr fill
    lda #<$C006
    sta FILLP
    lda #>$C006
    sta FILLP+1
    lda #1
    sta FILLP+2
    lda #6
    sta FILLP+3
    jmp fill

use_dispatch:
    lda #1
    jsr dispatch
    .word dispatched_0, dispatched_1
dispatched_0:
    rts
dispatched_1:
    inc LOG+36
    rts

; Digit-by-digit addition keeping the carry across a compare.
    at $CBA0
p28_digits:
    ldx #$02
    clc
:   lda DIGITS,x
    adc DIGITS+4,x
    nop
    here $CBAA
    php
    cmp #$0A
    bcc :+
    sbc #$0A
:   sta DIGITS+8,x
    nop
    here $CBB5
    plp
    dex
    bpl :--
    rts

; The last start of quarter $C800 leaves both ways.
    at $CBF9
p28_cbf9:
    sta SCR+36
    cmp #$01
    nop
    nop
    here $CBFF
    beq p28_cc07
    here $CC01
    lda #$CC
    sta SCR+37
    lda #0
    here $CC07
p28_cc07:
    inc LOG+37
    rts

    at $CD39
    rts

; Page 29 ($D000).
    at $D17A
p29_d17a:
    lda #$29
    sta LOG+38
    jsr p29_d1f7
    rts

; Two branches back across a page.
    at $D1F7
p29_d1f7:
    ldx #$FD
    here $D1F9
:   inx
    .repeat 5
    nop
    .endrepeat
    here $D1FF
    bmi :-
    nop
    here $D202
    bne :-
    here $D204
    rts

; A of $F0 or more jumps to page 31.
    here $D205
p29_d205:
    cmp #$F0
    bcc :+
    jmp p31_f9f1
:   rts

; JMP ($0000) through a table behind it.
    at $D385
p29_d385:
    pha
    pla
    asl a
    tay
    .repeat 4
    nop
    .endrepeat
    lda p29_table,y
    sta PTR0
    lda p29_table+1,y
    sta PTR0+1
    here $D397
    jmp (PTR0)
p29_table:
    .word p29_d3a4, p29_d47c
    at $D3A4
p29_d3a4:
    inc SCR+38
    rts

    at $D3CA
    rts

    at $D47C
p29_d47c:
    inc SCR+39
    rts

; ADC #imm whose operand is the next quarter's first byte.
    at $D7F9
p29_d7f9:
    clc
    lda #$10
    nop
    nop
    nop
    here $D7FF
    adc #$D8
    here $D801
    sta SCR+40
    jsr $D9D9
    rts

    at $D9D9
    rts

; Loads that never cross, one that does; a store from the highest base.
    at $DC03
p29_dc03:
    lda #$DC
    sta LOG+39
    ldx #$FF
    ldy #$F0
    lda $0700,x
    lda $0700,y
    lda $8000,y
    lda $0720,y
    sta $072A,x
    lda #1
    jsr p29_dca3
    rts

; JMP ($0000) through the table at $DCB3.
    at $DCA3
p29_dca3:
    asl a
    tay
    lda p29_dcb3,y
    sta PTR0
    lda p29_dcb3+1,y
    sta PTR0+1
    here $DCAF
    jmp (PTR0)
    here $DCB2
    .byte $FF
p29_dcb3:
    .word p29_dd37, p29_dd37

    at $DD37
p29_dd37:
    inc SCR+41
    rts

; BPL out of the window into page 30 (taken in the run); the JSR at $DFFC
; returns to $DFFF, which no unit compiles.
    at $DFF4
p29_dff4:
    lda #$01
    nop
    nop
    here $DFF8
    bpl p30_e054
    lda #$AA
    here $DFFC
    jsr list_add

; Page 30 ($E000).
    at $E054
p30_e054:
    inc LOG+40
    rts

    at $E080
p30_e080:
    lda #3
    nop
    nop
    here $E084
    jsr $AC03                   ; page 14 when bank 3 is mapped
    rts

    at $E21A
    rts

    at $E514
    rts

; Data: page 21's DCP $E595,Y makes it $05.
    at $E595
    .byte $06

; LDA abs whose high operand byte is the next quarter's first byte.
    at $E7FA
p30_e7fa:
    ldx #$01
    nop
    nop
    here $E7FE
    lda $0455
    here $E801
    inc LOG+41
    rts

    at $EBFA
    rts

    at $EC19
p30_ec19:
    lda #$EC
    sta LOG+42
    ldx #0
    lda #1
    sta $60
    jsr p30_ec5c
    rts

; Doubles the byte at $60,X and jumps through the ROM table it selects.
    at $EC5C
p30_ec5c:
    lda $60,x
    asl a
    tay
    lda p30_table,y
    sta PTR0
    lda p30_table+1,y
    sta PTR0+1
    here $EC6A
    jmp (PTR0)
p30_table:
    .word p30_target, p30_target
p30_target:
    inc SCR+42
    rts

; The last two bytes of the window: BMI to $F017, or on to $F000, whose
; branch goes back across the window's edge to $EFFB.
    at $EFF7
p30_eff7:
    ldy #2
    nop
    nop
    here $EFFB
:   dey
    cpy #1
    here $EFFE
    bmi p31_f017
    here $F000

; Page 31 ($F000).
    tya
    here $F001
    bne :-
    here $F003
p31_f003:
    ldx #$10
    lda $0700,x
    lda $0700,x
    rts
    at $F017
p31_f017:
    inc LOG+43
    rts

    at $F16D
    rts

    at $F8D7
p31_f8d7:
    lda #$F8
    sta LOG+44
    rts

    at $F99F
    rts

    at $F9F1
p31_f9f1:
    lda #$F9
    sta LOG+45
    rts

    at $FA48
    rts

; Far-call stubs: a JSR, then the shared tail that selects bank 3 again.
    at $FF00
    jsr list_add
    jmp far_tail
    jsr p29_d3a4
    jmp far_tail
    at $FF12
    jsr p30_target
    jmp far_tail
    jsr p29_dd37
    jmp far_tail
    at $FF7E
    jsr p31_f8d7
    jmp far_tail
    at $FF90
far_tail:
    pha
    tya
    pha
    lda #3
    jsr bank_select
    pla
    tay
    pla
    rts
    at $FFAB
    lda #6
    jsr bank_select
    here $FFB0
    rts

    at $FFFA
    .word nmi, reset, irq
