// A scene for the compositor's drawing steps: the picture double installed
// and cleared (backgrounds and sprites shown on every line, every sprite
// off screen), the snapshot taken from it, every list empty, the canvas
// filled with one colour, and artwork whose pixels encode their own
// coordinates, so that a canvas pixel tells which source pixel it shows.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mod/assets.h"

namespace ombrel_test {

constexpr uint32_t CANVAS_FILL = 0xFF102030;

// Pixel (x, y): R = x mod 256, G = y mod 256, B = x / 256 + 16 (y / 256),
// alpha as given.
uint32_t coord_colour(int x, int y);  // ARGB, opaque
struct coord {
    int x, y;
    bool operator==(const coord&) const = default;
};
coord coord_at(int cx, int cy);  // decoded from the canvas

class art_scene : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Points the image's record at a coordinate-encoding picture.
    void coord_art(ombrel_image& image, int width, int height, uint8_t alpha = 255);
    // A plain picture of one colour.
    void plain_art(ombrel_image& image, int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
    // Takes the snapshot from the double after a test changed it.
    void snap();

private:
    std::vector<std::vector<uint8_t>> pixels_;
    std::vector<ombrel_image*> images_;
};

}  // namespace ombrel_test
