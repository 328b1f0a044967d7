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
// every power-on: the registers every family may use, then one fixed block
// that the running board's family owns (its record is in the family's
// header under boards/).
//
// A save state stores this record raw, so its layout is fixed: fixed-width
// fields only (besides the two buffer pointers, which a save zeroes), the
// family block exactly CYC_FAMILY_BLOCK_SIZE bytes, the record's size
// asserted below. A family whose block would outgrow it fails to compile.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "../boards/datach.h"
#include "../boards/eeprom.h"
#include "../boards/fme7.h"
#include "../boards/jaleco.h"
#include "../boards/mmc3.h"
#include "../boards/mmc5.h"
#include "../boards/namco163.h"
#include "../boards/vrc6.h"
#include "../boards/vrc7.h"
#include "../disk/drive.h"

// prg_off flag bits.
constexpr uint32_t CYC_PRG_RAM = 0x80000000u;       // low 17 bits index prg_ram
constexpr uint32_t CYC_PRG_UNMAPPED = 0x40000000u;  // open bus

// The family block's size: room for the largest family's record and for the
// disk system's drive and sound registers.
constexpr size_t CYC_FAMILY_BLOCK_SIZE = 512;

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

    // The family block: the running board's family's record, the others'
    // overlaid on it. Cleared at every power-on like the registers above.
    union {
        cyc_mmc5_block mmc5;
        cyc_fds_block fds;        // the disk system's drive and sound registers
        cyc_vrc6_audio vrc6;
        cyc_n163_block n163;      // Namco 163, 175, 340
        cyc_ss88006_block ss;     // Jaleco SS88006
        cyc_rambo_block rambo;    // Tengen RAMBO-1
        cyc_fme7_block fme7;      // Sunsoft FME-7 and 5B
        cyc_vrc7_block vrc7;
        uint8_t family_block[CYC_FAMILY_BLOCK_SIZE];
    };
};
static_assert(sizeof(cyc_cart_t) == offsetof(cyc_cart_t, family_block) + CYC_FAMILY_BLOCK_SIZE,
              "every family's record fits the family block, which ends the record");
static_assert(offsetof(cyc_cart_t, shift) == 133065 && offsetof(cyc_cart_t, family_block) == 133144 &&
                  sizeof(cyc_cart_t) == 133656,
              "the saved layout of the cartridge record");

extern cyc_cart_t cyc_cart;

// Which bus conflict a board's $8000-$FFFF register sees on the generic path.
enum cyc_bus_conflict : uint8_t {
    CYC_CONFLICT_NONE,
    CYC_CONFLICT_ALWAYS,
    CYC_CONFLICT_SUBMAPPER_2,  // only boards with submapper 2
};

// The battery-backed memory of a save region: up to three pieces, in order.
struct cyc_save_parts {
    struct piece {
        uint8_t* data;
        size_t size;
    };
    piece part[3];
    int count = 0;
    void add(uint8_t* data, size_t size) {
        if (size && count < 3) part[count++] = {data, size};
    }
};

