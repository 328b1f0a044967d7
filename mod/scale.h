// Phase 6 of the present: the base picture scaled to the 512 x 480 canvas
// with Scale2x, each output pixel then given the scene's colour treatment:
// a painted sky and warmer sand in flight stages, a grading of every pixel
// not under an unclaimed sprite in ground stages, nothing elsewhere.
#pragma once
#include <cstdint>

void ombrel_scale_picture(bool flight);
uint32_t ombrel_grade_ground_color(uint32_t color, int x, int line);
