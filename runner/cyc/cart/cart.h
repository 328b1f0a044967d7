// The cartridge: one global record plus the entry points through which the
// CPU bus, the PPU, the APU and the clock reach the running board.
//
// CPU $8000-$FFFF is eight 4 KB windows (prg_off), PPU $0000-$1FFF eight
// 1 KB windows (chr_off). Boards recompute these maps only when a register
// they depend on changes ("sync"), so the hot paths just index them. Every
// bank number enters the map masked by the page count (prg_pages, chr_pages,
// both powers of two), so no register value can reach outside a buffer.
//
// A board family is a row of cyc_board_table with a cyc_board_ops of its
// own (runner/cyc/boards/); a null entry takes the generic path. Power-on
// copies the row's ops into cyc_board_active, so an entry point costs one
// null test and one indirect call, and none at all on the generic path.
// The board state (from `shift` to the end of the record) is cleared at
// every power-on; family blocks are appended to it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// prg_off flag bits.
constexpr uint32_t CYC_PRG_RAM = 0x80000000u;       // low 17 bits index prg_ram
constexpr uint32_t CYC_PRG_UNMAPPED = 0x40000000u;  // open bus

struct cyc_eeprom {
    uint8_t mem[256];
    uint16_t size;  // 256, 128, or 0 for no chip
    uint8_t scl, sda, sda_low;
    uint8_t state, next_state, bit_count, in_byte, address;
    uint8_t page[4];
    uint8_t pending, page_base, ack_phase;
    uint64_t write_due;
};

struct cyc_datach_reader {
    uint8_t bits[192];  // one bar level per module: 1 space, 0 bar
    uint32_t bit_count;
    uint32_t cycles_per_bit;
    uint64_t start_cycle;
};

// One MMC5 pulse channel: $5000-$5003 (or $5004-$5007), then its counters.
struct cyc_mmc5_pulse {
    uint8_t reg[4];
    uint8_t length;
    uint8_t step;  // duty step 0-7
    uint8_t env_volume, env_divider, env_start;
    uint8_t reserved;
    uint16_t timer;
};

// VRC6 sound: two pulses and a sawtooth. Channel n's registers are
// regs[3n .. 3n + 2] ($9000-$9002, $A000-$A002, $B000-$B002).
struct cyc_vrc6_audio {
    uint8_t regs[9];
    uint8_t control;      // $9003: bit 0 halt, bit 1 frequency x16, bit 2 x256
    uint8_t step[3];      // pulse steps count down 15..0, the sawtooth's up 0..13
    uint8_t accumulator;  // sawtooth
    uint16_t timer[3];
};
static_assert(sizeof(cyc_vrc6_audio) == 20);

struct cyc_cart_t {
    uint8_t* prg_rom;
    uint32_t prg_rom_size;
    uint32_t prg_pages;
    uint8_t* chr;
    uint32_t chr_size;
    uint32_t chr_pages;
    uint8_t chr_is_ram;
    uint32_t chr_ram_offset;
    uint32_t chr_ram_size;
    uint8_t chr_writable[8];
    uint8_t ciram_windows;
    uint32_t prg_off[8];
    uint32_t chr_off[8];
    uint32_t sizes[6];  // PRG ROM, CHR ROM, PRG RAM, PRG NVRAM, CHR RAM, CHR NVRAM
    uint16_t header_mapper;
    uint8_t submapper;
    uint8_t nes2;
    uint8_t four_screen;
    uint8_t header_vertical;
    uint8_t battery;
    uint8_t trainer;
    uint8_t timing;
    uint8_t console_type;
    uint64_t data_offset;
    cyc_eeprom eeprom[2];
    cyc_datach_reader datach;
    uint8_t exram[1024];
    uint32_t wram_size;
    uint32_t wram_offset;
    uint16_t mapper;
    uint8_t mirroring;  // 0 horizontal, 1 vertical, 2 one-screen low, 3 one-screen high
    uint8_t watches_ppu_bus;
    uint8_t needs_m2_tick;
    uint8_t is_fds;
    uint8_t prg_ram[131072];
    uint8_t has_wram;
    uint8_t wram_readable;
    uint8_t wram_writable;

