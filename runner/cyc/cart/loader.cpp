// iNES / NES 2.0 image loader: reads the header (ines.h), refuses what the
// machine does not support, copies PRG and CHR into power-of-two buffers and
// powers the board. A refusal leaves the installed cartridge untouched.
#include <cstring>
#include <memory>
#include <new>

#include "../disk/sides.h"
#include "cart.h"
#include "ines.h"

namespace {

// These index cyc_ines_header::sizes and must keep the order used in ines.cpp. install() copies
// the whole array into cyc_cart.sizes, so the same indices hold there too.
enum : int { PRG_ROM, CHR_ROM, PRG_RAM, PRG_NVRAM, CHR_RAM, CHR_NVRAM };
constexpr uint32_t KB = 1024;

// The buffers behind cyc_cart.prg_rom and cyc_cart.chr.
std::unique_ptr<uint8_t[]> prg_buffer;
// cyc_cart holds plain pointers into these two buffers; ownership stays here, and the memory lives
// until the next successful load replaces it.
std::unique_ptr<uint8_t[]> chr_buffer;

// An exact power is returned as it is, and 40960 gives 65536. Zero gives 1. Callers pass 32-bit
// sizes, so p cannot overflow.
uint64_t pow2_at_least(uint64_t n) {
    uint64_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

// The header facts the board rules read.
struct layout {
    // Held by reference, so a layout must not outlive the header it was made from.
    const cyc_ines_header& h;
    uint32_t prg() const { return h.sizes[PRG_ROM]; }
    uint32_t chr_rom() const { return h.sizes[CHR_ROM]; }
    uint32_t chr_total() const { return h.sizes[CHR_ROM] + h.sizes[CHR_RAM] + h.sizes[CHR_NVRAM]; }
    uint32_t wram() const { return h.sizes[PRG_RAM] + h.sizes[PRG_NVRAM]; }
    unsigned sub() const { return h.submapper; }
};

bool mmc1_fits(const layout& l) {
    if (l.h.four_screen || l.chr_total() > 128 * KB || l.prg() > 512 * KB || l.wram() > 32 * KB)
        return false;
    if (l.prg() > 256 * KB && l.chr_total() > 8 * KB) return false;
    // Only NES 2.0 headers are held to this pairing, because an iNES 1.0 size may be just a
    // default. A mapper 1 image with 128 KB of CHR ROM and byte 8 at zero is given 32 KB of work
    // RAM and would otherwise be refused here.
    if (l.h.nes2 && l.wram() > 8 * KB && l.chr_total() > 8 * KB &&
        !(l.wram() == 16 * KB && l.chr_total() <= 64 * KB))
        return false;
    switch (l.sub()) {
    case 0: case 3: case 7: return true;
    case 1: return l.prg() == 512 * KB && l.chr_total() == 8 * KB && l.wram() == 8 * KB;
    case 2: return l.prg() <= 256 * KB && l.chr_total() == 8 * KB && l.wram() == 16 * KB;
    case 4: return l.chr_total() == 8 * KB && l.wram() == 32 * KB;
    case 5: return l.prg() == 32 * KB;
    default: return false;
    }
}

bool sub_below_2(const layout& l) { return l.sub() < 2; }
bool sub_below_3(const layout& l) { return l.sub() < 3; }
bool sub_below_4(const layout& l) { return l.sub() < 4; }

bool mmc5_fits(const layout& l) {
    const auto& s = l.h.sizes;
    if (l.prg() > 1024 * KB || l.chr_rom() > 1024 * KB || l.sub() != 0 || l.h.four_screen) return false;
    auto chip = [](uint32_t n) { return n == 8 * KB || n == 32 * KB; };
    // With both kinds present each is judged as a chip of its own, so 8 KB + 32 KB passes although
    // a total of 40 KB is not in the list below.
    if (s[PRG_RAM] && s[PRG_NVRAM]) return chip(s[PRG_RAM]) && chip(s[PRG_NVRAM]);
    uint32_t w = l.wram();
    return w == 0 || w == 8 * KB || w == 16 * KB || w == 32 * KB || w == 64 * KB || w == 128 * KB;
}

bool bandai_fcg_fits(const layout& l) {
    uint32_t nvram = l.h.sizes[PRG_NVRAM];
    return (l.sub() == 0 || l.sub() == 4 || l.sub() == 5) && l.h.sizes[PRG_RAM] == 0 &&
           (nvram == 0 || (nvram == 256 && l.sub() != 4)) && l.prg() <= 256 * KB &&
           l.chr_rom() <= 256 * KB;
}

bool small_wram_fits(const layout& l) {
    return l.sub() == 0 && l.wram() <= 8 * KB && !l.h.four_screen;
}

bool namco163_fits(const layout& l) {
    return l.chr_rom() && l.sub() <= 5 && !l.h.four_screen && l.wram() <= 8 * KB &&
           (l.sub() != 1 || l.wram() == 0);
}

// Keeps mapper 20 out of the iNES path; cyc_cart_load_fds sets that number itself and does not
// consult these rules.
bool never(const layout&) { return false; }

bool irem_g101_fits(const layout& l) { return l.sub() <= 1 && !l.h.four_screen; }

bool ntdec_fits(const layout& l) {
    return l.sub() == 0 && l.chr_rom() <= 8 * KB && l.prg() == 64 * KB && l.wram() == 0 &&
           !l.h.four_screen;
}

bool sunsoft4_fits(const layout& l) { return small_wram_fits(l) && l.chr_rom(); }

bool irem_74161_fits(const layout& l) {
    return (l.sub() == 0 || l.sub() == 1 || l.sub() == 3) && !l.h.four_screen;
}

bool oeka_kids_fits(const layout& l) {
    return !l.chr_rom() && l.h.sizes[CHR_RAM] == 32 * KB && l.sub() == 0 && l.prg() <= 128 * KB;
}

bool txsrom_fits(const layout& l) { return l.sub() == 0 && !l.h.four_screen; }

// For mapper 153 without CHR ROM, read_ines1 fills in exactly this: 8 KB of NVRAM whatever the
// battery bit, and 8 KB of CHR RAM.
bool ba_jump2_fits(const layout& l) {
    const auto& s = l.h.sizes;
    return !l.chr_rom() && !s[CHR_NVRAM] && s[CHR_RAM] == 8 * KB && s[PRG_NVRAM] == 8 * KB &&
           !s[PRG_RAM] && l.sub() == 0 && l.prg() <= 512 * KB;
}

bool datach_fits(const layout& l) {
    const auto& s = l.h.sizes;
    // The mask leaves out only bit 7 among the sizes a header can give, so NVRAM must be 0 or 128
    // bytes; 256 sets a masked bit and is refused.
    return !s[PRG_RAM] && l.sub() == 0 && (s[PRG_NVRAM] & 0x3FFF7F) == 0 && s[CHR_RAM] == 8 * KB &&
           !l.chr_rom() && !s[CHR_NVRAM] && l.prg() <= 256 * KB;
}

bool x24c01_fits(const layout& l) {
    return l.h.sizes[PRG_NVRAM] == 128 && !l.h.sizes[PRG_RAM] && l.sub() == 0 &&
           l.prg() <= 256 * KB && l.chr_rom() <= 256 * KB;
}

bool cnrom_protect_fits(const layout& l) {
    return l.chr_rom() == 8 * KB && (l.sub() == 0 || (l.sub() >= 4 && l.sub() <= 7)) &&
           l.prg() <= 32 * KB && l.wram() == 0;
}

// Submapper 0 is refused, but apply_board_rules has normally replaced it by now. An iNES 1.0 image
// with a battery becomes submapper 1 with 8 KB by default; one without becomes submapper 2 with no
// work RAM, and both pass.
bool namco175_fits(const layout& l) {
    if (!l.chr_rom() || l.h.four_screen) return false;
    if (l.sub() == 1) return l.wram() <= 8 * KB;
    return l.sub() == 2 && l.wram() == 0;
}

struct board_rule {
    uint16_t mapper;
    bool (*fits)(const layout&);
};

// Boards with limits of their own; every other board takes submapper 0 only.
constexpr board_rule board_rules[] = {
    {1, mmc1_fits},         {155, mmc1_fits},       {2, sub_below_3},
    {3, sub_below_3},       {7, sub_below_3},       {21, sub_below_3},
    {34, sub_below_3},      {85, sub_below_3},      {5, mmc5_fits},
    {16, bandai_fcg_fits},  {18, small_wram_fits},  {80, small_wram_fits},
    {82, small_wram_fits},  {207, small_wram_fits}, {552, small_wram_fits},
    {19, namco163_fits},    {20, never},            {23, sub_below_4},
    {25, sub_below_4},      {32, irem_g101_fits},   {40, ntdec_fits},
    {68, sunsoft4_fits},    {71, sub_below_2},      {206, sub_below_2},
    {232, sub_below_2},     {78, irem_74161_fits},  {96, oeka_kids_fits},
    {118, txsrom_fits},     {153, ba_jump2_fits},   {157, datach_fits},
    {159, x24c01_fits},     {185, cnrom_protect_fits}, {210, namco175_fits},
};

// Boards with CHR ROM and 8 KB of CHR RAM beside it.
bool rom_and_ram_fits(const layout& l) {
    const auto& s = l.h.sizes;
    if (l.sub() != 0 || s[CHR_RAM] != 8 * KB || s[CHR_NVRAM] != 0 || l.chr_rom() == 0) return false;
    // Mapper 77 must have the four-screen flag. read_ines1 sets it for iNES 1.0 images, while a
    // NES 2.0 header has to carry it.
    if (l.h.mapper == 77) return l.h.four_screen && l.chr_rom() <= 32 * KB && l.prg() <= 512 * KB;
    return !l.h.four_screen && l.chr_rom() <= 64 * KB;
}

bool board_fits(const layout& l) {
    const auto& s = l.h.sizes;
    // Must come before the CHR test below, which would refuse these two boards for having both ROM
    // and RAM.
    if (l.h.mapper == 77 || l.h.mapper == 119) return rom_and_ram_fits(l);
    bool chr_ram = s[CHR_RAM] + s[CHR_NVRAM] != 0;
    // Exactly one of CHR ROM and CHR RAM must be present: the sides are equal when there is both
    // or neither.
    if ((l.chr_rom() != 0) == chr_ram) return false;
    for (const board_rule& rule : board_rules)
        if (rule.mapper == l.h.mapper) return rule.fits(l);
    return l.sub() == 0;
}

bool supported(const cyc_ines_header& h) {
    layout l{h};
    if (h.console_type != 0 || !cyc_cart_board_supported(h.mapper)) return false;
    // Odd timing values are 1 (PAL) and 3 (Dendy); 0 (NTSC) and 2 (multi-region) go on.
    if (h.nes2 && (h.timing & 1)) return false;
    if (l.wram() > 128 * KB || h.sizes[CHR_RAM] + h.sizes[CHR_NVRAM] > 1024 * KB) return false;
    return board_fits(l);
}

std::unique_ptr<uint8_t[]> zeroed(uint64_t size) {
    // The trailing parentheses zero the array, so padding past the image data reads as 0. Failure
    // gives null instead of an exception, so callers must test the result.
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]());
}

