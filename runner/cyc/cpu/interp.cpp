// The instruction interpreter: one instruction start per call, every bus
// cycle of the NMOS 6502 including dummy reads and writes. Each of the 256
// handlers is instantiated from the opcode table, so the table is the only
// place an opcode's mode and access pattern are written down.
#include <utility>

#include "../machine/cycle.h"
#include "../ppu/poll.h"
#include "cpu_cycle.h"
#include "opcodes.h"

namespace {

using enum cyc_op;
using enum cyc_am;

constexpr unsigned NONE = 0;
constexpr unsigned POLL = CYC_MODE_POLL;
constexpr unsigned LAST = CYC_MODE_LAST;
constexpr unsigned FINAL = CYC_MODE_POLL | CYC_MODE_LAST;
constexpr unsigned FINAL_KEEP_IRQ = CYC_MODE_POLL_KEEP_IRQ | CYC_MODE_LAST;

// The bus cycles of one instruction. A cycle that would be plain (cycle.h)
// and whose access is a read of RAM or $8000-$FFFF, or a write to RAM that
// no board hook or store watch sees, makes its access at once and leaves
// its counting for later: nothing but the clock's counts tells such a cycle
// from a counted one, and nothing looks at them before the next cycle that
// is not (or the instruction's end), which first counts those owed in one
// step. Its poll takes inputs that stand still in plain cycles.
class bus {
  public:
    bus() = default;
    // The bus after the opcode fetch at pc, which left `owed` cycles (none
    // or one) uncounted: the handlers take it as two plain arguments.
    bus(uint16_t pc, uint32_t owed) : owed(owed), last(pc) {}
    uint32_t uncounted() const { return owed; }

    // Polls: the final read of an absolute BIT, LDA, LDX or LDY at pc,
    // which may be a poll loop's status read (poll.h).
    template <unsigned Mode, bool Polls = false>
    [[gnu::always_inline]] uint8_t read(uint16_t a, uint16_t pc = 0) {
        if (cyc_cycle::is_memory(a) && plain_ahead()) {
            defer(a, CYC_BUS_READ);
            if constexpr ((Mode & (CYC_MODE_POLL | CYC_MODE_POLL_KEEP_IRQ)) != 0) cyc_cpu_poll(Mode);
            return cyc_cycle::read_memory(a);
        }
        settle();
        if constexpr (Polls) return cyc_poll_read<Mode>(a, pc);
        else return cyc_cpu_cycles<Mode>::read(a);
    }

    template <unsigned Mode>
    [[gnu::always_inline]] void write(uint16_t a, uint8_t v) {
        if (a < 0x2000 && plain_ahead() && !cyc_watch_flags[a & 0x7FF] && !cyc_board_active.low_write) {
            defer(a, CYC_BUS_WRITE);
            if constexpr ((Mode & CYC_MODE_POLL) != 0) cyc_cpu_poll(CYC_MODE_POLL);
            cyc_cycle::write_ram(a, v);
            return;
        }
        settle();
        cyc_cpu_cycles<Mode>::write(a, v);
    }

    // The opcode fetch, traced (a traced cycle is never plain).
    [[gnu::always_inline]] uint8_t fetch(uint16_t pc) {
        if (cyc_cycle::is_memory(pc) && plain_ahead()) {
            defer(pc, CYC_BUS_READ);
            return cyc_cycle::read_memory(pc);
        }
        return cyc_cpu_fetch_cycle(pc);
    }

    // Counts the cycles made and not yet counted.
    [[gnu::always_inline]] void settle() {
        if (owed) cyc_cycle::plain_cycles(last, kind, owed);
        owed = 0;
    }

  private:
    bool plain_ahead() const { return cyc_clock_plain > owed; }
    void defer(uint16_t a, cyc_bus_kind k) {
        owed++;
        last = a;
        kind = k;
    }