// A board family's reactions. A null entry takes the generic path.
struct cyc_board_ops {
    void (*power_on)() = nullptr;  // initial registers and first sync; null: the NROM layout
    // Sees every write the board gets ($4020-$FFFF) before any generic path;
    // it hands what it does not claim to cyc_cart_write_generic.
    void (*cpu_write)(uint16_t address, uint8_t value) = nullptr;
    // Sees the writes below $4020 too (the PPU's and the APU's registers),
    // before they take effect.
    void (*low_write)(uint16_t address, uint8_t value) = nullptr;
    // The $8000-$FFFF register write of the generic path, with the value
    // after the bus conflict below.
    void (*reg_write)(uint16_t address, uint8_t value) = nullptr;
    cyc_bus_conflict conflict = CYC_CONFLICT_NONE;
    // $4020-$7FFF; value holds the open-bus value; true when driven. Null:
    // the generic work-RAM read.
    bool (*cpu_read)(uint16_t address, uint8_t* value) = nullptr;
    // The byte at $6000-$7FFF for a look without side effects (cyc_peek),
    // asked only while work RAM is present. Null: the banked work RAM.
    uint8_t (*wram_peek)(uint16_t address) = nullptr;
    // Where the memory that starts at $6000 ends: writes from here up (and
    // to $2000-$5FFF) reach devices, which an isolated call counts.
    uint16_t wram_end = 0x8000;
    void (*read_snoop)(uint16_t address, uint8_t value) = nullptr;
    void (*ppu_addr)(uint16_t vbus) = nullptr;
    // True while nothing the board does depends on the PPU addresses but
    // the last one: ppu_addr may then see only the address each run of
    // whole dots ends at, and the PPU may lag (null: never).
    bool (*ppu_addr_idle)() = nullptr;
    // For a board that follows only PPU A12 and the clock's cycle count (the
    // MMC3's scanline counter): the fewest A12 rises it must count before its
    // IRQ output can change, or its M2 tick start counting down to the IRQ
    // (UINT32_MAX: none can). Present and nonzero, the PPU may lag: ppu_addr
    // then sees each change of A12 at the cycle count it happened at, with
    // the address's other bits left out, and before the M2 tick that follows;
    // of a train of lows of one fetch group each (too short to count), only
    // the last low and the rise that ends it.
    uint32_t (*a12_rises_to_irq)() = nullptr;
    void (*ppu_fetch_done)(uint8_t rd) = nullptr;
    uint8_t (*chr_read)(uint16_t address) = nullptr;
    // Where a pattern address lands in the CHR buffer when the board places
    // it by more than the windows (pattern stores, pictures); null: chr_off.
    uint32_t (*pattern_offset)(uint16_t address) = nullptr;
    // CIRAM A10 by the nametable address and the board's registers alone.
    uint16_t (*ciram_a10)(uint16_t address) = nullptr;
    bool (*nt_read)(uint16_t address, uint8_t rd, uint8_t* value) = nullptr;
    bool (*nt_write)(uint16_t address, uint8_t value) = nullptr;
    void (*ppudata_read)() = nullptr;
    void (*m2_tick)() = nullptr;  // present: needs_m2_tick is set at power-on (the board may clear it)
    // True while the M2 tick has nothing to do until a CPU write to the
    // board, an A12 change it is told of or its own next tick changes that
    // (null: never). A lagging PPU's clock then leaves the tick out.
    bool (*m2_idle)() = nullptr;
    void (*disk_clock)() = nullptr;
    bool (*irq_out)() = nullptr;  // null: irq_out != 0
    double (*audio_level)() = nullptr;
    bool (*native_allowed)() = nullptr;  // null: always
    uint64_t (*hash)(uint64_t board_value) = nullptr;  // folds the family's own fields (after the common ones)
    void (*dump)(FILE* file) = nullptr;                // the family's own "cart." lines (before the common ones)
    uint64_t (*hash_memory)(uint64_t h) = nullptr;     // the family's memory beyond the machine's regions
    // Board-internal RAM (the first bytes of exram) in the memory hash and dump.
    uint16_t exram_size = 0;
    // Save region 0 (the cartridge's) or 1 (the Datach unit's EEPROM); null:
    // cyc_cart_nvram_parts.
    void (*save_parts)(int region, cyc_save_parts& parts) = nullptr;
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
// The battery-backed memory of a save region, by the board; the generic
// pieces are PRG NVRAM, then CHR NVRAM, both in region 0.
void cyc_cart_save_parts(int region, cyc_save_parts& parts);
void cyc_cart_nvram_parts(int region, cyc_save_parts& parts);
bool cyc_cart_has_famicom_audio();
// True when a saved record (its buffer pointers aside) may replace the
// running one: what the image and the board fixed at power-on is the same,
// every PRG and CHR window lies inside its buffer, a writable pattern window
// lies in CHR RAM (or CIRAM), and each EEPROM's address lies inside its chip.
bool cyc_cart_state_check(const cyc_cart_t& saved);
// Folds the board state into h; prints the "cart." lines.
uint64_t cyc_cart_hash(uint64_t h);
void cyc_cart_dump(FILE* file);

inline void cyc_cart_m2_tick() {
    if (cyc_board_active.m2_tick) cyc_board_active.m2_tick();
}
// While the PPU lags: the board's M2 tick does nothing now (m2_idle above),
// noted afresh where that can change: when the lag starts or resumes, after
// a write to the board, a catch-up that told it of A12, or a tick it took.
extern uint8_t cyc_cart_m2_idle;
inline void cyc_cart_note_m2_idle() {
    cyc_cart_m2_idle = cyc_board_active.m2_idle && cyc_board_active.m2_idle();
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
// Where a pattern store (or a picture) finds a pattern address: on most
// boards through the windows; MMC5 places it by what it has seen of the
// PPU's fetches (split screen, extended attributes, sprite or background
// register set).
inline uint32_t cyc_cart_pattern_offset(uint16_t address) {
    if (cyc_board_active.pattern_offset) return cyc_board_active.pattern_offset(address);
    return cyc_cart_chr_offset(address);
}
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

// The iNES / NES 2.0 loader (ines.h has its header rules). False leaves the
// installed cartridge untouched.
bool cyc_cart_load_ines(const uint8_t* data, size_t size);
struct cyc_fds_options;
// The disk system: an 8192-byte BIOS and a disk image, loaded into the drive
// by the options (the defaults when null). False, with the installed
// cartridge and disk untouched, when the BIOS is not 8192 bytes or the
// drive refuses the image.
bool cyc_cart_load_fds(const uint8_t* bios, size_t bios_size, const uint8_t* image, size_t image_size,
                       const cyc_fds_options* options);
