; The frame loop's dispatch program. Its main loop lives in the first 4 KB
; page, which a test unit compiles to native code; the NMI handler, the BRK
; handler and a routine copied into RAM always run on the interpreter, and
; one routine inside the page ("cold") is left out of the unit. "check" is a
; hook site: its body counts the times it ran in ran_count.
.include "start.inc"
.setcpu "6502X"
.include "nrom_header.inc"

frame      = $00        ; NMIs taken
ran_count  = $01        ; times check's body ran
ram_count  = $02        ; times the RAM routine ran
acc        = $03        ; running checksum
tmp        = $04
cold_count = $05
brk_count  = $06
ptr        = $10        ; pointer for (ptr),Y and (ptr,X)
buf        = $20        ; 8 bytes
ram_code   = $0200
out        = $0300

.segment "MAIN"
reset:
    start_cpu
    clear_zero_page
    copy_to_ram ram_src, ram_end, ram_code
    nmi_on_after_vblank
main:
    jsr work
    jsr check
    jsr ram_code
    jsr cold
    lda frame
@wait:
    cmp frame
    beq @wait
    jmp main

; The hook site: plugins run before the NOP.
check:
    nop
    inc ran_count
    rts

work:
    lda frame
    clc
    adc #$37
    sta tmp
    sec
    sbc ran_count
    eor tmp
    sta acc
    ldx #7
@fill:
    txa
    adc frame
    sta buf,x
    asl buf,x
    dex
    bpl @fill
    lda frame
    and #$0F
    tax
    tay
    lda table,x         ; crosses a page once X >= 8
    sta out,y
    lda out+3
    inc out
    inc out+4,x
    lda #$F8
    sta ptr
    lda #$02
    sta ptr+1
    lda (ptr),y         ; crosses a page once Y >= 8
    sta (ptr),y
    ldx #0
    lda (ptr,x)
    ldx #2
    lda buf,x
    ldx buf,y
    stx tmp
    pha
    php
    plp
    pla
    bit acc
    bvs @skip
    cmp #$40
    bcc @skip
    nop
@skip:
    lax buf
    sax tmp
    sta $8000           ; a store into ROM space
    lda #$7F            ; ptr = $7FF8: stores through it reach $8000 once Y >= 8
    sta ptr+1
    lda acc
    sta (ptr),y
    brk
    .byte $00
    jsr edge
    jmp (vector)
work_done:
    rts

; An instruction whose operand bytes run into the next quarter.
.segment "EDGE"
edge:
    lda acc
    adc #1
    sta out+$10
    ldx #4
    jmp cross

; A loop whose branch crosses a 256-byte page, and a routine the unit leaves
; out.
.segment "CROSS"
cross:
    dex
    inc out+$11
    cpx #0
    bne cross
    rts
cold:
    inc cold_count
    lda cold_count
    and #3
    sta out+$12
    rts

.segment "SLOW"
nmi:
    inc frame
    rti
irq:
    inc brk_count
    rti
ram_src:
    inc ram_count
    rts
ram_end:
vector:
    .word work_done

.segment "TABLE"
table:
    .byte $00, $11, $22, $33, $44, $55, $66, $77, $88, $99, $AA, $BB, $CC, $DD, $EE, $FF

.segment "VECTORS"
    .word nmi, reset, irq