// Memory starts as 0xFF, the erased state, and both lines start high, which is how an idle I2C bus
// rests. The size is 0 where the board uses no such chip.
void init_eeprom(cyc_eeprom& e, uint32_t size) {
    std::memset(e.mem, 0xFF, sizeof e.mem);
    e.size = uint16_t(size);
    e.scl = e.sda = 1;
}

// Clears the header part of the record and takes the new buffers.
void take_buffers(std::unique_ptr<uint8_t[]> prg, std::unique_ptr<uint8_t[]> chr) {
    // Assigning frees the previous cartridge's memory, so the caller must store the new pointers
    // in cyc_cart before anything reads through the old ones.
    prg_buffer = std::move(prg);
    chr_buffer = std::move(chr);
    // Clears from chr_is_ram to the end of the struct, so the member order of cyc_cart_t decides
    // what is reset. It has to run before the callers fill in their fields, or it would wipe them.
    std::memset(&cyc_cart.chr_is_ram, 0, sizeof(cyc_cart_t) - offsetof(cyc_cart_t, chr_is_ram));
}

void install(const cyc_ines_header& h, std::unique_ptr<uint8_t[]> prg, uint64_t prg_size,
             std::unique_ptr<uint8_t[]> chr, uint64_t chr_main, uint32_t chr_tail) {
    auto& c = cyc_cart;
    take_buffers(std::move(prg), std::move(chr));
    bool chr_rom = h.sizes[CHR_ROM] != 0;
    uint32_t k = chr_rom ? h.sizes[CHR_ROM] : h.sizes[CHR_RAM] + h.sizes[CHR_NVRAM];
    c.chr_is_ram = !chr_rom;
    std::memcpy(c.sizes, h.sizes, sizeof c.sizes);
    c.header_mapper = h.mapper;
    c.submapper = h.submapper;
    c.nes2 = h.nes2;
    c.four_screen = h.four_screen;
    c.header_vertical = h.header_vertical;
    c.battery = h.battery;
    c.trainer = h.trainer;
    c.timing = h.timing;
    c.data_offset = h.data_offset;
    c.prg_rom = prg_buffer.get();
    c.prg_rom_size = h.sizes[PRG_ROM];
    // Pages count the rounded buffer, while prg_rom_size keeps the true length: 40 KB of PRG sits
    // in 64 KB and gives 16 pages, not 10.
    c.prg_pages = uint32_t(prg_size / 4096);
    c.chr = chr_buffer.get();
    c.chr_size = k;
    c.chr_pages = uint32_t(chr_main / 1024);
    c.chr_ram_offset = chr_tail ? uint32_t(chr_main) : 0;
    // Three cases: CHR RAM after ROM counts only the tail, CHR ROM alone gives 0, and a board
    // without CHR ROM counts all its CHR memory.
    c.chr_ram_size = chr_tail ? chr_tail : chr_rom ? 0 : k;
    c.mapper = h.mapper;
    if (c.mapper == 153) std::memset(c.prg_ram, 0xFF, 8192);
    uint32_t nvram = h.sizes[PRG_NVRAM];
    bool eeprom_board = c.mapper == 16 || c.mapper == 159;
    // Mapper 157 has two chips: a fixed 256 bytes here, and the header's NVRAM size, 0 or 128, in
    // the second. Mappers 16 and 159 use only the first, sized by the header.
    init_eeprom(c.eeprom[0], c.mapper == 157 ? 256 : eeprom_board ? nvram : 0);
    init_eeprom(c.eeprom[1], c.mapper == 157 ? nvram : 0);
    c.wram_size = h.sizes[PRG_RAM] + h.sizes[PRG_NVRAM];
    c.mirroring = h.header_vertical;
}

}  // namespace

