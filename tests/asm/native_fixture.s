; The translator's own fixture: what native code must get right that public
; test programs rarely reach. It runs once and stops on a JAM; the test reads
; its results from RAM and compares the run, cycle for cycle, with the
; interpreter's.
;
; - Stores into $8000-$FFFF through every addressing mode switch the bank
;   of the very code that makes them ("stations" at the same addresses in
;   banks 0-2): each station logs the bank it ran from, so code that went on
;   in the old bank after such a store shows in LOG.
; - Stores whose address is known only at run time and stays below $8000
;   (a wrap past $FFFF, an index below $8000) go straight on.
; - Overlapping starts (a BIT hiding an instruction), an instruction whose
;   operand lies in the next 1 KB quarter, branches and calls across
;   quarters and pages, JMP ($02FF) taking its high byte from $0200.
; - An IRQ pending at a BRK: the IRQ is taken first, then the BRK runs.
; - Spin loops, whose repeating turns native code counts in one step: a wait
;   for the NMI to change the byte it reads, and a halving loop whose turns
;   never repeat, entered again at its branch in the state of an earlier turn
;   (a loop up to the next NMI counts its turns: they tell the cycles taken).

.include "start.inc"
.setcpu "6502X"

LOG      = $0400   ; 11 stations: the bank each ran from
RES      = $0410   ; overlap A values, quarter-loop sum, far routine mark, spins
NMIS     = $20     ; NMIs taken
ONCE     = $21     ; the halving loop was entered again at its branch
IRQ_LOG  = $0420   ; per interrupt: B flag, return address
IRQ_NEXT = $042F
SIG      = $0430   ; $5A when the program got to its end
PTRS     = $10     ; (zp) pointers: BANKS and BANKS + 1
WRAP     = $16     ; pointer $FFF8: + $20 wraps to SCRATCH
SCRATCH  = $18

.segment "HEADER"
    .byte "NES", $1A
    .byte 4         ; 64 KB PRG
    .byte 0         ; CHR RAM
    .byte $21       ; mapper 2, vertical mirroring
    .byte $00
    .res 8, 0

; Banks 0-2: the byte at $8000 + n is n, then the stations at $8100.
.macro bank_with_stations number
    .byte 0, 1, 2, 3
    .res $FC, $EA
    ; 0: STA abs selects bank 1
    lda #number
    sta LOG+0
    lda #1
    sta BANKS+1
    ; 1: STA abs,X selects bank 2
    lda #number
    sta LOG+1
    ldx #2
    txa
    sta BANKS,x
    ; 2: STA abs,Y selects bank 0
    lda #number
    sta LOG+2
    ldy #0
    tya
    sta BANKS,y
    ; 3: STA (zp,X) selects bank 1
    lda #number
    sta LOG+3
    ldx #2
    lda #1
    sta (PTRS,x)
    ; 4: STA (zp),Y selects bank 2
    lda #number
    sta LOG+4
    ldy #2
    lda #2
    sta (PTRS),y
    ; 5: STA (zp),Y wrapping past $FFFF into page zero switches nothing
    lda #number
    sta LOG+5
    ldy #$20
    lda #$A5
    sta (WRAP),y
    ; 6: STA abs,X from below $8000 into ROM selects bank 0
    lda #number
    sta LOG+6
    ldx #$FF
    lda #0
    sta $7F01,x
    ; 7: STA abs,X staying below $8000, and one wrapping to page zero
    lda #number
    sta LOG+7
    ldx #$10
    sta $7F00,x
    ldx #$90
    sta $FF88,x
    ; 8: INC abs writes 0 then 1: bank 1
    lda #number
    sta LOG+8
    inc BANKS+0
    ; 9: SLO (zp,X) writes 1 then 2: bank 2
    lda #number
    sta LOG+9
    ldx #2
    slo (PTRS,x)
    ; 10: back to the fixed bank
    lda #number
    sta LOG+10
    rts
.endmacro

.segment "BANK0"
    bank_with_stations 0
.segment "BANK1"
    bank_with_stations 1
