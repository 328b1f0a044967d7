/*
 * Gives each drawing test a known, empty scene in the compositor's global state, and undoes it
 * afterwards. Set-up clears the lists, claims and canvas around the installed picture double, and
 * takes the snapshot last. The artwork helpers point global image records at pixels the fixture
 * owns, and coord_at turns a drawn canvas pixel back into its source position.
 */
#include "art_fixture.h"

#include <algorithm>
#include <cstring>

#include "mod/pictures.h"
#include "mod/priority.h"
#include "mod/snapshot.h"
#include "mod/sprite_lists.h"
#include "picture_double.h"

namespace ombrel_test {

uint32_t coord_colour(int x, int y) {
    return 0xFF000000u | uint32_t(x & 255) << 16 | uint32_t(y & 255) << 8 | uint32_t((x >> 8) + 16 * (y >> 8));
}

coord coord_at(int cx, int cy) {
    // Undoes coord_colour: (300, 5) is stored as R 44, G 5, B 1 and read back as 44 + 256 * 1 and
    // 5. Each high part has four bits, so coordinates up to 4095 survive.
    uint32_t c = ombrel_canvas[cy * OMBREL_CANVAS_W + cx];
    int high = c & 255;
    return {int(c >> 16 & 255) + 256 * (high & 15), int(c >> 8 & 255) + 256 * (high >> 4)};
}

void art_scene::SetUp() {
    picture_clear();
    picture_install();
#define OMBREL_CLEAR_LIST(type, list, count, capacity) count = 0;
    OMBREL_OBJECT_LISTS(OMBREL_CLEAR_LIST)
#undef OMBREL_CLEAR_LIST
    ombrel_hero_count = 0;
    ombrel_special_hero = 0;
    ombrel_late_guardian_count = 0;
    std::memset(ombrel_claimed, 0, sizeof ombrel_claimed);
    std::memset(ombrel_special_claimed, 0, sizeof ombrel_special_claimed);
    std::memset(ombrel_text_sprites, 0, sizeof ombrel_text_sprites);
    std::memset(ombrel_sprite_proximity, 0, sizeof ombrel_sprite_proximity);
    std::memset(ombrel_sprite_layer, 0, sizeof ombrel_sprite_layer);
    ombrel_scene_ground = 0;
    std::fill(std::begin(ombrel_canvas), std::end(ombrel_canvas), CANVAS_FILL);
    snap();
}

void art_scene::TearDown() {
    // The records are global but their pixels die with the fixture, so they are emptied to leave
    // no dangling pointers.
    for (ombrel_image* image : images_) *image = {};
    picture_uninstall();
}

void art_scene::snap() { ombrel_take_snapshot(); }

void art_scene::coord_art(ombrel_image& image, int width, int height, uint8_t alpha) {
    // Growing the outer vector moves the inner ones without moving their buffers, so images made
    // earlier keep valid pointers.
    std::vector<uint8_t>& p = pixels_.emplace_back(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            uint32_t c = coord_colour(x, y);
            uint8_t* t = &p[(size_t(y) * size_t(width) + size_t(x)) * 4];
            t[0] = uint8_t(c >> 16), t[1] = uint8_t(c >> 8), t[2] = uint8_t(c), t[3] = alpha;
        }
    image = {p.data(), width, height};
    images_.push_back(&image);
}

void art_scene::plain_art(ombrel_image& image, int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    std::vector<uint8_t>& p = pixels_.emplace_back(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < p.size(); i += 4) p[i] = r, p[i + 1] = g, p[i + 2] = b, p[i + 3] = a;
    image = {p.data(), width, height};
    images_.push_back(&image);
}

}  // namespace ombrel_test