bool cyc_cart_load_ines(const uint8_t* data, size_t size) {
    cyc_ines_header h;
    // Reading the header also proves that PRG and CHR lie within size, which the copies below rely
    // on.
    if (!cyc_ines_read_header(data, size, &h) || !supported(h)) return false;

    uint64_t prg_size = pow2_at_least(h.sizes[PRG_ROM]);
    uint32_t chr_rom = h.sizes[CHR_ROM];
    uint32_t k = chr_rom ? chr_rom : h.sizes[CHR_RAM] + h.sizes[CHR_NVRAM];
    // At least 4 KB is allocated, so a smaller CHR size still yields four 1 KB pages.
    uint64_t chr_main = pow2_at_least(k < 4096 ? 4096 : k);
    uint32_t chr_tail = chr_rom ? h.sizes[CHR_RAM] : 0;  // CHR RAM after CHR ROM
    std::unique_ptr<uint8_t[]> prg = zeroed(prg_size);
    // CHR RAM follows the rounded ROM, not the raw ROM. With 64 KB of ROM and 8 KB of RAM the
    // buffer is 73728 bytes and the RAM starts at 65536.
    std::unique_ptr<uint8_t[]> chr = zeroed(chr_main + chr_tail);
    // Last point of refusal: the old cartridge is still whole here, and install() begins by
    // releasing it.
    if (!prg || !chr) return false;
    std::memcpy(prg.get(), data + h.data_offset, h.sizes[PRG_ROM]);
    std::memcpy(chr.get(), data + h.data_offset + h.sizes[PRG_ROM], chr_rom);

    install(h, std::move(prg), prg_size, std::move(chr), chr_main, chr_tail);
    cyc_cart_power_on();
    return true;
}

