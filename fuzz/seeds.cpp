// fuzz_seeds FOLDER [IMAGE...]: the seed corpus. FOLDER/cart gets, for
// every board number the loader takes, a small image whose every 8 KB bank
// runs a loop that writes the usual board registers, and a copy of each
// image given; FOLDER/fds gets a disk image of each layout; FOLDER/scripts
// gets an input script, a starts list and a project file; FOLDER/settings
// the default config.ini and one with a value of every kind.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "cyc/cart/cart.h"
#include "cyc/disk/image.h"
#include "host/settings.h"

namespace fs = std::filesystem;

namespace {

// LDX #0; loop: INX; STX to $8000, $8001, $A000, $C000, $E001, $6000,
// $5000, $4100, $2000, $2001; CLV; BVC loop. Rendering comes and goes with
// $2001, so the PPU fetches through the board too. The branch keeps the
// loop whole wherever the bank is mapped.
const std::vector<uint8_t> register_loop = {
    0xA2, 0x00, 0xE8, 0x8E, 0x00, 0x80, 0x8E, 0x01, 0x80, 0x8E, 0x00, 0xA0, 0x8E, 0x00, 0xC0, 0x8E, 0x01, 0xE0,
    0x8E, 0x00, 0x60, 0x8E, 0x00, 0x50, 0x8E, 0x00, 0x41, 0x8E, 0x00, 0x20, 0x8E, 0x01, 0x20, 0xB8, 0x50, 0xDE,
};

constexpr uint32_t KB = 1024;

// An iNES image with the loop at the start of every 8 KB bank and every
// vector pointing at $E000, so whichever bank is mapped last runs it.
std::vector<uint8_t> image(unsigned mapper, uint32_t prg, uint32_t chr, bool battery) {
    std::vector<uint8_t> bytes(16 + prg + chr, 0);
    const uint8_t header[16] = {'N', 'E', 'S', 0x1A, uint8_t(prg / (16 * KB)), uint8_t(chr / (8 * KB)),
                                uint8_t((mapper & 0x0F) << 4 | (battery ? 2 : 0)), uint8_t(mapper & 0xF0)};
    std::copy(std::begin(header), std::end(header), bytes.begin());
    for (uint32_t bank = 0; bank < prg; bank += 8 * KB) {
        std::copy(register_loop.begin(), register_loop.end(), bytes.begin() + 16 + bank);
        for (uint32_t v = 8 * KB - 6; v < 8 * KB; v += 2) {
            bytes[16 + bank + v] = 0x00;
            bytes[16 + bank + v + 1] = 0xE0;
        }
    }
    return bytes;
}

void write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

struct size_pair {
    uint32_t prg, chr;
};

void cart_seeds(const fs::path& folder) {
    const size_pair sizes[] = {{32 * KB, 8 * KB}, {32 * KB, 0}, {128 * KB, 128 * KB}, {512 * KB, 0}};
    int made = 0;
    for (unsigned mapper = 0; mapper < 256; mapper++)
        for (const size_pair& s : sizes) {
            std::vector<uint8_t> bytes = image(mapper, s.prg, s.chr, true);
            if (!cyc_cart_load_ines(bytes.data(), bytes.size())) continue;
            char name[32];
            std::snprintf(name, sizeof name, "mapper_%03u.nes", mapper);
            write(folder / name, bytes);
            made++;
            break;
        }
    std::printf("fuzz_seeds: %d board images\n", made);
}

// A side's blocks: the disk header, the file count, and one file of 16
// bytes (its header, then its data), each followed by its CRC when the
// layout keeps them.
std::vector<uint8_t> disk_side(uint8_t side_number, bool with_crc, uint32_t side_size) {
    std::vector<uint8_t> header(56, 0);
    header[0] = 0x01;
    std::copy_n("*NINTENDO-HVC*", 14, header.begin() + 1);
    header[21] = side_number;
    const std::vector<uint8_t> blocks[] = {
        header,
        {0x02, 0x01},
        {0x03, 0x00, 0x00, 'S', 'E', 'E', 'D', ' ', ' ', ' ', ' ', 0x00, 0x60, 0x10, 0x00, 0x00},
        {0x04, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
    };
    std::vector<uint8_t> side;
    for (const std::vector<uint8_t>& block : blocks) {
        side.insert(side.end(), block.begin(), block.end());
        if (!with_crc) continue;
        uint16_t crc = cyc_fds_crc16_byte(0, CYC_FDS_MARK);
        for (uint8_t b : block) crc = cyc_fds_crc16_byte(crc, b);
        side.push_back(uint8_t(crc));
        side.push_back(uint8_t(crc >> 8));
    }
    side.resize(side_size, 0);
    return side;
}

void disk_seeds(const fs::path& folder) {
    std::vector<uint8_t> fwnes = {'F', 'D', 'S', 0x1A, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (uint8_t s : {0, 1}) {
        std::vector<uint8_t> side = disk_side(s, false, CYC_FDS_RAW_SIDE);
        fwnes.insert(fwnes.end(), side.begin(), side.end());
    }
    write(folder / "two_sides.fds", fwnes);
    write(folder / "raw.fds", disk_side(0, false, CYC_FDS_RAW_SIDE));
    write(folder / "crc_bearing.qd", disk_side(0, true, CYC_FDS_QD_SIDE));
}

void script_seeds(const fs::path& folder) {
    write_text(folder / "input.txt", "# pads\n0 A+B\n30 1:START\n40 2:up down\n50 -\n60 DISK_EJECT\n"
                                     "70 DISK_INSERT 1B\n80 DISK_SELECT A\n90 DISK_ACTION\n");
    write_text(folder / "starts.txt", "# starts\n4k:03:8000 12\n4k:07:FFFA\n01:E123 4\nF000 9\n");
    write_text(folder / "project.toml", "title = \"t \\\"q\\\"\"  # c\nshort_id = \"t\"\nconsole = \"nes\"\n"
                                        "[[unit]]\npage = 3\nwindow = 0x8000\n"
                                        "[[hook]]\nname = \"t.x\"\naddress = 0x8010\nverify = 4\npage = 3\n");
    write_text(folder / "range.txt", "5:9");
    write_text(folder / "event.txt", "200:insert=1B");
}

void settings_seeds(const fs::path& folder) {
    host_settings_t settings;
    host_settings_defaults(&settings);
    write_text(folder / "default.ini", host_settings_text(settings, nullptr));
    write_text(folder / "kinds.ini", "; note\r\n[display]\nWindowScale = 12\nLinearFilter = x\n[Input]\n"
                                     "Player1Source = 2\nPlayer1Device = 03000000de280000\n[FDS]\nAutoSwap = on\n"
                                     "Bios = a=b.rom\n[Keyboard.Shortcuts]\ndisk = esc\n[Gamepad.Player2]\n"
                                     "a = a+b\nb = lefttrigger+\nc\n[Game]\nViewMode = 1\nWaterMotion = 0\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: fuzz_seeds FOLDER [IMAGE...]\n", stderr);
        return 2;
    }
    fs::path root = argv[1];
    fs::create_directories(root / "cart");
    fs::create_directories(root / "scripts");
    fs::create_directories(root / "fds");
    fs::create_directories(root / "settings");
    cart_seeds(root / "cart");
    disk_seeds(root / "fds");
    for (int i = 2; i < argc; i++) fs::copy_file(argv[i], root / "cart" / fs::path(argv[i]).filename());
    script_seeds(root / "scripts");
    settings_seeds(root / "settings");
    return 0;
}