    // Board state: cleared at every power-on. One shared set; each board
    // uses the fields its family names.
    uint8_t shift, shift_count, ctrl, chr0, chr1, prg;
    uint64_t guard_cycle;
    uint8_t bank_select;
    uint8_t reg[8];
    uint8_t mirror_reg, ram_protect, irq_latch, irq_counter, irq_reload, irq_enable, irq_out, a12;
    uint64_t a12_low_cycle;
    uint8_t latch;
    uint8_t ppudata_reads;
    uint8_t pattern_pending;
    uint16_t pattern_addr;
    uint16_t vrc_chr[8];
    uint16_t irq_latch16, irq_counter16;
    int16_t irq_prescaler;
    uint8_t irq_mode;
    // Family blocks (MMC5, disk system, VRC6, Namco, Jaleco, RAMBO-1, FME-7,
    // VRC7) follow here, in that order, as their boards land.

    // MMC5 (boards/mmc5.cpp). The state hash folds every byte from
    // mmc5_prg_regs to mmc5_pcm_value, so the block has no implicit padding.
    uint8_t mmc5_prg_regs[5];  // $5113-$5117
    uint16_t mmc5_chr_regs[12];  // $5120-$512B as 1 KB page numbers
    uint8_t mmc5_prg_mode, mmc5_chr_mode;
    uint8_t mmc5_ram_protect[2];
    uint8_t mmc5_exram_mode, mmc5_nt_map, mmc5_fill_tile, mmc5_fill_attr;
    uint8_t mmc5_chr_upper, mmc5_chr_last_b, mmc5_ppu_ctrl, mmc5_ppu_mask;
    uint8_t mmc5_split_ctrl, mmc5_split_scroll, mmc5_split_bank, mmc5_split_y;
    uint8_t mmc5_split_tile, mmc5_split_active;
    uint8_t mmc5_mul[2];
    uint8_t mmc5_irq_compare, mmc5_irq_enabled, mmc5_irq_pending, mmc5_in_frame;
    uint8_t mmc5_scanline, mmc5_fetch_seen, mmc5_idle_cycles, mmc5_repeats;
    uint8_t mmc5_line_fetches, mmc5_ex_attr, mmc5_bg_fetch;
    uint8_t mmc5_reserved0;
    uint16_t mmc5_last_addr;  // $FFFF: none
    uint16_t mmc5_split_nt;
    uint8_t mmc5_pin_dir, mmc5_pin_data;
    uint8_t mmc5_timer_active, mmc5_timer_irq;
    uint16_t mmc5_timer;
    uint8_t mmc5_reserved1[4];
    uint64_t mmc5_timer_write_cycle;
    cyc_mmc5_pulse mmc5_pulse[2];
    uint16_t mmc5_frame_counter;  // 0-7456
    uint8_t mmc5_audio_enable, mmc5_pcm_ctrl, mmc5_pcm_irq, mmc5_pcm_value;

    cyc_vrc6_audio vrc6;

    // Namco 163 / 175 / 340. The 163's sound channels live in its 128 bytes
    // of internal RAM (exram).
    uint8_t n163_regs[16];      // one per 2 KB of $8000-$FFFF
    uint8_t n163_ram_enable;    // Namco 175: work RAM on (bit 0)
    uint8_t n163_ram_addr;      // internal-RAM port address, 0-127
    uint8_t n163_auto_inc;      // the port address advances after each access
    uint8_t n163_sound_cycle;   // CPU cycles since the last channel update, 0-14
    uint8_t n163_channel;       // channel updated next, 7 down to the lowest active
    uint16_t n163_irq_counter;  // bit 15 enable, bits 0-14 count
    int16_t n163_output;        // the last channel sample

    // Jaleco SS88006.
    uint8_t ss_prg[3];
    uint8_t ss_chr[8];
    uint8_t ss_ram_ctrl;  // bit 0 RAM enable, bit 1 write enable
    uint8_t ss_reload[4];  // counter reload, one nibble each
    uint8_t ss_irq_ctrl;   // bit 0 count enable, bits 1-3 width
    uint8_t ss_mirror;
    uint16_t ss_counter;