.segment "BANK2"
    bank_with_stations 2

.segment "FIXED"
fixed_start:
reset:
    start_cpu
    lda #0
    sta IRQ_NEXT
    lda #<BANKS
    sta PTRS
    lda #>BANKS
    sta PTRS+1
    lda #<(BANKS+1)
    sta PTRS+2
    lda #>(BANKS+1)
    sta PTRS+3
    lda #$F8
    sta WRAP
    lda #$FF
    sta WRAP+1

    lda #0
    sta BANKS+0         ; bank 0, from the fixed bank
    jsr $8100           ; the stations

    jsr overlap_outer
    sta RES+0
    jsr overlap_inner
    sta RES+1

    jsr quarter_loop
    jsr spin_loops

    lda #<after_jump
    sta $02FF
    lda #>after_jump
    sta $0200           ; the high byte comes from here
    lda #>fail
    sta $0300           ; not from here
    .byte $6C, $FF, $02 ; JMP ($02FF), written out: the assembler warns of it

fail:
    .byte $02           ; JAM

after_jump:
    lda #$00
    sta $4017           ; frame IRQ on; I is still set
    ldy #26
@wait:
    ldx #0
@inner:
    dex
    bne @inner
    dey
    bne @wait           ; about 33000 cycles: the frame IRQ is asserted
    cli                 ; polls with I still set
    nop                 ; polls with I clear: the IRQ is pending
brk_site:
    brk                 ; the IRQ is taken first, then the BRK runs
    .byte $EA
    sei
    lda #$5A
    sta SIG
    .byte $02           ; JAM

overlap_outer:
    lda #$11
    .byte $2C           ; BIT abs, over the next instruction
overlap_inner:
    lda #$22
    rts

; IRQ and BRK: log B and the return address, acknowledge the frame IRQ.
irq:
    pha
    txa
    pha
    tsx
    ldy IRQ_NEXT
    lda $0103,x         ; the pushed P
    and #$10
    sta IRQ_LOG,y
    lda $0104,x         ; the return address
    sta IRQ_LOG+1,y
    lda $0105,x
    sta IRQ_LOG+2,y
    iny
    iny
    iny
    sty IRQ_NEXT
    lda $4015
    lda #$40
    sta $4017
    pla
    tax
    pla
    rti

nmi:
    inc NMIS
    rti

; The end of the first quarter: an instruction whose operand lies in the
; next quarter, and a branch back across the quarter and page boundary.
    .res $3F8 - (* - fixed_start), $EA
quarter_loop:
    ldx #3
    lda #0
@add:
    clc                 ; $C3FC
    nop
    adc LOG,x           ; $C3FE-$C400
    dex
    bpl @add            ; back to $C3FC
    sta RES+2
    jsr far_routine     ; another quarter
    rts

    .res $800 - (* - fixed_start), $EA
far_routine:            ; $C800, a hook site of the fixture's project
    lda #$77
    sta RES+3
    rts

spin_loops:
    lda #0
    sta NMIS
    sta ONCE
    lda #$80
    sta $2000           ; NMI on
@wait:
    lda NMIS
    cmp #2
    bne @wait           ; each turn repeats the one before until an NMI
    ldx #0
    stx $2000           ; NMI off while the PPU runs ahead
    lda #4
@count:
    lsr a
@back:
    bne @count          ; A halves: no turn repeats the one before
    ldx ONCE
    bne @timed
    inc ONCE
    lda #1
    clc                 ; A, X and the flags as the back edge last found them
    jmp @back           ; a turn from here leaves A = 0
@timed:
    bit $2002           ; the vertical blank flag down: no NMI at once
    lda #$80
    sta $2000
@time:
    inc RES+5           ; turns up to the next NMI: they show the cycles above
    lda NMIS
    cmp #3
    bne @time
    sta RES+4
    lda #0
    sta $2000
    rts

.segment "TABLES"
BANKS:
    .byte 0, 1, 2, 3

.segment "VECTORS"
    .word nmi, reset, irq
