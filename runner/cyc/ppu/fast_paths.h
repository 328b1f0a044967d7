// The PPU's fast paths, all behind one seam: the path the half-steps take
// (cyc_ppu_quiet), chosen in path.cpp. Each is built from the reference's
// steps (cyc_ppu_reference, ppu_parts.h) and leaves exactly the state the
// reference would leave:
//   - the quiet path (path.cpp): rendering off and nothing pending;
//   - the reference at rest (dot.cpp with AtRest): the port's work left out;
//   - the runs of whole dots (runs.cpp, the sprite side's share in
//     sprite_runs.cpp), by which a lagging PPU (lag.cpp) catches up; they
//     take a dot only where its path is quiet or at rest.
// cyc_ppu_force_full keeps every half-step on the reference, in step with
// the clock; the lag tests compare the two frame by frame and cycle by
// cycle. Nothing outside runner/cyc/ppu/ includes this header but the tests.
#pragma once
#include <cstdint>

#include "ppu_parts.h"

// The path of the coming half-step, chosen afresh when cyc_ppu_quiet is
// undecided (path.cpp).
cyc_ppu_path cyc_ppu_current_path();

// The quiet first half-step's work that depends on the dot: the sprite
// side's late dots, the backdrop pixel, the picture (path.cpp).
void cyc_ppu_quiet_dot(cyc_ppu_t& p, unsigned kind, unsigned line_kind);

// Runs up to `most` whole dots (both half-steps each) in one go where the
// PPU's state allows (runs.cpp); returns how many, 0 when it cannot here.
unsigned cyc_ppu_run_dots(unsigned most);

// The sprite side's share of `count` whole sprite fetch slots in a run, the
// PPU standing at the dot before the first and no secondary OAM reset
// counting down (sprite_runs.cpp).
void cyc_ppu_sprite_fetch_slots(unsigned count);
// In a run, a visible line's clear dots (Evaluate false, up to 64) or
// evaluation dots from `first` to at most `last`, as long as they run
// without anything but the commonest work; returns how many it ran.
template <bool Evaluate>
unsigned cyc_ppu_sprite_stretch(unsigned first, unsigned last);

// The open-bus decay of `steps` dots in one go.
inline void cyc_ppu_decay_by(unsigned steps) {
    auto& p = cyc_ppu;
    while (p.io_bus && steps) {
        // The clock reaches the deadline after `due` counts; none equal to
        // the clock now is ever reached.
        uint64_t due = p.io_decay_next - p.io_decay_clock;
        if (due - 1 >= steps) {
            p.io_decay_clock += steps;
            return;
        }
        p.io_decay_clock += due;
        steps -= unsigned(due);
        cyc_ppu_decay_due();
    }
}
