// Native unit for PRG page 0 of the dispatch test program (tests/asm/dispatch.s),
// compiled for the CPU window $8000-$8FFF, written the way the translator
// writes units: one quarter handler per 1 KB quarter holding starts, one case
// per instruction start with the instruction's bytes as constants, a hook-site
// test in the cases of the declared sites, and the scheme's exits. "cold" at
// $8504 is left out on purpose, so it runs on the interpreter.
#include <array>

#include "cyc/runtime/native_unit.h"
#include "cyc/runtime/program_info.h"

namespace {

// The uint8_t parameter makes stack offsets wrap inside page 1: with S at $00, the byte below it
// is stack(uint8_t(0 - 1)), which is $01FF and not $00FF.
inline uint16_t stack(uint8_t s) { return uint16_t(0x0100 | s); }

// Serves CMP and CPX. Carry means no borrow, and the flags come from the difference cut to 8 bits:
// $3F against $40 gives carry 0 and a difference of $FF, so N is set and Z is clear. The register
// itself stays unchanged.
void compare(uint8_t reg, uint8_t m) {
    cyc_cpu.c = reg >= m;
    cyc_cpu_set_zn(uint8_t(reg - m));
}

// JSR: the cycles after the opcode fetch, pushing `ret` (its address + 2).
void jsr(uint16_t pc, uint8_t lo, uint8_t hi) {
    // The order is the 6502's own: the high operand byte is read only after both pushes. Both
    // pushes use offsets from the old stack pointer, which moves once at the end. For the JSR at
    // $8025, ret is $8027, so $80 is pushed and then $27; rts() adds the missing one and continues
    // at $8028.
    auto& c = cyc_cpu;
    uint16_t ret = uint16_t(pc + 2);
    native_read_known<0>(uint16_t(pc + 1), lo);
    native_read<0>(stack(c.s));
    native_write<0>(stack(c.s), uint8_t(ret >> 8));
    native_write<0>(stack(uint8_t(c.s - 1)), uint8_t(ret));
    native_read_known<5>(ret, hi);
    c.s = uint8_t(c.s - 2);
}

// RTS: returns the address to continue at.
uint16_t rts(uint16_t pc) {
    // Undoes jsr(): the low byte lies one above the stack pointer and the high byte two above,
    // each offset wrapping within the page. The read at the popped address is a dummy cycle, made
    // before the one is added. The target is known only at run time, so callers pass the result to
    // native_exit_indirect instead of jumping to a label.
    auto& c = cyc_cpu;
    native_read<0>(uint16_t(pc + 1));
    native_read<0>(stack(c.s));
    uint8_t lo = native_read<0>(stack(uint8_t(c.s + 1)));
    uint8_t hi = native_read<0>(stack(uint8_t(c.s + 2)));
    uint16_t n = uint16_t(hi << 8 | lo);
    native_read<5>(n);
    c.s = uint8_t(c.s + 2);
    return uint16_t(n + 1);
}

// (zp),Y store at $10: true when the address reached $8000-$FFFF.
bool store_indirect_y(uint16_t pc) {
    // A store makes the dummy read whether or not the index crosses a page, unlike the load at
    // $8072. Its address has the pointer's page and the summed low byte: pointer $02F8 with Y = 8
    // reads $0200 and then writes $0300. The sum wraps at 16 bits, so $FFF8 with Y = 8 writes
    // $0000 and returns false.
    auto& c = cyc_cpu;
    native_read_known<0>(uint16_t(pc + 1), 0x10);
    uint8_t lo = native_read<0>(0x10);
    uint8_t hi = native_read<0>(0x11);
    uint16_t p = uint16_t(hi << 8 | lo);
    uint16_t e = uint16_t(p + c.y);
    native_read<0>(uint16_t((p & 0xFF00) | (e & 0xFF)));
    native_write<5>(e, c.a);
    return e & 0x8000;
}

// Zero-page loads and stores: known(PC + 1); then the access.
uint8_t read_zp(uint16_t pc, uint8_t zp) {
    // The operand byte is a constant of the unit, but its fetch still takes a bus cycle, so it
    // goes through native_read_known. The data access comes last and carries the 5, which marks
    // the final access of an instruction other than a taken branch.
    native_read_known<0>(uint16_t(pc + 1), zp);
    return native_read<5>(zp);
}

// Stores change no flags, so nothing but the two bus cycles happens here.
void write_zp(uint16_t pc, uint8_t zp, uint8_t value) {
    native_read_known<0>(uint16_t(pc + 1), zp);
    native_write<5>(zp, value);
}

// Absolute read-modify-write INC.
void inc_abs(uint16_t pc, uint16_t ea) {
    // The 6502 writes the old value back before it writes the new one, so the address sees two
    // writes. Dropping the first would lose a cycle and a write that a register could notice. The
    // sum wraps, $FF to $00 with Z set, and carry is left alone.
    native_read_known<0>(uint16_t(pc + 1), uint8_t(ea));
    native_read_known<0>(uint16_t(pc + 2), uint8_t(ea >> 8));
    uint8_t v = native_read<0>(ea);
    native_write<0>(ea, v);
    v++;
    cyc_cpu_set_zn(v);
    native_write<5>(ea, v);
}

// Implied instructions: the dummy read of the next byte, polling.
void implied(uint16_t pc) { native_read<5>(uint16_t(pc + 1)); }

// Also serves a branch that is not taken, whose only cycle after the opcode is the operand fetch.
// Cases that load a constant ignore the returned value and set the register and flags from the
// same constant themselves.
uint8_t immediate(uint16_t pc, uint8_t value) { return native_read_known<5>(uint16_t(pc + 1), value); }

// Any result that lands in A with N and Z following it can go through here, so TXA, PLA, AND and
// EOR use it as well as the loads.
void load_a(uint8_t v) {
    cyc_cpu.a = v;
    cyc_cpu_set_zn(v);
}
// Shared by TAX, INX, DEX and LDX from memory. The callers cast their sums to 8 bits, so $FF + 1
// arrives as $00 and sets Z.
void load_x(uint8_t v) {
    cyc_cpu.x = v;
    cyc_cpu_set_zn(v);
}

// A taken branch's cycles within its page, and across a page to `t`.
void branch_near(uint16_t pc, uint8_t offset) {
    // Makes only the bus cycles; the caller does the jump with a goto. The operand fetch carries 1
    // and the last read 4, where other instructions end on 5, so a taken branch must not be
    // written with immediate().
    native_read_known<1>(uint16_t(pc + 1), offset);
    native_read<4>(uint16_t(pc + 2));
}
// The extra read goes to the address before the carry reaches its high byte. For the branch at
// $8501 with offset $F8, the next instruction is $8503 and the target $84FB, but the low byte
// alone gives $85FB, which the caller passes as `t`.
void branch_far(uint16_t pc, uint8_t offset, uint16_t t) {
    native_read_known<1>(uint16_t(pc + 1), offset);
    native_read<0>(uint16_t(pc + 2));
    native_read<6>(t);
}

}  // namespace

