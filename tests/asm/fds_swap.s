; The project's own disk BIOS for auto-swap: not the console maker's BIOS,
; only the two things of a disk program that the HLE watches.
;
; At the tenth vertical blank after reset, and then every 30 frames, three
; times in all, it calls its disk-ID check through the call at $E000, the
; anchor its sidecar names (hle_id_check = 0xE000), with the pointer at $00
; aimed at the ID it asks for: maker $A5, game "CYC ", version 0, side B of
; disk 1. Then it reads the drive status once a frame and nothing else, as
; a game that waits for a disk does.
.include "start.inc"

IDPTR  = $00            ; and $01: the requested ID
CHECKS = $02            ; disk-ID checks still to come
WAIT   = $03            ; frames until the next one
ID     = $0300

.segment "CODE"

; $E000: the call of the disk-ID check.
check_call:
    jsr id_check
    rts

; The check itself: the HLE does the disk handling, so nothing is compared.
id_check:
    rts

; Interrupts stay masked and the NMI off, as power-on leaves it.
reset:
    start_cpu
    lda #$03
    sta $4023           ; disk and sound registers on
    copy_to_ram wanted, wanted_end, ID
    lda #<ID
    sta IDPTR
    lda #>ID
    sta IDPTR + 1
    lda #3
    sta CHECKS
    lda #10
    sta WAIT
@frame:
    bit $2002
@vblank:
    bit $2002
    bpl @vblank
    lda CHECKS
    beq @poll
    dec WAIT
    bne @frame
    lda #30
    sta WAIT
    dec CHECKS
    jsr check_call
    jmp @frame
@poll:
    lda $4032
    jmp @frame

irq:
nmi:
    rti

.segment "RODATA"

; Disk header bytes 15-24: maker, game name, version, side, disk, type and
; the byte after it.
wanted:
    .byte $A5, "CYC ", $00, $01, $00, $00, $00
wanted_end:

.segment "VECTORS"
    .word nmi, reset, irq
