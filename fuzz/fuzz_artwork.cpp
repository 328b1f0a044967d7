// Any bytes as artwork: the first byte picks one file of the set (0-58) or,
// from 59 up, every file at once (each name a link to the one input file);
// the rest is the file. It is decoded, held to the size rules and derived
// (boxes, extents, frames, the cavern tiles and mask), every pixel read
// inside its image under the sanitizers' eyes, then released.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "mod/assets.h"

namespace fs = std::filesystem;

namespace {

struct folder {
    fs::path root;  // holds assets/
    int linked = -1;
    folder() {
        char name[] = "/tmp/fuzz_artwork.XXXXXX";
        if (!mkdtemp(name)) std::abort();
        root = name;
        fs::create_directories(root / "assets");
    }
    ~folder() { fs::remove_all(root); }

    // The links for `choice`: one file, or all of them.
    void link(int choice) {
        if (choice == linked) return;
        const char* name = nullptr;
        ombrel_image* image = nullptr;
        for (int i = 0; ombrel_asset_entry(i, &name, &image); i++) {
            fs::path link = root / "assets" / name;
            fs::remove(link);
            if (choice >= OMBREL_ASSET_COUNT || choice == i) fs::create_symlink("input", link);
        }
        linked = choice;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static folder work;
    if (size == 0) return 0;
    std::ofstream(work.root / "assets" / "input", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
    work.link(data[0] >= OMBREL_ASSET_COUNT ? OMBREL_ASSET_COUNT : data[0]);
    ombrel_assets_load_from((work.root.string() + "/").c_str());
    ombrel_assets_release();
    return 0;
}
