// fuzz_seeds FOLDER [IMAGE...]: the seed corpus. FOLDER/cart gets, for
// every board number the loader takes, a small image whose every 8 KB bank
// runs a loop that writes the usual board registers, and a copy of each
// image given; FOLDER/scripts gets an input script, a starts list and a
// project file.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "cyc/cart/cart.h"

namespace fs = std::filesystem;

namespace {

void write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

void cart_seeds(const fs::path& folder) {
    std::vector<cyc_test::board_image> boards = cyc_test::board_images();
    for (const cyc_test::board_image& b : boards) {
        char name[32];
        std::snprintf(name, sizeof name, "mapper_%03u.nes", b.mapper);
        write(folder / name, b.bytes);
    }
    std::printf("fuzz_seeds: %zu board images\n", boards.size());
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