    uint32_t owed = 0;  // cycles made, not yet counted
    uint16_t last = 0;  // the address of the last of them
    cyc_bus_kind kind = CYC_BUS_READ;
};

struct operand {
    uint16_t addr;     // effective address
    uint16_t base;     // address before indexing
    bool crossed;      // indexing crossed a page
};

inline uint16_t word(uint8_t lo, uint8_t hi) { return uint16_t(hi << 8 | lo); }

// Indexed access: the dummy read at the unfixed address happens on a page
// cross, or always for stores and read-modify-write.
inline operand indexed(bus& b, uint16_t base, uint8_t idx, bool always_fix) {
    uint16_t eff = uint16_t(base + idx);
    bool crossed = (eff ^ base) & 0xFF00;
    if (crossed || always_fix) b.read<NONE>(uint16_t((base & 0xFF00) | (eff & 0xFF)));
    return {eff, base, crossed};
}

// The addressing cycles of a memory operand, after the opcode fetch.
template <cyc_am Mode, bool AlwaysFix>
operand address(bus& b, uint16_t pc) {
    if constexpr (Mode == zp) {
        return {b.read<NONE>(uint16_t(pc + 1)), 0, false};
    } else if constexpr (Mode == zpx || Mode == zpy) {
        uint8_t z = b.read<NONE>(uint16_t(pc + 1));
        b.read<NONE>(z);
        return {uint8_t(z + (Mode == zpx ? cyc_cpu.x : cyc_cpu.y)), 0, false};
    } else if constexpr (Mode == abs) {
        uint8_t lo = b.read<NONE>(uint16_t(pc + 1));
        return {word(lo, b.read<NONE>(uint16_t(pc + 2))), 0, false};
    } else if constexpr (Mode == absx || Mode == absy) {
        uint8_t lo = b.read<NONE>(uint16_t(pc + 1));
        uint16_t base = word(lo, b.read<NONE>(uint16_t(pc + 2)));
        return indexed(b, base, Mode == absx ? cyc_cpu.x : cyc_cpu.y, AlwaysFix);
    } else if constexpr (Mode == indx) {
        uint8_t z = b.read<NONE>(uint16_t(pc + 1));
        b.read<NONE>(z);
        uint8_t p = uint8_t(z + cyc_cpu.x);
        uint8_t lo = b.read<NONE>(p);
        return {word(lo, b.read<NONE>(uint8_t(p + 1))), 0, false};
    } else {
        static_assert(Mode == indy);
        uint8_t z = b.read<NONE>(uint16_t(pc + 1));
        uint8_t lo = b.read<NONE>(z);
        uint16_t base = word(lo, b.read<NONE>(uint8_t(z + 1)));
        return indexed(b, base, cyc_cpu.y, AlwaysFix);
    }
}

inline void compare(uint8_t reg, uint8_t m) {
    cyc_cpu.c = reg >= m;
    cyc_cpu_set_zn(uint8_t(reg - m));
}

inline uint8_t asl(uint8_t m) { cyc_cpu.c = m >> 7; m = uint8_t(m << 1); cyc_cpu_set_zn(m); return m; }
inline uint8_t lsr(uint8_t m) { cyc_cpu.c = m & 1; m >>= 1; cyc_cpu_set_zn(m); return m; }
inline uint8_t rol(uint8_t m) { uint8_t r = uint8_t(m << 1 | cyc_cpu.c); cyc_cpu.c = m >> 7; cyc_cpu_set_zn(r); return r; }
inline uint8_t ror(uint8_t m) { uint8_t r = uint8_t(cyc_cpu.c << 7 | m >> 1); cyc_cpu.c = m & 1; cyc_cpu_set_zn(r); return r; }
inline void load_a(uint8_t v) { cyc_cpu.a = v; cyc_cpu_set_zn(v); }
inline void load_x(uint8_t v) { cyc_cpu.x = v; cyc_cpu_set_zn(v); }
inline void load_y(uint8_t v) { cyc_cpu.y = v; cyc_cpu_set_zn(v); }

// What a reading instruction does with its operand byte.
template <cyc_op Op>
void use_operand(uint8_t m) {
    if constexpr (Op == ADC) cyc_cpu_adc(m);
    else if constexpr (Op == SBC) cyc_cpu_sbc(m);
    else if constexpr (Op == AND) load_a(cyc_cpu.a & m);
    else if constexpr (Op == ORA) load_a(cyc_cpu.a | m);
    else if constexpr (Op == EOR) load_a(cyc_cpu.a ^ m);
    else if constexpr (Op == LDA) load_a(m);
    else if constexpr (Op == LDX) load_x(m);
    else if constexpr (Op == LDY) load_y(m);
    else if constexpr (Op == CMP) compare(cyc_cpu.a, m);
    else if constexpr (Op == CPX) compare(cyc_cpu.x, m);
    else if constexpr (Op == CPY) compare(cyc_cpu.y, m);
    else if constexpr (Op == BIT) {
        cyc_cpu.z = (cyc_cpu.a & m) == 0;
        cyc_cpu.v = (m >> 6) & 1;
        cyc_cpu.n = m >> 7;
    } else if constexpr (Op == LAX) { load_a(m); cyc_cpu.x = m; }
    else if constexpr (Op == LAS) {
        uint8_t v = m & cyc_cpu.s;
        cyc_cpu.s = cyc_cpu.x = v;
        load_a(v);
    } else if constexpr (Op == ANC) { load_a(cyc_cpu.a & m); cyc_cpu.c = cyc_cpu.n; }
    else if constexpr (Op == ALR) {
        uint8_t t = cyc_cpu.a & m;
        cyc_cpu.c = t & 1;
        load_a(t >> 1);
    } else if constexpr (Op == ARR) {
        uint8_t t = cyc_cpu.a & m;
        load_a(uint8_t(cyc_cpu.c << 7 | t >> 1));
        cyc_cpu.c = (cyc_cpu.a >> 6) & 1;
        cyc_cpu.v = ((cyc_cpu.a >> 6) ^ (cyc_cpu.a >> 5)) & 1;
    } else if constexpr (Op == ANE) load_a(cyc_cpu.x & m);
    else if constexpr (Op == LXA) { load_a(m); cyc_cpu.x = m; }
    else if constexpr (Op == SBX) {
        uint8_t t = cyc_cpu.a & cyc_cpu.x;
        cyc_cpu.c = t >= m;
        load_x(uint8_t(t - m));
    } else static_assert(Op == NOP);
}

// The new byte of a read-modify-write instruction, with its register effects.
template <cyc_op Op>
uint8_t modify(uint8_t m) {
    if constexpr (Op == ASL) return asl(m);
    else if constexpr (Op == LSR) return lsr(m);
    else if constexpr (Op == ROL) return rol(m);
    else if constexpr (Op == ROR) return ror(m);
    else if constexpr (Op == INC) { m++; cyc_cpu_set_zn(m); return m; }
    else if constexpr (Op == DEC) { m--; cyc_cpu_set_zn(m); return m; }
    else if constexpr (Op == SLO) { m = asl(m); load_a(cyc_cpu.a | m); return m; }
    else if constexpr (Op == RLA) { m = rol(m); load_a(cyc_cpu.a & m); return m; }
    else if constexpr (Op == SRE) { m = lsr(m); load_a(cyc_cpu.a ^ m); return m; }
    else if constexpr (Op == RRA) { m = ror(m); cyc_cpu_adc(m); return m; }
    else if constexpr (Op == DCP) { m--; compare(cyc_cpu.a, m); return m; }
    else { static_assert(Op == ISC); m++; cyc_cpu_sbc(m); return m; }
}

template <cyc_op Op>
uint8_t store_value() {
    if constexpr (Op == STA) return cyc_cpu.a;
    else if constexpr (Op == STX) return cyc_cpu.x;
    else if constexpr (Op == STY) return cyc_cpu.y;
    else { static_assert(Op == SAX); return cyc_cpu.a & cyc_cpu.x; }
}

// Register-only instructions (accumulator shifts included).
template <cyc_op Op>
void implied() {
    auto& c = cyc_cpu;
    if constexpr (Op == ASL) c.a = asl(c.a);
    else if constexpr (Op == LSR) c.a = lsr(c.a);
    else if constexpr (Op == ROL) c.a = rol(c.a);
    else if constexpr (Op == ROR) c.a = ror(c.a);
    else if constexpr (Op == CLC) c.c = 0;
    else if constexpr (Op == CLD) c.d = 0;
    else if constexpr (Op == CLI) c.i = 0;
    else if constexpr (Op == CLV) c.v = 0;
    else if constexpr (Op == SEC) c.c = 1;
    else if constexpr (Op == SED) c.d = 1;
    else if constexpr (Op == SEI) c.i = 1;
    else if constexpr (Op == DEX) load_x(uint8_t(c.x - 1));
    else if constexpr (Op == DEY) load_y(uint8_t(c.y - 1));
    else if constexpr (Op == INX) load_x(uint8_t(c.x + 1));
    else if constexpr (Op == INY) load_y(uint8_t(c.y + 1));
    else if constexpr (Op == TAX) load_x(c.a);
    else if constexpr (Op == TAY) load_y(c.a);
    else if constexpr (Op == TSX) load_x(c.s);
    else if constexpr (Op == TXA) load_a(c.x);
    else if constexpr (Op == TYA) load_a(c.y);
    else if constexpr (Op == TXS) c.s = c.x;
    else static_assert(Op == NOP);
}

template <cyc_op Op>
bool branch_taken() {
    if constexpr (Op == BCC) return !cyc_cpu.c;
    else if constexpr (Op == BCS) return cyc_cpu.c;
    else if constexpr (Op == BNE) return !cyc_cpu.z;
    else if constexpr (Op == BEQ) return cyc_cpu.z;
    else if constexpr (Op == BPL) return !cyc_cpu.n;
    else if constexpr (Op == BMI) return cyc_cpu.n;
    else if constexpr (Op == BVC) return !cyc_cpu.v;
    else { static_assert(Op == BVS); return cyc_cpu.v; }
}

inline uint16_t stack(uint8_t s) { return uint16_t(0x0100 | s); }

// SHA, SHX, SHY, TAS: the value is ANDed with H + 1 (or $FF when DMA stole
// a cycle just before the dummy read) and a page cross corrupts the address.
template <cyc_op Op, cyc_am Mode>
void unstable_store(bus& b, uint16_t pc) {
    operand o = address<Mode, true>(b, pc);
    b.settle();  // the stall count of the last cycle
    uint8_t m = cyc_dma_stall_cycles ? 0xFF : uint8_t((o.base >> 8) + 1);
    uint8_t value, mask;
    if constexpr (Op == SHX) { value = cyc_cpu.x & m; mask = cyc_cpu.x; }
    else if constexpr (Op == SHY) { value = cyc_cpu.y & m; mask = cyc_cpu.y; }
    else {
        if constexpr (Op == TAS) cyc_cpu.s = cyc_cpu.a & cyc_cpu.x;
        value = cyc_cpu.a & (cyc_cpu.x | 0xF5) & m;
        mask = cyc_cpu.x;
    }
    uint16_t addr = o.crossed ? uint16_t(((o.addr >> 8) & mask) << 8 | (o.addr & 0xFF)) : o.addr;
    b.write<FINAL>(addr, value);
}

template <uint8_t Code>
void exec(bus& b, uint16_t pc) {
    constexpr cyc_opcode I = cyc_opcode_table[Code];
    constexpr uint16_t next = I.length;
    auto& c = cyc_cpu;
    if constexpr (I.access == cyc_access::read) {
        uint8_t m;
        if constexpr (I.mode == imm) m = b.read<FINAL>(uint16_t(pc + 1));
        else if constexpr (I.mode == abs && cyc_poll_read_op(Code))
            m = b.read<FINAL, true>(address<abs, false>(b, pc).addr, pc);
        else m = b.read<FINAL>(address<I.mode, false>(b, pc).addr);
        use_operand<I.op>(m);
        c.pc = uint16_t(pc + next);
    } else if constexpr (I.access == cyc_access::write) {
        b.write<FINAL>(address<I.mode, true>(b, pc).addr, store_value<I.op>());
        c.pc = uint16_t(pc + next);
    } else if constexpr (I.access == cyc_access::rmw) {
        uint16_t a = address<I.mode, true>(b, pc).addr;
        uint8_t old = b.read<NONE>(a);
        b.write<NONE>(a, old);
        b.write<FINAL>(a, modify<I.op>(old));
        c.pc = uint16_t(pc + next);
    } else if constexpr (I.access == cyc_access::unstable) {
        unstable_store<I.op, I.mode>(b, pc);
        c.pc = uint16_t(pc + next);
    } else if constexpr (I.access == cyc_access::implied) {
        b.read<FINAL>(uint16_t(pc + 1));
        implied<I.op>();
        c.pc = uint16_t(pc + 1);
    } else if constexpr (I.access == cyc_access::branch) {
        if (!branch_taken<I.op>()) {
            b.read<FINAL>(uint16_t(pc + 1));
            c.pc = uint16_t(pc + 2);
            return;
        }
        int8_t offset = int8_t(b.read<POLL>(uint16_t(pc + 1)));
        uint16_t from = uint16_t(pc + 2);
        uint16_t target = uint16_t(from + offset);
        if ((target ^ from) & 0xFF00) {
            b.read<NONE>(from);
            b.read<FINAL_KEEP_IRQ>(uint16_t((from & 0xFF00) | (target & 0xFF)));
        } else {
            b.read<LAST>(from);
        }
        c.pc = target;
    } else if constexpr (I.access == cyc_access::jmp) {
        uint8_t lo = b.read<NONE>(uint16_t(pc + 1));
        if constexpr (I.mode == abs) {
            c.pc = word(lo, b.read<FINAL>(uint16_t(pc + 2)));
        } else {
            uint16_t p = word(lo, b.read<NONE>(uint16_t(pc + 2)));
            uint8_t tlo = b.read<NONE>(p);
            c.pc = word(tlo, b.read<FINAL>(uint16_t((p & 0xFF00) | uint8_t(p + 1))));
        }
    } else if constexpr (I.access == cyc_access::jsr) {
        uint8_t lo = b.read<NONE>(uint16_t(pc + 1));
        uint16_t ret = uint16_t(pc + 2);
        b.read<NONE>(stack(c.s));
        b.write<NONE>(stack(c.s), uint8_t(ret >> 8));
        b.write<NONE>(stack(uint8_t(c.s - 1)), uint8_t(ret));
        uint8_t hi = b.read<FINAL>(ret);
        c.s = uint8_t(c.s - 2);
        c.pc = word(lo, hi);
    } else if constexpr (I.access == cyc_access::rts) {
        b.read<NONE>(uint16_t(pc + 1));
        b.read<NONE>(stack(c.s));
        uint8_t lo = b.read<NONE>(stack(uint8_t(c.s + 1)));
        uint8_t hi = b.read<NONE>(stack(uint8_t(c.s + 2)));
        uint16_t ret = word(lo, hi);
        b.read<FINAL>(ret);
        c.s = uint8_t(c.s + 2);
        c.pc = uint16_t(ret + 1);
    } else if constexpr (I.access == cyc_access::rti) {
        b.read<NONE>(uint16_t(pc + 1));
        b.read<NONE>(stack(c.s));
        cyc_cpu_unpack_p(b.read<NONE>(stack(uint8_t(c.s + 1))));
        uint8_t lo = b.read<NONE>(stack(uint8_t(c.s + 2)));
        uint8_t hi = b.read<FINAL>(stack(uint8_t(c.s + 3)));
        c.s = uint8_t(c.s + 3);
        c.pc = word(lo, hi);
    } else if constexpr (I.access == cyc_access::push) {
        b.read<NONE>(uint16_t(pc + 1));
        b.write<FINAL>(stack(c.s), I.op == PHA ? c.a : cyc_cpu_pack_p(1));
        c.s--;
        c.pc = uint16_t(pc + 1);
    } else if constexpr (I.access == cyc_access::pull) {
        b.read<NONE>(uint16_t(pc + 1));
        b.read<NONE>(stack(c.s));
        c.s++;
        uint8_t v = b.read<FINAL>(stack(c.s));
        if constexpr (I.op == PLA) load_a(v);
        else cyc_cpu_unpack_p(v);
        c.pc = uint16_t(pc + 1);
    } else if constexpr (I.access == cyc_access::brk) {
        b.settle();
        cyc_cpu_interrupt(true);
    } else {
        static_assert(I.access == cyc_access::jam);
        b.settle();
        cyc_cpu_jam();
    }
}

// An instruction after its opcode fetch, which the bus may hold uncounted.
template <uint8_t Code>
void run(uint16_t pc, uint32_t owed) {
    bus b(pc, owed);
    exec<Code>(b, pc);
    b.settle();
}

using handler = void (*)(uint16_t, uint32_t);

template <size_t... Codes>
constexpr std::array<handler, 256> make_handlers(std::index_sequence<Codes...>) {
    return {&run<uint8_t(Codes)>...};
}

constexpr std::array<handler, 256> handlers = make_handlers(std::make_index_sequence<256>{});

}  // namespace

void cyc_cpu_interp_step() {
    uint16_t pc = cyc_cpu.pc;
    bus b;
    uint8_t opcode = b.fetch(pc);
    if (cyc_cpu.irq_pending | cyc_cpu.nmi_pending | cyc_cpu.reset_pending) {
        b.settle();
        cyc_cpu_interrupt(false);
        return;
    }
    handlers[opcode](pc, b.uncounted());
}
