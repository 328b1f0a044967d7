// What the compositor's tests share: the picture double installed and
// cleared, no artwork loaded from disk (a test gives the images it needs,
// as plain opaque pictures), and the two stage tiles.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "mod/assets.h"
#include "picture_double.h"

namespace ombrel_test {

class Enhanced : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// A width x height image of one RGBA colour, owned by the artwork set.
void give_art(ombrel_image& image, int width = 16, int height = 16, uint32_t rgba = 0xFFFFFFFF);
// Every image of the set, as give_art makes it.
void give_all_art();
void flight_stage();  // tile 4 of the double's table $0000 takes the stage fingerprints
void ground_stage();
// ombrel_present on the double with EnhancedGraphics on; the canvas.
const uint32_t* present_enhanced();
// FNV-1a-32 of a picture's words, byte by byte.
uint32_t picture_hash(const uint32_t* pixels, int width, int height);
// With OMBREL_PICTURE_DIR set, the picture as NAME.png there, to look at.
void keep_picture(const char* name, const uint32_t* pixels, int width, int height);

}  // namespace ombrel_test
