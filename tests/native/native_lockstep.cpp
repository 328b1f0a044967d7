// Lockstep of native code against the interpreter. Every compiled start of
// the units linked into this test (the generated descriptor's page table)
// runs one instruction natively and one on the interpreter from the same
// random machine states (registers, flags, pending interrupts, IRQ line,
// RAM, alignment and frame position): the bus cycles with their data, end
// marks and interrupt polls, the trace hash, the registers, the next PC and
// every memory and device record must come out equal.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cyc/apu/apu.h"
#include "cyc/cart/cart.h"
#include "cyc/machine/clock.h"
#include "cyc/cpu/cpu.h"
#include "cyc/machine/machine.h"
#include "cyc/cpu/opcodes.h"
#include "cyc/diag/trace.h"
#include "cyc/ppu/ppu.h"
#include "cyc/runtime/program_info.h"

#ifndef CYC_LOCKSTEP_IMAGE
#error "CYC_LOCKSTEP_IMAGE names the image the linked units were made from"
#endif

namespace {

#ifndef CYC_LOCKSTEP_SEEDS
// The build may define another count. Each seed adds one machine state, against which the compiled
// starts are run again.
#define CYC_LOCKSTEP_SEEDS 6
#endif
constexpr int seeds = CYC_LOCKSTEP_SEEDS;

// Equality is defaulted over the fields, so a cycle with the right address and data still counts
// as different when its end mark or its interrupt polls differ.
struct cycle_record {
    uint16_t address;
    uint8_t value;
    char letter;
    bool last;
    uint8_t nmi_pending;  // after the cycle's poll
    uint8_t irq_pending;
    bool operator==(const cycle_record&) const = default;
};

// Points at the cycle list of the run in progress. run() sets it before it installs the observer,
// and observe() writes through it without a check.
std::vector<cycle_record>* recording;
// Set for native runs, since a quarter handler would otherwise carry on with the following
// instruction. The interpreter step returns after one by itself.
bool stop_at_last;

// Records each cycle; for a native run, stops the handler at the next
// instruction start once the instruction's last cycle has been made.
void observe(const cyc_trace_observation& o) {
    recording->push_back({o.address, o.value, char(o.letter), o.last != 0, cyc_cpu.nmi_pending,
                          cyc_cpu.irq_pending});
    if (stop_at_last && o.last) cyc_frame_done = 1;
}

// Appends the record's raw memory. restore() relies on the same sizes and order when it reads the
// bytes back.
template <class T>
void put_bytes(std::vector<uint8_t>& out, const T& record) {
    const auto* p = reinterpret_cast<const uint8_t*>(&record);
    out.insert(out.end(), p, p + sizeof record);
}

// The state one instruction can change, as bytes: the CPU, clock and RAM,
// PPU, APU, the cartridge record (work RAM only as far as it is used) and
// CHR RAM.
struct machine_state {
    // The order is fixed by take() and must be mirrored by restore(). The CPU record comes first,
    // which lets first_difference name a mismatch in it.
    std::vector<uint8_t> bytes;

    // Work RAM as far as the board uses it: all of it where PRG RAM is
    // mapped into $8000-$FFFF.
    static size_t wram_used() {
        for (uint32_t entry : cyc_cart.prg_off)
            if (entry & CYC_PRG_RAM) return sizeof cyc_cart.prg_ram;
        return cyc_cart.has_wram ? std::min<size_t>(cyc_cart.wram_size, sizeof cyc_cart.prg_ram) : 0;
    }

