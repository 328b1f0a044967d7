// Sprite groups written as rows (dx, dy, tile, attribute) from an origin,
// and the hero poses the recognition tests place.
#pragma once
#include <vector>

namespace ombrel_test {

struct sprite_row {
    int dx, dy, tile, attribute;
};
using sprite_rows = std::vector<sprite_row>;

// Into the double's OAM from sprite `first` on, one per row, at the
// origin (x, top line y); the next free sprite.
int put_rows(int first, const sprite_rows& rows, int x, int y);

// Palette bits that are 0 take q (the second player's palette is 1).
sprite_rows with_palette(sprite_rows rows, int q);

extern const sprite_rows FLIGHT_POSE_0, FLIGHT_POSE_3, GROUND_POSE_0;

}  // namespace ombrel_test
