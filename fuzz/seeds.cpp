// fuzz_seeds FOLDER [IMAGE...]: the seed corpus. FOLDER/cart gets, for
// every board number the loader takes, a small image whose every 8 KB bank
// runs a loop that writes the usual board registers, and a copy of each
// image given; FOLDER/scripts gets an input script, a starts list, a
// project file and a capture log.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "cyc/cart/cart.h"
#include "cyc/state/hash.h"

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

// A capture log of a routine at $0300 that rewrites its operand and is
// stored into, in every line form.
std::string capture_seed() {
    std::vector<uint8_t> data(1026, 0xEA);
    const uint8_t routine[] = {0xA9, 0x01, 0x8D, 0x01, 0x03, 0xD0, 0xF9, 0x60};
    std::copy(std::begin(routine), std::end(routine), data.begin() + 0x300);
    char head[64];
    std::snprintf(head, sizeof head, "code 0000 %08X 12 0300,0302,0305,0307\ndata ", cyc_fnv1a32(data.data(), data.size()));
    std::string text = std::string("# capture\ninsn 0300 A901 5\ninsn 0300 A902 7\ninsn 0302 8D0103 12\n") + head;
    for (uint8_t b : data) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", b);
        text += pair;
    }
    return text + "\nvolatile 0301 05 DEADBEEF 2\n";
}

void script_seeds(const fs::path& folder) {
    write_text(folder / "input.txt", "# pads\n0 A+B\n30 1:START\n40 2:up down\n50 -\n60 DISK_EJECT\n"
                                     "70 DISK_INSERT 1B\n80 DISK_SELECT A\n90 DISK_ACTION\n");
    write_text(folder / "starts.txt", "# starts\n4k:03:8000 12\n4k:07:FFFA\n01:E123 4\nF000 9\n");
    write_text(folder / "project.toml", "title = \"t \\\"q\\\"\"  # c\nshort_id = \"t\"\nconsole = \"nes\"\n"
                                        "[[unit]]\npage = 3\nwindow = 0x8000\n"
                                        "[[hook]]\nname = \"t.x\"\naddress = 0x8010\nverify = 4\npage = 3\n");
    write_text(folder / "capture.txt", capture_seed());
    write_text(folder / "range.txt", "5:9");
    write_text(folder / "event.txt", "200:insert=1B");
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
    cart_seeds(root / "cart");
    for (int i = 2; i < argc; i++) fs::copy_file(argv[i], root / "cart" / fs::path(argv[i]).filename());
    script_seeds(root / "scripts");
    return 0;
}