    // RAMBO-1 (mappers 64, 158): R0-R15; the IRQ counts CPU cycles (by
    // fours) instead of A12 edges; the IRQ output's delay; bit 7 of the
    // CHR bank of each pattern window (CIRAM A10 on mapper 158).
    uint8_t rambo_regs[16];
    uint8_t rambo_cycle_mode;
    uint8_t rambo_prescaler;
    uint8_t rambo_irq_delay;
    uint8_t rambo_nt[8];

    // Sunsoft FME-7 and its 5B sound.
    uint8_t fme7_command;
    uint8_t fme7_chr[8];
    uint8_t fme7_ram_reg;  // $6000: bits 0-5 bank, bit 6 RAM select, bit 7 RAM enable
    uint8_t fme7_prg[3];   // $8000, $A000, $C000
    uint8_t fme7_mirror;
    uint8_t fme7_irq_ctrl;  // bit 0 IRQ enable, bit 7 counter enable
    uint16_t fme7_counter;
    uint8_t s5b_regs[16];
    uint8_t s5b_address;
    uint8_t s5b_prescaler;    // 0-15
    uint8_t s5b_noise_half;   // toggles every 16 CPU cycles
    uint8_t s5b_noise_count;
    uint8_t s5b_tone_out;     // bits 0-2: current level of tones A, B, C
    uint8_t s5b_env_volume;   // 0-31
    uint8_t s5b_env_up;
    uint8_t s5b_env_hold;
    uint16_t s5b_tone_count[3];
    uint16_t s5b_env_count;
    uint32_t s5b_lfsr;        // 17 bits used

    // VRC7 sound: the last value written to each sound register (what a
    // save-state load writes back to the core), the register address, the
    // sample-rate accumulator and the last sample drawn.
    uint8_t vrc7_regs[64];
    uint8_t vrc7_address;
    uint64_t vrc7_phase;
    int16_t vrc7_output;
};

extern cyc_cart_t cyc_cart;

// Which bus conflict a board's $8000-$FFFF register sees on the generic path.
enum cyc_bus_conflict : uint8_t {
    CYC_CONFLICT_NONE,
    CYC_CONFLICT_ALWAYS,
    CYC_CONFLICT_SUBMAPPER_2,  // only boards with submapper 2
};

// A board family's reactions. A null entry takes the generic path.
struct cyc_board_ops {
    void (*power_on)() = nullptr;  // initial registers and first sync; null: the NROM layout
    // Sees every write the board gets ($4020-$FFFF; on MMC5 all) before any
    // generic path; it hands what it does not claim to cyc_cart_write_generic.
    void (*cpu_write)(uint16_t address, uint8_t value) = nullptr;
    // The $8000-$FFFF register write of the generic path, with the value
    // after the bus conflict below.
    void (*reg_write)(uint16_t address, uint8_t value) = nullptr;
    cyc_bus_conflict conflict = CYC_CONFLICT_NONE;
    // $4020-$7FFF; value holds the open-bus value; true when driven. Null:
    // the generic work-RAM read.
    bool (*cpu_read)(uint16_t address, uint8_t* value) = nullptr;
    void (*read_snoop)(uint16_t address, uint8_t value) = nullptr;
    void (*ppu_addr)(uint16_t vbus) = nullptr;
    void (*ppu_fetch_done)(uint8_t rd) = nullptr;
    uint8_t (*chr_read)(uint16_t address) = nullptr;
    uint16_t (*ciram_a10)(uint16_t address) = nullptr;
    bool (*nt_read)(uint16_t address, uint8_t rd, uint8_t* value) = nullptr;
    bool (*nt_write)(uint16_t address, uint8_t value) = nullptr;
    void (*ppudata_read)() = nullptr;
    void (*m2_tick)() = nullptr;  // present: needs_m2_tick is set at power-on (the board may clear it)
    void (*disk_clock)() = nullptr;
    bool (*irq_out)() = nullptr;  // null: irq_out != 0
    double (*audio_level)() = nullptr;
    bool (*native_allowed)() = nullptr;  // null: always
    uint64_t (*hash)(uint64_t board_value) = nullptr;  // folds the family's own fields (after the common ones)
    void (*dump)(FILE* file) = nullptr;                // the family's own "cart." lines (before the common ones)
    uint64_t (*hash_memory)(uint64_t h) = nullptr;     // the family's memory beyond the machine's regions
};