// Runs instructions from the one at the program counter until an exit or until an entry test
// returns true. A start can be entered directly, so a case may not rely on the case above having
// run: registers can hold any value. Straight code falls through, and jumps inside the quarter go
// to labels placed before the entry test, so each loop round passes that test again. The test
// comes before the instruction's first access and register change, so leaving there never splits
// an instruction. An address without a case returns with nothing done.
void native_p0_8000() {
    auto& c = cyc_cpu;
    switch (c.pc) {
    case 0x8000:  // SEI (hook site "test.moved")
        // The four addresses in the descriptor's cyc_hook_sites, $8000, $8037, $8038 and $803A,
        // use native_enter_site; the other starts use native_enter. A site added to that table
        // needs the same change in its case.
        if (native_enter_site(0x8000, 0x78)) return;
        implied(0x8000);
        c.i = 1;
        [[fallthrough]];
    case 0x8001:  // CLD
        if (native_enter(0x8001, 0xD8)) return;
        implied(0x8001);
        c.d = 0;
        [[fallthrough]];
    case 0x8002:  // LDX #$FF
        if (native_enter(0x8002, 0xA2)) return;
        immediate(0x8002, 0xFF);
        // The operand is a constant, so the flags are too: $FF has bit 7 set and is not zero.
        c.x = 0xFF;
        c.z = 0;
        c.n = 1;
        [[fallthrough]];
    case 0x8004:  // TXS
        if (native_enter(0x8004, 0x9A)) return;
        implied(0x8004);
        // TXS sets no flags, so this is a plain copy without cyc_cpu_set_zn.
        c.s = c.x;
        [[fallthrough]];
    case 0x8005:  // LDA #$00
        if (native_enter(0x8005, 0xA9)) return;
        immediate(0x8005, 0x00);
        c.a = 0;
        c.z = 1;
        c.n = 0;
        [[fallthrough]];
    case 0x8007:  // TAX
        if (native_enter(0x8007, 0xAA)) return;
        implied(0x8007);
        load_x(c.a);
        [[fallthrough]];
    case 0x8008:  // STA $00,X
    L8008:
        if (native_enter(0x8008, 0x95)) return;
        native_read_known<0>(0x8009, 0x00);
        // Zero-page indexing spends a cycle reading the unindexed address while X is added. The
        // cast on the store then keeps the sum in page 0.
        native_read<0>(0x00);
        native_write<5>(uint8_t(0x00 + c.x), c.a);
        [[fallthrough]];
    case 0x800A:  // INX
        if (native_enter(0x800A, 0xE8)) return;
        implied(0x800A);
        load_x(uint8_t(c.x + 1));
        [[fallthrough]];
    case 0x800B:  // BNE $8008
        if (native_enter(0x800B, 0xD0)) return;
        // Entered from $8007 with X = 0, the loop stores to $00 through $FF and ends after 256
        // rounds, when INX wraps X to 0 and sets Z.
        if (!c.z) {
            branch_near(0x800B, 0xFB);
            goto L8008;
        }
        immediate(0x800B, 0xFB);
        [[fallthrough]];
    case 0x800D:  // LDX #$02
        if (native_enter(0x800D, 0xA2)) return;
        immediate(0x800D, 0x02);
        c.x = 0x02;
        c.z = 0;
        c.n = 0;
        [[fallthrough]];
    case 0x800F:  // LDA $F006,X
    L800F:
        if (native_enter(0x800F, 0xBD)) return;
        native_read_known<0>(0x8010, 0x06);
        native_read_known<0>(0x8011, 0xF0);
        // An indexed load pays the extra read only when the index carries into the high byte, here
        // from X = $FA: $F006 + $FA is $F100, and the dummy read goes to $F000. The loop itself
        // uses X = 2, 1 and 0, but a direct entry at $800F can bring any X.
        if (c.x > 0xFF - 0x06) native_read<0>(uint16_t(0xF000 | uint8_t(0x06 + c.x)));
        load_a(native_read<5>(uint16_t(0xF006 + c.x)));
        [[fallthrough]];
    case 0x8012:  // STA $0200,X
        if (native_enter(0x8012, 0x9D)) return;
        native_read_known<0>(0x8013, 0x00);
        native_read_known<0>(0x8014, 0x02);
        // The store makes this dummy read for any X. The base ends in $00, so no X can cross the
        // page and the dummy address equals the final one.
        native_read<0>(uint16_t(0x0200 + c.x));
        native_write<5>(uint16_t(0x0200 + c.x), c.a);
        [[fallthrough]];
    case 0x8015:  // DEX
        if (native_enter(0x8015, 0xCA)) return;
        implied(0x8015);
        load_x(uint8_t(c.x - 1));
        [[fallthrough]];
    case 0x8016:  // BPL $800F
        if (native_enter(0x8016, 0x10)) return;
        // DEX takes X from 0 to $FF, which sets N and ends the loop after three rounds. They copy
        // $F006-$F008 to $0200-$0202, the RAM code that the JSR at $8028 calls.
        if (!c.n) {
            branch_near(0x8016, 0xF7);
            goto L800F;
        }
        immediate(0x8016, 0xF7);
        [[fallthrough]];
    case 0x8018:  // BIT $2002
    L8018:
        if (native_enter(0x8018, 0x2C)) return;
        {
            native_read_known<0>(0x8019, 0x02);
            native_read_known<0>(0x801A, 0x20);
            // Read once into a local, because reading the PPU status register has side effects. N
            // and V are bits 7 and 6 of the byte itself; only Z depends on A. With A = $00 and a
            // status of $80, Z and N are set and V is clear, so the wait loop ends.
            uint8_t m = native_read<5>(0x2002);
            c.z = (c.a & m) == 0;
            c.v = (m >> 6) & 1;
            c.n = m >> 7;
        }
        [[fallthrough]];
    case 0x801B:  // BPL $8018
        if (native_enter(0x801B, 0x10)) return;
        if (!c.n) {
            branch_near(0x801B, 0xFB);
            goto L8018;
        }
        immediate(0x801B, 0xFB);
        [[fallthrough]];
    case 0x801D:  // LDA #$80
        if (native_enter(0x801D, 0xA9)) return;
        immediate(0x801D, 0x80);
        c.a = 0x80;
        c.z = 0;
        c.n = 1;
        [[fallthrough]];
    case 0x801F:  // STA $2000
        if (native_enter(0x801F, 0x8D)) return;
        native_read_known<0>(0x8020, 0x00);
        native_read_known<0>(0x8021, 0x20);
        // Bit 7 of $2000 enables the PPU's NMI at vertical blank.
        native_write<5>(0x2000, c.a);
        [[fallthrough]];
    case 0x8022:  // JSR $803B
    L8022:
        if (native_enter(0x8022, 0x20)) return;
        jsr(0x8022, 0x3B, 0x80);
        // The target lies in this quarter, so no exit is needed. The matching RTS does not come
        // back by a label: it leaves with $8025, which must therefore be a start with its own
        // case.
        goto L803B;
    case 0x8025:  // JSR $8037
        if (native_enter(0x8025, 0x20)) return;
        jsr(0x8025, 0x37, 0x80);
        goto L8037;
    case 0x8028:  // JSR $0200
        if (native_enter(0x8028, 0x20)) return;
        jsr(0x8028, 0x00, 0x02);
        // $0200 is RAM, so no label here can serve it; the exit receives the target after jsr()
        // has pushed the return address.
        return native_exit_quarter(0x0200);
    case 0x802B:  // JSR $8504
        if (native_enter(0x802B, 0x20)) return;
        jsr(0x802B, 0x04, 0x85);
        // $8504 lies in the second quarter's range but is absent from `starts`, so its bit in the
        // entry bitmap stays 0.
        return native_exit_quarter(0x8504);
    case 0x802E:  // LDA $00
        if (native_enter(0x802E, 0xA5)) return;
        load_a(read_zp(0x802E, 0x00));
        [[fallthrough]];
    case 0x8030:  // CMP $00
    L8030:
        if (native_enter(0x8030, 0xC5)) return;
        compare(c.a, read_zp(0x8030, 0x00));
        [[fallthrough]];
    case 0x8032:  // BEQ $8030
        if (native_enter(0x8032, 0xF0)) return;
        // The loop from $8030 compares A with $00 until they differ. Nothing inside it writes $00,
        // so the change has to come from outside, such as from an interrupt handler.
        if (c.z) {
            branch_near(0x8032, 0xFC);
            goto L8030;
        }
        immediate(0x8032, 0xFC);
        [[fallthrough]];
    case 0x8034:  // JMP $8022
        if (native_enter(0x8034, 0x4C)) return;
        native_read_known<0>(0x8035, 0x22);
        native_read_known<5>(0x8036, 0x80);
        goto L8022;
    case 0x8037:  // NOP (hook site "test.check")
    L8037:
        // The three bytes listed for this site, EA E6 01, reach into the INC at $8038, which is a
        // site of its own with its own entry test.
        if (native_enter_site(0x8037, 0xEA)) return;
        implied(0x8037);
        [[fallthrough]];
    case 0x8038:  // INC $01 (unnamed hook site)
        if (native_enter_site(0x8038, 0xE6)) return;
        {
            native_read_known<0>(0x8039, 0x01);
            uint8_t v = native_read<0>(0x01);
            // The same double write as in inc_abs, with one operand byte fewer.
            native_write<0>(0x01, v);
            v++;
            cyc_cpu_set_zn(v);
            native_write<5>(0x01, v);
        }
        [[fallthrough]];
    case 0x803A:  // RTS (hook site "test.long")
        if (native_enter_site(0x803A, 0x60)) return;
        return native_exit_indirect(rts(0x803A));
    case 0x803B:  // LDA $00
    L803B:
        if (native_enter(0x803B, 0xA5)) return;
        load_a(read_zp(0x803B, 0x00));
        [[fallthrough]];
    case 0x803D:  // CLC
        if (native_enter(0x803D, 0x18)) return;
        implied(0x803D);
        c.c = 0;
        [[fallthrough]];
    case 0x803E:  // ADC #$37
        if (native_enter(0x803E, 0x69)) return;
        // The argument is evaluated before the call, so the operand's bus cycle comes before A and
        // the flags change. The CLC just above makes this a plain addition when run from there.
        cyc_cpu_adc(immediate(0x803E, 0x37));
        [[fallthrough]];
    case 0x8040:  // STA $04
        if (native_enter(0x8040, 0x85)) return;
        write_zp(0x8040, 0x04, c.a);
        [[fallthrough]];
    case 0x8042:  // SEC
        if (native_enter(0x8042, 0x38)) return;
        implied(0x8042);
        c.c = 1;
        [[fallthrough]];
    case 0x8043:  // SBC $01
        if (native_enter(0x8043, 0xE5)) return;
        cyc_cpu_sbc(read_zp(0x8043, 0x01));
        [[fallthrough]];
    case 0x8045:  // EOR $04
        if (native_enter(0x8045, 0x45)) return;
        load_a(c.a ^ read_zp(0x8045, 0x04));
        [[fallthrough]];
    case 0x8047:  // STA $03
        if (native_enter(0x8047, 0x85)) return;
        write_zp(0x8047, 0x03, c.a);
        [[fallthrough]];
    case 0x8049:  // LDX #$07
        if (native_enter(0x8049, 0xA2)) return;
        immediate(0x8049, 0x07);
        c.x = 0x07;
        c.z = 0;
        c.n = 0;
        [[fallthrough]];
    case 0x804B:  // TXA
    L804B:
        if (native_enter(0x804B, 0x8A)) return;
        implied(0x804B);
        load_a(c.x);
        [[fallthrough]];
    case 0x804C:  // ADC $00
        if (native_enter(0x804C, 0x65)) return;
        // No CLC stands in this loop, so each round adds the carry left by the ASL of the round
        // before; STA, DEX, BPL and TXA leave it alone. If one round's sum is $90, the shift
        // stores $20 and sets carry, and the next round's sum is one higher.
        cyc_cpu_adc(read_zp(0x804C, 0x00));
        [[fallthrough]];
    case 0x804E:  // STA $20,X
        if (native_enter(0x804E, 0x95)) return;
        native_read_known<0>(0x804F, 0x20);
        native_read<0>(0x20);
        native_write<5>(uint8_t(0x20 + c.x), c.a);
        [[fallthrough]];
    case 0x8050:  // ASL $20,X
        if (native_enter(0x8050, 0x16)) return;
        {
            native_read_known<0>(0x8051, 0x20);
            native_read<0>(0x20);
            uint8_t e = uint8_t(0x20 + c.x);
            uint8_t v = native_read<0>(e);
            native_write<0>(e, v);
            // Bit 7 has to be saved as carry before the shift, since the cast to 8 bits drops it.
            c.c = v >> 7;
            v = uint8_t(v << 1);
            cyc_cpu_set_zn(v);
            native_write<5>(e, v);
        }
        [[fallthrough]];
    case 0x8052:  // DEX
        if (native_enter(0x8052, 0xCA)) return;
        implied(0x8052);
        load_x(uint8_t(c.x - 1));
        [[fallthrough]];
    case 0x8053:  // BPL $804B
        if (native_enter(0x8053, 0x10)) return;
        // X runs from 7 down to 0, eight rounds that fill $20-$27, and the wrap to $FF sets N and
        // ends them.
        if (!c.n) {
            branch_near(0x8053, 0xF6);
            goto L804B;
        }
        immediate(0x8053, 0xF6);
        [[fallthrough]];
    case 0x8055:  // LDA $00
        if (native_enter(0x8055, 0xA5)) return;
        load_a(read_zp(0x8055, 0x00));
        [[fallthrough]];
    case 0x8057:  // AND #$0F
        if (native_enter(0x8057, 0x29)) return;
        // Limits A to 0-15, and the two transfers after it copy that to X and Y. The indexed
        // accesses below thus see both sides of a page crossing.
        load_a(c.a & immediate(0x8057, 0x0F));
        [[fallthrough]];
    case 0x8059:  // TAX
        if (native_enter(0x8059, 0xAA)) return;
        implied(0x8059);
        load_x(c.a);
        [[fallthrough]];
    case 0x805A:  // TAY
        if (native_enter(0x805A, 0xA8)) return;
        implied(0x805A);
        c.y = c.a;
        cyc_cpu_set_zn(c.y);
        [[fallthrough]];
    case 0x805B:  // LDA $F0F8,X
        if (native_enter(0x805B, 0xBD)) return;
        native_read_known<0>(0x805C, 0xF8);
        native_read_known<0>(0x805D, 0xF0);
        // Crosses from X = 8: $F0F8 + 8 is $F100, after a dummy read of $F000. With X = 7 the
        // address is $F0FF and the extra read is skipped.
        if (c.x > 0xFF - 0xF8) native_read<0>(uint16_t(0xF000 | uint8_t(0xF8 + c.x)));
        load_a(native_read<5>(uint16_t(0xF0F8 + c.x)));
        [[fallthrough]];
    case 0x805E:  // STA $0300,Y
        if (native_enter(0x805E, 0x99)) return;
        native_read_known<0>(0x805F, 0x00);
        native_read_known<0>(0x8060, 0x03);
        native_read<0>(uint16_t(0x0300 + c.y));
        native_write<5>(uint16_t(0x0300 + c.y), c.a);
        [[fallthrough]];
    case 0x8061:  // LDA $0303
        if (native_enter(0x8061, 0xAD)) return;
        native_read_known<0>(0x8062, 0x03);
        native_read_known<0>(0x8063, 0x03);
        load_a(native_read<5>(0x0303));
        [[fallthrough]];
    case 0x8064:  // INC $0300
        if (native_enter(0x8064, 0xEE)) return;
        inc_abs(0x8064, 0x0300);
        [[fallthrough]];
    case 0x8067:  // INC $0304,X
        if (native_enter(0x8067, 0xFE)) return;
        {
            native_read_known<0>(0x8068, 0x04);
            native_read_known<0>(0x8069, 0x03);
            uint16_t e = uint16_t(0x0304 + c.x);
            // A read-modify-write makes the indexed dummy read whether or not a page is crossed.
            // With X = $FC the final address is $0400 and this read goes to $0300.
            native_read<0>(uint16_t(0x0300 | (e & 0xFF)));
            uint8_t v = native_read<0>(e);
            native_write<0>(e, v);
            v++;
            cyc_cpu_set_zn(v);
            native_write<5>(e, v);
        }
        [[fallthrough]];
    case 0x806A:  // LDA #$F8
        if (native_enter(0x806A, 0xA9)) return;
        immediate(0x806A, 0xF8);
        c.a = 0xF8;
        c.z = 0;
        c.n = 1;
        [[fallthrough]];
    case 0x806C:  // STA $10
        if (native_enter(0x806C, 0x85)) return;
        write_zp(0x806C, 0x10, c.a);
        [[fallthrough]];
    case 0x806E:  // LDA #$02
        if (native_enter(0x806E, 0xA9)) return;
        immediate(0x806E, 0x02);
        c.a = 0x02;
        c.z = 0;
        c.n = 0;
        [[fallthrough]];
    case 0x8070:  // STA $11
        if (native_enter(0x8070, 0x85)) return;
        // Completes the pointer $02F8 in $10 and $11, low byte first, for the indirect accesses
        // that follow.
        write_zp(0x8070, 0x11, c.a);
        [[fallthrough]];
    case 0x8072:  // LDA ($10),Y
        if (native_enter(0x8072, 0xB1)) return;
        {
            native_read_known<0>(0x8073, 0x10);
            uint8_t lo = native_read<0>(0x10);
            uint8_t hi = native_read<0>(0x11);
            uint16_t p = uint16_t(hi << 8 | lo);
            uint16_t e = uint16_t(p + c.y);
            // The sum is an int here, so the carry out of the low byte is visible: $F8 + 8 is
            // $100, which reads $0200 before $0300. With Y = 7 the load takes $02FF without the
            // extra cycle.
            if (lo + c.y > 0xFF) native_read<0>(uint16_t((p & 0xFF00) | (e & 0xFF)));
            load_a(native_read<5>(e));
        }
        [[fallthrough]];
    case 0x8074:  // STA ($10),Y
        if (native_enter(0x8074, 0x91)) return;
        // The address depends on memory and Y, so the test is made at run time. On the NES a store
        // to $8000-$FFFF can reach a bank switch and change the code that follows, so the handler
        // leaves with the next instruction's address instead of falling through.
        if (store_indirect_y(0x8074)) return native_exit_rom_store(0x8076);
        [[fallthrough]];
    case 0x8076:  // LDX #$00
        if (native_enter(0x8076, 0xA2)) return;
        immediate(0x8076, 0x00);
        c.x = 0x00;
        c.z = 1;
        c.n = 0;
        [[fallthrough]];
    case 0x8078:  // LDA ($10,X)
        if (native_enter(0x8078, 0xA1)) return;
        {
            native_read_known<0>(0x8079, 0x10);
            native_read<0>(0x10);
            uint8_t z = uint8_t(0x10 + c.x);
            uint8_t lo = native_read<0>(z);
            // Both pointer bytes come from page 0 even at its end: with X = $EF, z is $FF and the
            // high byte is read from $00.
            uint8_t hi = native_read<0>(uint8_t(z + 1));
            load_a(native_read<5>(uint16_t(hi << 8 | lo)));
        }
        [[fallthrough]];
    case 0x807A:  // LDX #$02
        if (native_enter(0x807A, 0xA2)) return;
        immediate(0x807A, 0x02);
        c.x = 0x02;
        c.z = 0;
        c.n = 0;
        [[fallthrough]];
    case 0x807C:  // LDA $20,X
        if (native_enter(0x807C, 0xB5)) return;
        native_read_known<0>(0x807D, 0x20);
        native_read<0>(0x20);
        load_a(native_read<5>(uint8_t(0x20 + c.x)));
        [[fallthrough]];
    case 0x807E:  // LDX $20,Y
        if (native_enter(0x807E, 0xB6)) return;
        native_read_known<0>(0x807F, 0x20);
        native_read<0>(0x20);
        // Indexed by Y, since X is the destination; the cast wraps the sum within page 0.
        load_x(native_read<5>(uint8_t(0x20 + c.y)));
        [[fallthrough]];
    case 0x8080:  // STX $04
        if (native_enter(0x8080, 0x86)) return;
        write_zp(0x8080, 0x04, c.x);
        [[fallthrough]];
    case 0x8082:  // PHA
        if (native_enter(0x8082, 0x48)) return;
        native_read<0>(0x8083);
        // A push writes at the stack pointer and then lowers it, so the pointer names the next
        // free byte.
        native_write<5>(stack(c.s), c.a);
        c.s--;
        [[fallthrough]];
    case 0x8083:  // PHP
        if (native_enter(0x8083, 0x08)) return;
        native_read<0>(0x8084);
        native_write<5>(stack(c.s), cyc_cpu_pack_p(1));
        c.s--;
        [[fallthrough]];
    case 0x8084:  // PLP
        if (native_enter(0x8084, 0x28)) return;
        native_read<0>(0x8085);
        // A pull first reads the old stack position as a dummy cycle, then raises the pointer and
        // reads the value. PLP and PLA take the bytes in the reverse order of PHA and PHP, so from
        // $8082 on the four leave the pointer where it was.
        native_read<0>(stack(c.s));
        c.s++;
        cyc_cpu_unpack_p(native_read<5>(stack(c.s)));
        [[fallthrough]];
    case 0x8085:  // PLA
        if (native_enter(0x8085, 0x68)) return;
        native_read<0>(0x8086);
        native_read<0>(stack(c.s));
        c.s++;
        load_a(native_read<5>(stack(c.s)));
        [[fallthrough]];
    case 0x8086:  // BIT $03
        if (native_enter(0x8086, 0x24)) return;
        {
            uint8_t m = read_zp(0x8086, 0x03);
            c.z = (c.a & m) == 0;
            c.v = (m >> 6) & 1;
            c.n = m >> 7;
        }
        [[fallthrough]];
    case 0x8088:  // BVS $808F
        if (native_enter(0x8088, 0x70)) return;
        // V is bit 6 of the byte at $03, set by the BIT above. The offset counts from $808A, so
        // $05 leads to $808F.
        if (c.v) {
            branch_near(0x8088, 0x05);
            goto L808F;
        }
        immediate(0x8088, 0x05);
        [[fallthrough]];
    case 0x808A:  // CMP #$40
        if (native_enter(0x808A, 0xC9)) return;
        compare(c.a, immediate(0x808A, 0x40));
        [[fallthrough]];
    case 0x808C:  // BCC $808F
        if (native_enter(0x808C, 0x90)) return;
        // Taken when A is below $40; the branch skips only the NOP.
        if (!c.c) {
            branch_near(0x808C, 0x01);
            goto L808F;
        }
        immediate(0x808C, 0x01);
        [[fallthrough]];
    case 0x808E:  // NOP
        if (native_enter(0x808E, 0xEA)) return;
        implied(0x808E);
        [[fallthrough]];
    case 0x808F:  // LAX $20
    L808F:
        if (native_enter(0x808F, 0xA7)) return;
        load_a(read_zp(0x808F, 0x20));
        // The undocumented LAX loads A and X from one read, and load_a has already set the flags.
        c.x = c.a;
        [[fallthrough]];
    case 0x8091:  // SAX $04
        if (native_enter(0x8091, 0x87)) return;
        // The undocumented SAX stores A AND X and sets no flags. After the LAX both are equal, so
        // $04 receives the byte from $20.
        write_zp(0x8091, 0x04, c.a & c.x);
        [[fallthrough]];
    case 0x8093:  // STA $8000
        if (native_enter(0x8093, 0x8D)) return;
        native_read_known<0>(0x8094, 0x00);
        native_read_known<0>(0x8095, 0x80);
        native_write<5>(0x8000, c.a);
        // The store address is a constant in ROM, so the exit needs no test, unlike the two (zp),Y
        // stores.
        return native_exit_rom_store(0x8096);
    case 0x8096:  // LDA #$7F
        if (native_enter(0x8096, 0xA9)) return;
        immediate(0x8096, 0x7F);
        c.a = 0x7F;
        c.z = 0;
        c.n = 0;
        [[fallthrough]];
    case 0x8098:  // STA $11
        if (native_enter(0x8098, 0x85)) return;
        write_zp(0x8098, 0x11, c.a);
        [[fallthrough]];
    case 0x809A:  // LDA $03
        if (native_enter(0x809A, 0xA5)) return;
        load_a(read_zp(0x809A, 0x03));
        [[fallthrough]];
    case 0x809C:  // STA ($10),Y
        if (native_enter(0x809C, 0x91)) return;
        // With $F8 still in $10 the pointer is $7FF8, so Y decides: Y = 7 writes $7FFF and falls
        // through to the BRK, while Y = 8 writes $8000 and leaves.
        if (store_indirect_y(0x809C)) return native_exit_rom_store(0x809E);
        [[fallthrough]];
    case 0x809E:  // BRK
        if (native_enter(0x809E, 0x00)) return;
        // Passes the BRK's own address and makes no bus access itself. $809F, the byte after the
        // opcode, is not a start.
        return native_exit_brk(0x809E);
    case 0x80A0:  // JSR $83FA
        if (native_enter(0x80A0, 0x20)) return;
        jsr(0x80A0, 0xFA, 0x83);
        // Pushes $80A2, so the return continues at $80A3. The subroutine starts here but runs into
        // the next quarter, and its RTS is the one at $8503.
        goto L83FA;
    case 0x80A3:  // JMP ($F009)
        if (native_enter(0x80A3, 0x6C)) return;
        {
            native_read_known<0>(0x80A4, 0x09);
            native_read_known<0>(0x80A5, 0xF0);
            // The vector lies outside this page, so its bytes are read at run time and not held as
            // constants. The 6502 does not carry into the vector's high byte, but $F009 is not the
            // end of a page, so the second byte is at $F00A.
            uint8_t lo = native_read<0>(0xF009);
            uint8_t hi = native_read<5>(0xF00A);
            return native_exit_indirect(uint16_t(hi << 8 | lo));
        }
    case 0x80A6:  // RTS
        if (native_enter(0x80A6, 0x60)) return;
        return native_exit_indirect(rts(0x80A6));
    case 0x83FA:  // LDA $03
    L83FA:
        if (native_enter(0x83FA, 0xA5)) return;
        load_a(read_zp(0x83FA, 0x03));
        [[fallthrough]];
    case 0x83FC:  // ADC #$01
        if (native_enter(0x83FC, 0x69)) return;
        cyc_cpu_adc(immediate(0x83FC, 0x01));
        [[fallthrough]];
    case 0x83FE:  // STA $0310, whose operand bytes run into the next quarter
        if (native_enter(0x83FE, 0x8D)) return;
        native_read_known<0>(0x83FF, 0x10);
        native_read_known<0>(0x8400, 0x03);
        native_write<5>(0x0310, c.a);
        // The instruction's last byte is at $8400, so the next start is $8401, which belongs to
        // native_p0_8400. Execution cannot fall through into another function and has to leave by
        // address.
        return native_exit_quarter(0x8401);
    default:
        return;
    }
}