    static machine_state take() {
        machine_state m;
        put_bytes(m.bytes, cyc_cpu);
        put_bytes(m.bytes, cyc_hw);
        put_bytes(m.bytes, cyc_ppu);
        put_bytes(m.bytes, cyc_apu);
        m.bytes.push_back(cyc_ppu_quiet);
        m.bytes.push_back(cyc_ppu_bus_idle);
        const auto* cart = reinterpret_cast<const uint8_t*>(&cyc_cart);
        size_t wram = offsetof(cyc_cart_t, prg_ram);
        // The cartridge record is copied in two pieces around its work RAM array, so that the
        // unused end of the array is neither saved nor compared.
        m.bytes.insert(m.bytes.end(), cart, cart + wram + wram_used());
        m.bytes.insert(m.bytes.end(), cart + wram + sizeof cyc_cart.prg_ram, cart + sizeof cyc_cart);
        // CHR memory lies outside the record, behind a pointer. It is saved when it is RAM, as an
        // instruction can't alter CHR ROM.
        if (cyc_cart.chr_is_ram) m.bytes.insert(m.bytes.end(), cyc_cart.chr, cyc_cart.chr + cyc_cart.chr_size);
        return m;
    }

    template <class T>
    static const uint8_t* get_bytes(const uint8_t* p, T& record) {
        std::memcpy(static_cast<void*>(&record), p, sizeof record);
        return p + sizeof record;
    }

