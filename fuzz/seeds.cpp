// fuzz_seeds FOLDER [IMAGE...]: the seed corpus. FOLDER/cart gets, for
// every board number the loader takes, a small image whose every 8 KB bank
// runs a loop that writes the usual board registers, and a copy of each
// image given; FOLDER/fds gets a disk image of each layout; FOLDER/scripts
// gets an input script, a starts list, a project file and a capture log;
// FOLDER/settings the default config.ini and one with a value of every
// kind; FOLDER/state a state of each of those board images after a few
// frames, behind the byte that picks the image in fuzz_state.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cyc/cart/cart.h"
#include "cyc/disk/image.h"
#include "cyc/machine/machine.h"
#include "cyc/runtime/frame.h"
#include "cyc/state/save_state.h"
#include "host/settings.h"
#include "support/board_images.h"
#include "cyc/state/hash.h"

namespace fs = std::filesystem;

namespace {

void write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

void cart_seeds(const fs::path& folder, const std::vector<cyc_test::board_image>& boards) {
    for (const cyc_test::board_image& b : boards) {
        char name[32];
        std::snprintf(name, sizeof name, "mapper_%03u.nes", b.mapper);
        write(folder / name, b.bytes);
    }
    std::printf("fuzz_seeds: %zu board images\n", boards.size());
}

void state_seeds(const fs::path& folder, const std::vector<cyc_test::board_image>& boards) {
    for (size_t i = 0; i < boards.size(); i++) {
        const std::vector<uint8_t>& image = boards[i].bytes;
        cyc_cart_load_ines(image.data(), image.size());
        cyc_set_console(0);
        cyc_power_on(0);
        cyc_runner_reset();
        for (int frame = 0; frame < 3; frame++) cyc_run_frame();
        std::vector<uint8_t> state;
        char message[256];
        if (!cyc_state_save_buffer(&state, message, sizeof message)) {
            std::fprintf(stderr, "fuzz_seeds: mapper %u: %s\n", boards[i].mapper, message);
            continue;
        }
        state.insert(state.begin(), uint8_t(i));
        char name[32];
        std::snprintf(name, sizeof name, "mapper_%03u.state", boards[i].mapper);
        write(folder / name, state);
    }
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
    write_text(folder / "capture.txt", capture_seed());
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
    fs::create_directories(root / "state");
    std::vector<cyc_test::board_image> boards = cyc_test::board_images();
    cart_seeds(root / "cart", boards);
    disk_seeds(root / "fds");
    state_seeds(root / "state", boards);
    for (int i = 2; i < argc; i++) fs::copy_file(argv[i], root / "cart" / fs::path(argv[i]).filename());
    script_seeds(root / "scripts");
    settings_seeds(root / "settings");
    return 0;
}