bool cyc_cart_load_fds(const uint8_t* bios, size_t bios_size, const uint8_t* image, size_t image_size,
                       const cyc_fds_options* options) {
    constexpr uint32_t BIOS_BYTES = 8 * KB, CHR_RAM_BYTES = 8 * KB, RAM_BYTES = 32 * KB;
    if (!bios || bios_size != BIOS_BYTES) return false;
    std::unique_ptr<uint8_t[]> prg = zeroed(BIOS_BYTES);
    std::unique_ptr<uint8_t[]> chr = zeroed(CHR_RAM_BYTES);
    // The disk image is loaded last in this chain, once the buffers are known to exist, because
    // nothing after it can fail. A bad BIOS or failed allocation thus returns before the disk code
    // is called.
    if (!prg || !chr || !cyc_fds_load_image(image, image_size, options)) return false;
    std::memcpy(prg.get(), bios, BIOS_BYTES);

    auto& c = cyc_cart;
    take_buffers(std::move(prg), std::move(chr));
    // No header exists here, so the fields install() would copy from one are set by hand; the page
    // counts below are 8 KB in units of 4 KB and 1 KB.
    c.header_mapper = c.mapper = 20;
    c.sizes[PRG_ROM] = BIOS_BYTES;
    c.sizes[PRG_RAM] = RAM_BYTES;
    c.sizes[CHR_RAM] = CHR_RAM_BYTES;
    c.header_vertical = 1;
    c.prg_rom = prg_buffer.get();
    c.prg_rom_size = BIOS_BYTES;
    c.prg_pages = 2;
    c.chr = chr_buffer.get();
    c.chr_size = CHR_RAM_BYTES;
    c.chr_pages = 8;
    c.chr_is_ram = 1;
    c.chr_ram_size = CHR_RAM_BYTES;
    c.wram_size = RAM_BYTES;
    c.mirroring = 1;
    cyc_cart_power_on();
    return true;
}