    // Reads the snapshot back piece by piece in the order of take(); a field added to one must be
    // added to the other at the same place.
    void restore() const {
        const uint8_t* p = bytes.data();
        p = get_bytes(p, cyc_cpu);
        p = get_bytes(p, cyc_hw);
        p = get_bytes(p, cyc_ppu);
        p = get_bytes(p, cyc_apu);
        cyc_apu_wake();
        cyc_ppu_quiet = cyc_ppu_path(*p++);
        cyc_ppu_bus_idle = *p++;
        auto* cart = reinterpret_cast<uint8_t*>(&cyc_cart);
        size_t wram = offsetof(cyc_cart_t, prg_ram), used = wram_used(),
               tail = sizeof cyc_cart - wram - sizeof cyc_cart.prg_ram;
        std::memcpy(cart, p, wram + used);
        p += wram + used;
        std::memcpy(cart + wram + sizeof cyc_cart.prg_ram, p, tail);
        p += tail;
        // This comes after the cartridge record is back, because the flag, the pointer and the
        // size used here are read from it.
        if (cyc_cart.chr_is_ram) std::memcpy(cyc_cart.chr, p, cyc_cart.chr_size);
    }
};

struct outcome {
    std::vector<cycle_record> cycles;
    uint64_t trace_hash;
    machine_state after;
};

// row is the 4 KB PRG page times 8 plus the CPU window. The window, row & 7, counts 4 KB steps
// from $8000, so page 28 at $C000 is row 228.
struct row_start {
    unsigned row;
    uint16_t pc;
};

class Lockstep : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::vector<uint8_t> image = read_image();
        ASSERT_TRUE(cyc_cart_load_ines(image.data(), image.size())) << CYC_LOCKSTEP_IMAGE;
    }

    static std::vector<uint8_t> read_image() {
        std::vector<uint8_t> bytes;
        FILE* f = std::fopen(CYC_LOCKSTEP_IMAGE, "rb");
        // A file that can't be opened gives an empty image, and the suite's assertion on the load
        // then reports the path.
        if (!f) return bytes;
        // c is an int so that a data byte of $FF stays distinct from EOF.
        for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(uint8_t(c));
        std::fclose(f);
        return bytes;
    }

    static std::vector<row_start> compiled_starts() {
        std::vector<row_start> out;
        for (unsigned row = 0; row < NATIVE_PAGE_ROWS; row++) {
            const uint8_t* bitmap = native_page_table[row].native_entry_bitmap;
            if (!bitmap) continue;
            // The bitmap holds one bit per address, lowest bit first. Offset $123 is bit 3 of byte
            // $24, which for row 228 yields the start $C123.
            for (unsigned o = 0; o < 4096; o++)
                if (bitmap[o >> 3] >> (o & 7) & 1) out.push_back({row, uint16_t(0x8000 + (row & 7) * 0x1000 + o)});
        }
        return out;
    }

    // A powered machine at a random point of a frame, with random RAM.
    static machine_state random_machine(int seed) {
        std::mt19937 rng(uint32_t(seed) * 2654435761u + 1);
        // The argument cycles through 0-3, so the default six seeds use 0, 1, 2, 3, 0, 1.
        cyc_power_on(seed & 3);
        cyc_cpu_power_on();
        // Up to 29999 idle bus cycles move the devices on with the clock, about one NTSC frame, so
        // that seeds begin at different places in it.
        for (int n = int(rng() % 30000); n > 0; n--) {
            cyc_bus_begin(0, CYC_BUS_IDLE);
            cyc_bus_end(false);
        }
        for (uint8_t& b : cyc_hw.ram) b = uint8_t(rng());
        for (size_t k = 0; k < machine_state::wram_used(); k++) cyc_cart.prg_ram[k] = uint8_t(rng());
        cyc_cpu.reset_at_frame_start = 0;
        return machine_state::take();
    }

    // Random registers, flags, pending interrupts and IRQ line for one start.
    static void random_cpu(int seed, uint16_t pc) {
        // Seeding from the seed and the PC makes the draw repeatable: the interpreted and the
        // native run of a start get identical registers without passing them around.
        std::mt19937 rng(uint32_t(seed) << 16 | pc);
        auto& c = cyc_cpu;
        c.a = uint8_t(rng()), c.x = uint8_t(rng()), c.y = uint8_t(rng()), c.s = uint8_t(rng());
        for (uint8_t* flag : {&c.c, &c.z, &c.i, &c.d, &c.v, &c.n}) *flag = rng() & 1;
        // Interrupts are kept rare, 1 in 16 for a pending NMI or IRQ, so that most runs execute
        // the instruction itself rather than an interrupt sequence.
        c.nmi_edge = rng() % 4 == 0;
        c.nmi_pending = rng() % 16 == 0;
        c.irq_pending = rng() % 16 == 0;
        c.reset_pending = rng() % 32 == 0;
        cyc_apu.dmc_irq = rng() % 3 == 0;  // holds the IRQ line
    }

    static void start_at(const machine_state& from, const row_start& s, int seed) {
        // The restore must come first, since it overwrites the CPU and the bank mapping that the
        // following lines set for this start.
        from.restore();
        random_cpu(seed, s.pc);
        cyc_cart.prg_off[s.row & 7] = cyc_cart_prg_page_offset(s.row >> 3);
        cyc_cpu.pc = s.pc;
        cyc_frame_done = 0;
        // Starting from zero makes the hash cover just this one instruction.
        cyc_trace_hash = 0;
    }

    static outcome run(const machine_state& from, const row_start& s, int seed, bool native) {
        outcome out;
        start_at(from, s, seed);
        recording = &out.cycles;
        stop_at_last = native;
        cyc_trace_observer = observe;
        cyc_trace_enabled = 1;
        if (native)
            native_page_table[s.row].native_quarter_table[(s.pc & 0xFFF) >> 10]();
        else
            cyc_cpu_interp_step();
        cyc_trace_enabled = 0;
        cyc_trace_observer = nullptr;
        out.trace_hash = cyc_trace_hash;
        out.after = machine_state::take();
        return out;
    }

    static std::string describe(const row_start& s, int seed) {
        uint32_t base = cyc_cart_prg_page_offset(s.row >> 3) | (s.pc & 0xFFF);
        std::string text = "start $" + hex(s.pc, 4) + " of page " + std::to_string(s.row >> 3) + ", seed " +
                           std::to_string(seed) + ", bytes";
        // Shows up to three bytes but stops at the page end, since the CPU window behind it may
        // hold a different page than the ROM does.
        for (unsigned k = 0; k < 3 && (s.pc & 0xFFF) + k < 4096; k++) text += " " + hex(cyc_cart.prg_rom[base + k], 2);
        return text + " (" + cyc_op_name(cyc_opcode_table[cyc_cart.prg_rom[base]].op) + ")";
    }

    static std::string hex(unsigned v, int digits) {
        char text[16];
        std::snprintf(text, sizeof text, "%0*X", digits, v);
        return text;
    }

    // Looks at the bus cycles first, as the earliest wrong cycle tells more than the hash or the
    // state that follow from it. An empty string means the runs agree.
    static std::string first_difference(const outcome& interp, const outcome& native) {
        // Running to the longer list makes a missing or extra cycle show up as "(none)" on the
        // shorter side.
        for (size_t k = 0; k < std::max(interp.cycles.size(), native.cycles.size()); k++) {
            auto text = [&](const std::vector<cycle_record>& v) {
                if (k >= v.size()) return std::string("(none)");
                const cycle_record& c = v[k];
                return std::string(1, c.letter) + " " + hex(c.address, 4) + " " + hex(c.value, 2) +
                       (c.last ? " last" : "") + " nmi=" + std::to_string(c.nmi_pending) +
                       " irq=" + std::to_string(c.irq_pending);
            };
            if (k >= interp.cycles.size() || k >= native.cycles.size() || !(interp.cycles[k] == native.cycles[k]))
                return "cycle " + std::to_string(k + 1) + ": interpreter " + text(interp.cycles) + ", native " +
                       text(native.cycles);
        }
        if (interp.trace_hash != native.trace_hash) return "trace hash";
        const auto& a = interp.after.bytes;
        const auto& b = native.after.bytes;
        for (size_t k = 0; k < std::min(a.size(), b.size()); k++)
            if (a[k] != b[k])
                return "state byte " + std::to_string(k) + (k < sizeof(cyc_cpu_t) ? " (CPU record)" : "") +
                       ": interpreter " + hex(a[k], 2) + ", native " + hex(b[k], 2);
        return a.size() == b.size() ? "" : "state size";
    }
};

