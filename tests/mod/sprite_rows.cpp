/*
 * Turns rows of offsets into sprites of the picture double and holds the poses that several tests
 * share. Groups are chained by passing the returned sprite number to the next call.
 */
#include "sprite_rows.h"

#include "picture_double.h"

namespace ombrel_test {

int put_rows(int first, const sprite_rows& rows, int x, int y) {
    // Sprite memory stores the line before the first visible one, hence the - 1: y 40 with dy 8 is
    // stored as 47.
    for (const sprite_row& r : rows) picture_sprite(first++, x + r.dx, y + r.dy - 1, r.tile, r.attribute);
    return first;
}

// Works on its own copy. With q = 1, 0x40 becomes 0x41 while 0x42 keeps palette 2.
sprite_rows with_palette(sprite_rows rows, int q) {
    for (sprite_row& r : rows)
        if ((r.attribute & 3) == 0) r.attribute |= q;
    return rows;
}

const sprite_rows FLIGHT_POSE_0 = {{0, 0, 0x00, 0x02},  {0, 8, 0x02, 0x02},  {8, 0, 0x01, 0x02},
                                   {8, 8, 0x03, 0x02},  {8, 16, 0x04, 0x00}, {8, 24, 0x05, 0x00},
                                   {16, 0, 0x01, 0x42}, {16, 8, 0x03, 0x42}, {16, 16, 0x04, 0x40},
                                   {16, 24, 0x05, 0x40}, {24, 0, 0x00, 0x42}, {24, 8, 0x02, 0x42}};
const sprite_rows FLIGHT_POSE_3 = {{0, 0, 0x1B, 0x02},  {0, 8, 0x1D, 0x02},  {8, 0, 0x1C, 0x02},
                                   {8, 8, 0x1E, 0x02},  {8, 16, 0x1F, 0x02}, {16, 0, 0x1C, 0x42},
                                   {16, 8, 0x1E, 0x42}, {16, 16, 0x1F, 0x42}, {24, 0, 0x1B, 0x42},
                                   {24, 8, 0x1D, 0x42}};
const sprite_rows GROUND_POSE_0 = {{0, 0, 0x03, 0x42},  {0, 8, 0x06, 0x40},  {0, 8, 0x07, 0x42},
                                   {0, 16, 0x16, 0x40}, {8, 0, 0x02, 0x42},  {8, 8, 0x05, 0x40},
                                   {8, 16, 0x15, 0x40}, {8, 24, 0x18, 0x40}, {16, 8, 0x04, 0x42},
                                   {16, 24, 0x17, 0x40}};

}  // namespace ombrel_test
