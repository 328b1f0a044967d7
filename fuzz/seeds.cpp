// fuzz_seeds FOLDER [IMAGE...]: the seed corpus. FOLDER/cart gets, for
// every board number the loader takes, a small image whose every 8 KB bank
// runs a loop that writes the usual board registers, and a copy of each
// image given; FOLDER/fds gets a disk image of each layout; FOLDER/scripts
// gets an input script, a starts list, a project file and a capture log;
// FOLDER/settings the default config.ini and one with a value of every
// kind; FOLDER/json control-port request lines; FOLDER/state a state of
// each of those board images after a few frames, behind the byte that
// picks the image in fuzz_state; FOLDER/disk_save and FOLDER/ips saves of
// both kinds for the disk those targets load; FOLDER/artwork PNG files
// behind the byte that picks the artwork file (255: all of them).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cyc/app/png.h"
#include "cyc/cart/cart.h"
#include "cyc/disk/image.h"
#include "cyc/disk/ips.h"
#include "cyc/disk/save_format.h"
#include "cyc/machine/machine.h"
#include "cyc/runtime/frame.h"
#include "cyc/state/save_state.h"
#include "host/settings.h"
#include "support/board_images.h"
#include "cyc/state/hash.h"
#include "disk_fixture.h"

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

void disk_seeds(const fs::path& folder) {
    write(folder / "two_sides.fds", fuzz_two_sides());
    write(folder / "raw.fds", fuzz_disk_side(0, false, CYC_FDS_RAW_SIDE));
    write(folder / "crc_bearing.qd", fuzz_disk_side(0, true, CYC_FDS_QD_SIDE));
}

// The tracks of the fixture disk, side 1's file changed as a drive write
// would change it.
std::vector<std::vector<uint8_t>> fixture_tracks(const cyc_fds_image_layout& layout) {
    std::vector<std::vector<uint8_t>> tracks;
    for (uint32_t s = 0; s < layout.side_count; s++) {
        std::vector<uint8_t> t(cyc_fds_build_side_track(layout, s, false, false, nullptr, 0));
        cyc_fds_build_side_track(layout, s, false, false, t.data(), t.size());
        tracks.push_back(t);
    }
    const uint8_t data_block[] = {CYC_FDS_MARK, 0x04, 1, 2, 3};
    std::vector<uint8_t>& side = tracks[1];
    auto at = std::search(side.begin(), side.end(), std::begin(data_block), std::end(data_block)) + 2;
    for (uint8_t i = 0; i < 16; i++) at[i] = uint8_t(0xA0 + i);
    return tracks;
}

// Disk saves for the fixture disk, behind the byte that tells fuzz_disk_save
// whether to make the CRCs right: none, side 1, both sides.
void disk_save_seeds(const fs::path& folder) {
    std::vector<uint8_t> image = fuzz_two_sides();
    cyc_fds_image_layout layout;
    cyc_fds_image_parse(image.data(), image.size(), 0, &layout);
    cyc_disk_identity id = cyc_disk_identity_of(layout);
    std::vector<std::vector<uint8_t>> t = fixture_tracks(layout);
    cyc_fds_options options;
    cyc_fds_options_init(&options);
    const std::vector<std::vector<cyc_disk_save_record>> sets = {
        {},
        {{1, t[1].data(), uint32_t(t[1].size())}},
        {{0, t[0].data(), 400}, {1, t[1].data(), uint32_t(t[1].size())}},
    };
    for (size_t i = 0; i < sets.size(); i++) {
        std::vector<uint8_t> file;
        cyc_disk_save_build(id, options, sets[i], &file);
        for (uint8_t pick : {0, 1}) {
            file.insert(file.begin(), pick);
            write(folder / ("save_" + std::to_string(i) + "_" + std::to_string(pick) + ".fdssave"), file);
            file.erase(file.begin());
        }
    }
}