// Works like native_p0_8000, for starts from $8401 to $8503. The routine begun at $83FA continues
// here, so its RTS returns to a caller in the first quarter.
void native_p0_8400() {
    auto& c = cyc_cpu;
    switch (c.pc) {
    case 0x8401:  // LDX #$04
        if (native_enter(0x8401, 0xA2)) return;
        immediate(0x8401, 0x04);
        c.x = 0x04;
        c.z = 0;
        c.n = 0;
        [[fallthrough]];
    case 0x8403:  // JMP $84FB
        if (native_enter(0x8403, 0x4C)) return;
        native_read_known<0>(0x8404, 0xFB);
        // The target $84FB is the next case, so the jump is a fallthrough. A case placed between
        // the two would need a goto here.
        native_read_known<5>(0x8405, 0x84);
        [[fallthrough]];
    case 0x84FB:  // DEX
    L84FB:
        if (native_enter(0x84FB, 0xCA)) return;
        implied(0x84FB);
        load_x(uint8_t(c.x - 1));
        [[fallthrough]];
    case 0x84FC:  // INC $0311
        if (native_enter(0x84FC, 0xEE)) return;
        inc_abs(0x84FC, 0x0311);
        [[fallthrough]];
    case 0x84FF:  // CPX #$00
        if (native_enter(0x84FF, 0xE0)) return;
        // INC has just replaced the flags DEX set, so X is tested again. Comparing with 0 also
        // leaves carry set for any X. From X = 4 the loop runs four times and adds 4 to $0311.
        compare(c.x, immediate(0x84FF, 0x00));
        [[fallthrough]];
    case 0x8501:  // BNE $84FB, whose taken path crosses a page
        if (native_enter(0x8501, 0xD0)) return;
        if (!c.z) {
            branch_far(0x8501, 0xF8, 0x85FB);
            goto L84FB;
        }
        immediate(0x8501, 0xF8);
        [[fallthrough]];
    case 0x8503:  // RTS
        if (native_enter(0x8503, 0x60)) return;
        return native_exit_indirect(rts(0x8503));
    default:
        return;
    }
}