// The extra board fields the state hash folds and the dump prints.
enum cyc_board_group : uint8_t {
    CYC_GROUP_NONE,
    CYC_GROUP_PATTERN,        // pattern_pending, pattern_addr
    CYC_GROUP_PATTERN_HASH,   // the same, hashed but not printed
    CYC_GROUP_WIDE,           // vrc_chr, 16-bit IRQ, prescaler, mode, guard_cycle
    CYC_GROUP_WIDE_HASH,      // the same, hashed but not printed
};

// CPU addresses first..last; empty when last is 0.
struct cyc_address_range {
    uint16_t first = 0, last = 0;
    bool empty() const { return last == 0; }
    bool holds(uint16_t address) const { return !empty() && address >= first && address <= last; }
};

struct cyc_board {
    uint32_t mapper;
    const char* name;
    uint8_t watches_ppu_bus;
    uint8_t wram_default;  // work RAM when no image gives a size
    cyc_board_group group;
    const cyc_board_ops* ops;
    // Where below $8000 a write can switch the PRG banks of $8000-$FFFF.
    // Native code leaves after such a store as after one into $8000-$FFFF,
    // so the translator reads this too.
    cyc_address_range low_prg_registers = {};
};

extern const cyc_board cyc_board_table[];
extern const int cyc_board_count;
// The running board's reactions, copied from its table row at power-on.
extern cyc_board_ops cyc_board_active;

const cyc_board* cyc_cart_board_row(uint32_t mapper);
bool cyc_cart_board_supported(uint32_t mapper);
const char* cyc_cart_board_name(uint32_t mapper);

void cyc_cart_power_on();
void cyc_cart_cpu_write(uint16_t address, uint8_t value);
bool cyc_cart_cpu_read(uint16_t address, uint8_t* value);
bool cyc_cart_native_allowed();
bool cyc_cart_has_famicom_audio();
// Folds the board state into h; prints the "cart." lines.
uint64_t cyc_cart_hash(uint64_t h);
void cyc_cart_dump(FILE* file);

inline void cyc_cart_m2_tick() {
    if (cyc_board_active.m2_tick) cyc_board_active.m2_tick();
}
inline void cyc_cart_disk_clock() {
    if (cyc_board_active.disk_clock) cyc_board_active.disk_clock();
}
inline void cyc_cart_read_snoop(uint16_t address, uint8_t value) {
    if (cyc_board_active.read_snoop) cyc_board_active.read_snoop(address, value);
}
inline bool cyc_cart_irq_out() {
    return cyc_board_active.irq_out ? cyc_board_active.irq_out() : cyc_cart.irq_out != 0;
}
inline double cyc_cart_audio_level() {
    return cyc_board_active.audio_level ? cyc_board_active.audio_level() : 0.0;
}
inline void cyc_cart_ppu_addr(uint16_t vbus) {
    if (cyc_board_active.ppu_addr) cyc_board_active.ppu_addr(vbus);
}
inline void cyc_cart_ppu_fetch_done(uint8_t rd) {
    if (cyc_board_active.ppu_fetch_done) cyc_board_active.ppu_fetch_done(rd);
}
inline void cyc_cart_ppudata_read() {
    if (cyc_board_active.ppudata_read) cyc_board_active.ppudata_read();
}
inline uint16_t cyc_cart_ciram_a10(uint16_t address) {
    return cyc_board_active.ciram_a10 ? cyc_board_active.ciram_a10(address) : 0;
}
inline bool cyc_cart_nt_read(uint16_t address, uint8_t rd, uint8_t* value) {
    return cyc_board_active.nt_read && cyc_board_active.nt_read(address, rd, value);
}
inline bool cyc_cart_nt_write(uint16_t address, uint8_t value) {
    return cyc_board_active.nt_write && cyc_board_active.nt_write(address, value);
}