// Mesen saves against the fixture disk: none, the export of the changed
// side, a run and a truncation size.
void ips_seeds(const fs::path& folder) {
    std::vector<uint8_t> image = fuzz_two_sides();
    cyc_fds_image_layout layout;
    cyc_fds_image_parse(image.data(), image.size(), 0, &layout);
    std::vector<std::vector<uint8_t>> t = fixture_tracks(layout);
    std::vector<uint8_t> rebuilt = image, ips;
    cyc_disk_ips_side_image(t[1].data(), uint32_t(t[1].size()), rebuilt.data() + 16 + CYC_FDS_RAW_SIDE);
    std::string reason;
    cyc_disk_ips_encode(image.data(), rebuilt.data(), rebuilt.size(), &ips, &reason);
    write(folder / "changed.ips", ips);
    write(folder / "empty.ips", {'P', 'A', 'T', 'C', 'H', 'E', 'O', 'F'});
    write(folder / "run.ips", {'P', 'A', 'T', 'C', 'H', 0, 0, 0x60, 0, 0, 0, 30, 0x55, 0, 0, 4, 0, 1, 2, 'E', 'O', 'F',
                               0x02, 0x00, 0x00});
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

// Pixels with opaque, translucent and clear parts, greenish blocks for the
// cavern mask, and every cell of 2, 3 and 5 holding something opaque.
std::vector<uint8_t> artwork_pixels(int width, int height, int channels) {
    std::vector<uint8_t> p(size_t(width) * size_t(height) * size_t(channels));
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            uint8_t* px = &p[(size_t(y) * size_t(width) + size_t(x)) * size_t(channels)];
            bool green = (x / 9 + y / 11) % 3 == 0;
            px[0] = uint8_t(green ? 20 : x * 7);
            px[1] = uint8_t(green ? 120 : y * 5);
            px[2] = uint8_t(x ^ y);
            if (channels == 4) px[3] = uint8_t(x % 5 == 0 ? 255 : (x * y) % 3 == 0 ? 0 : 140);
        }
    return p;
}

void artwork_seed(const fs::path& path, uint8_t choice, int width, int height, int channels, size_t cut = 0) {
    std::vector<uint8_t> file = cyc_png_encode(artwork_pixels(width, height, channels).data(), width, height, channels);
    file.resize(file.size() - cut);
    file.insert(file.begin(), choice);
    write(path, file);
}

void artwork_seeds(const fs::path& folder) {
    artwork_seed(folder / "all_256x128.png", 255, 256, 128, 4);
    artwork_seed(folder / "all_30x12.png", 255, 30, 12, 4);
    artwork_seed(folder / "all_1x1.png", 255, 1, 1, 4);
    artwork_seed(folder / "all_rgb.png", 255, 20, 9, 3);
    artwork_seed(folder / "hero_16x16.png", 6, 16, 16, 4);
    artwork_seed(folder / "orb_cut.png", 9, 12, 12, 4, 30);
}

void json_seeds(const fs::path& folder) {
    const char* lines[] = {
        "ping",
        "{\"cmd\":\"state\",\"id\":7}",
        "{\"cmd\":\"screenshot\",\"layer\":\"ui\",\"path\":\"\\/tmp\\/caf\\u00e9 \\ud83d\\ude00.png\"}",
        "{\"cmd\":\"read_ram\",\"id\":\"0x1f\",\"addr\":\"0xFFFF\",\"len\":010}",
        "{\"cmd\":\"key\",\"name\":\"say \\\"hi\\\" \\t\\n\\\\\",\"frames\":true}",
    };
    int n = 0;
    for (const char* line : lines) write_text(folder / ("line" + std::to_string(n++) + ".txt"), line);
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
    fs::create_directories(root / "disk_save");
    fs::create_directories(root / "ips");
    fs::create_directories(root / "settings");
    fs::create_directories(root / "state");
    fs::create_directories(root / "artwork");
    fs::create_directories(root / "json");
    std::vector<cyc_test::board_image> boards = cyc_test::board_images();
    cart_seeds(root / "cart", boards);
    disk_seeds(root / "fds");
    disk_save_seeds(root / "disk_save");
    ips_seeds(root / "ips");
    state_seeds(root / "state", boards);
    for (int i = 2; i < argc; i++) fs::copy_file(argv[i], root / "cart" / fs::path(argv[i]).filename());
    script_seeds(root / "scripts");
    settings_seeds(root / "settings");
    artwork_seeds(root / "artwork");
    json_seeds(root / "json");
    return 0;
}