TEST_F(Lockstep, EveryStartMatchesTheInterpreter) {
    std::vector<row_start> starts = compiled_starts();
    ASSERT_FALSE(starts.empty()) << "no compiled starts linked";
    int failures = 0;
    // Both loops give up at ten failures, so that one broken instruction doesn't flood the log.
    for (int seed = 0; seed < seeds && failures < 10; seed++) {
        machine_state from = random_machine(seed);
        for (const row_start& s : starts) {
            outcome interp = run(from, s, seed, false);
            outcome native = run(from, s, seed, true);
            std::string difference = first_difference(interp, native);
            if (difference.empty()) continue;
            ADD_FAILURE() << describe(s, seed) << ": " << difference;
            if (++failures >= 10) break;
        }
    }
    RecordProperty("starts", int(starts.size()));
}

// A handler entered at an address that is no start of its quarter returns
// at once: no cycle, nothing changed.
TEST_F(Lockstep, HandlerIgnoresAddressesThatAreNoStart) {
    machine_state from = random_machine(0);
    for (unsigned row = 0; row < NATIVE_PAGE_ROWS; row++) {
        const native_page& page = native_page_table[row];
        if (!page.native_entry_bitmap) continue;
        for (unsigned q = 0; q < 4; q++) {
            if (!page.native_quarter_table[q]) continue;
            for (unsigned o = q * 0x400; o < (q + 1) * 0x400; o++) {
                if (page.native_entry_bitmap[o >> 3] >> (o & 7) & 1) continue;
                row_start s{row, uint16_t(0x8000 + (row & 7) * 0x1000 + o)};
                // Sets up what run() will set up again with the same seed, so that before holds
                // the exact state in which the handler is entered, random registers included.
                start_at(from, s, 0);
                machine_state before = machine_state::take();
                outcome native = run(from, s, 0, true);
                EXPECT_TRUE(native.cycles.empty()) << describe(s, 0);
                EXPECT_TRUE(native.after.bytes == before.bytes) << describe(s, 0);
                // The first address without a start is enough for each quarter; the rest are
                // skipped to save time.
                break;
            }
        }
    }
}

}  // namespace