namespace {

// This list must agree with the case labels of the two handlers. A listed address without a case
// would end in a default branch that does nothing, and a case not listed here has no bit in the
// bitmap. The order does not matter to make_bitmap.
constexpr uint16_t starts[] = {
    0x8000, 0x8001, 0x8002, 0x8004, 0x8005, 0x8007, 0x8008, 0x800A, 0x800B, 0x800D, 0x800F,
    0x8012, 0x8015, 0x8016, 0x8018, 0x801B, 0x801D, 0x801F, 0x8022, 0x8025, 0x8028, 0x802B,
    0x802E, 0x8030, 0x8032, 0x8034, 0x8037, 0x8038, 0x803A, 0x803B, 0x803D, 0x803E, 0x8040,
    0x8042, 0x8043, 0x8045, 0x8047, 0x8049, 0x804B, 0x804C, 0x804E, 0x8050, 0x8052, 0x8053,
    0x8055, 0x8057, 0x8059, 0x805A, 0x805B, 0x805E, 0x8061, 0x8064, 0x8067, 0x806A, 0x806C,
    0x806E, 0x8070, 0x8072, 0x8074, 0x8076, 0x8078, 0x807A, 0x807C, 0x807E, 0x8080, 0x8082,
    0x8083, 0x8084, 0x8085, 0x8086, 0x8088, 0x808A, 0x808C, 0x808E, 0x808F, 0x8091, 0x8093,
    0x8096, 0x8098, 0x809A, 0x809C, 0x809E, 0x80A0, 0x80A3, 0x80A6, 0x83FA, 0x83FC, 0x83FE,
    0x8401, 0x8403, 0x84FB, 0x84FC, 0x84FF, 0x8501, 0x8503};

// Holds one bit for each byte address of the 4 KB page, 4096 bits in 512 bytes. $8037 has the page
// offset $037, so it sets bit 7 of byte 6.
constexpr std::array<uint8_t, 512> make_bitmap() {
    std::array<uint8_t, 512> bits{};
    for (uint16_t pc : starts) bits[(pc & 0xFFF) >> 3] |= uint8_t(1 << (pc & 7));
    return bits;
}

}  // namespace

// A const object at namespace scope has internal linkage by default. This declaration makes it
// external, so that the descriptor's own extern declaration links to it; the handler table below
// needs the same.
extern const std::array<uint8_t, 512> native_p0_entry_bitmap;
const std::array<uint8_t, 512> native_p0_entry_bitmap = make_bitmap();
extern const native_handler native_p0_quarter_table[4];
// One entry per 1 KB quarter in address order. No start lies in $8800-$8FFF, so the last two have
// no handler; adding a start there needs a handler here too.
const native_handler native_p0_quarter_table[4] = {native_p0_8000, native_p0_8400, nullptr, nullptr};