// CHR buffer offset of a pattern address through the windows; CHR RAM
// smaller than the window span wraps (a mask for the usual power-of-two
// sizes: the PPU fetches through here every other dot).
inline uint32_t cyc_cart_chr_offset(uint16_t address) {
    uint32_t off = cyc_cart.chr_off[(address >> 10) & 7] | (address & 0x3FF);
    uint32_t size = cyc_cart.chr_size;
    if (cyc_cart.chr_is_ram && size) off = size & (size - 1) ? off % size : off & (size - 1);
    return off;
}
// Board 5 places a pattern fetch by what it has seen of the PPU's fetches
// (split screen, extended attributes, sprite or background register set);
// the PPU and the picture API ask it in place of chr_off on that board.
uint32_t cyc_mmc5_chr_offset(uint16_t address);
inline uint8_t cyc_cart_chr_read(uint16_t address) {
    if (cyc_board_active.chr_read) return cyc_board_active.chr_read(address);
    return cyc_cart.chr[cyc_cart_chr_offset(address)];
}

inline bool cyc_cart_prg_is_rom(uint16_t address) {
    return address >= 0x8000 && cyc_cart.prg_off[(address >> 12) & 7] < 0x40000000u;
}
inline unsigned cyc_cart_prg_page(uint16_t address) {
    return cyc_cart.prg_off[(address >> 12) & 7] >> 12;
}
inline unsigned cyc_cart_prg_bank_8k(uint16_t address) {
    return cyc_cart.prg_off[(address >> 12) & 7] >> 13;
}

// Generic paths and mapping routines shared by the boards.
void cyc_cart_write_generic(uint16_t address, uint8_t value);  // work RAM, then register write
bool cyc_cart_wram_read(uint16_t address, uint8_t* value);
void cyc_cart_wram_write(uint16_t address, uint8_t value);
uint8_t cyc_cart_driven_byte(uint16_t address);  // what the cartridge drives (bus conflicts)
uint32_t cyc_cart_prg_page_offset(unsigned page);  // 4 KB page, wrapped, as a prg_off entry
uint32_t cyc_cart_chr_page_offset(unsigned page);  // 1 KB page, wrapped, as a chr_off entry
void cyc_cart_map_prg_32k(unsigned bank);
void cyc_cart_map_prg_16k(unsigned half, unsigned bank);
void cyc_cart_map_chr_8k(unsigned bank);
void cyc_cart_map_chr_4k(unsigned half, unsigned bank);
void cyc_cart_map_prg_8k(unsigned slot, unsigned bank);  // windows 2 x slot, 2 x slot + 1
void cyc_cart_map_chr_2k(unsigned pair, unsigned bank);  // windows 2 x pair, 2 x pair + 1
void cyc_cart_map_nrom();
void cyc_cart_map_uxrom();
inline void cyc_cart_one_screen(unsigned high) { cyc_cart.mirroring = high ? 3 : 2; }

// The VRC7's FM sound core: created at power-on for mapper 85 only (null
// otherwise). A create that fails ends the program with exit code 1. Without
// the create flag the core is reset (its vibrato phase kept) and the sound
// registers with it.
struct cyc_opll;
extern cyc_opll* cyc_vrc7_opll;
void cyc_vrc7_init(bool create);
// The core's state for snapshots: opaque bytes, none without a core. A load
// that the core refuses returns false and changes nothing. After a save-state
// load, apply resets the core and writes the saved sound registers back.
size_t cyc_vrc7_state_size();
void cyc_vrc7_state_save(uint8_t* block);
bool cyc_vrc7_state_load(const uint8_t* block);
void cyc_vrc7_state_apply();

// The iNES / NES 2.0 loader (ines.h has its header rules). False leaves the
// installed cartridge untouched.
bool cyc_cart_load_ines(const uint8_t* data, size_t size);
