// The sprite side of the picture unit and the pixel it outputs: secondary
// OAM clearing and sprite evaluation dot by dot (with the overflow search
// quirk), the sprite pattern fetches, the eight sprite units, the pixel
// multiplexer with priority and sprite-0 hit, and the OAM and palette
// corruption that switching rendering at the wrong moment causes.
//
// The reference's dots one by one; the rules they follow are in
// sprite_rules.h, the steady stretches of the runs of whole dots in
// sprite_runs.cpp. Evaluating means eval_bg or eval_spr is set (the copies
// of the show bits that gate fetches); rendering means show_bg or show_spr
// is set.
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "ppu_parts.h"
#include "sprite_rules.h"

namespace {

using namespace cyc_ppu_sprite_rules;

// A disable recorded: the row the secondary address points at will be corrupted.
void record_oam_corruption(cyc_ppu_t& p) {
    p.oamc_disabled = 0;
    p.oamc_disabled_now = 0;
    p.oamc_pending = 1;
    p.oamc_index = p.oam2_addr;
}

// When rendering comes back, OAM bytes 0-7 are copied over the recorded row.
void corrupt_oam_row(cyc_ppu_t& p) {
    p.oamc_pending = 0;
    if (!p.oamc_reenabled) {
        if (p.oamc_index >= 32) p.oamc_index = 0;
        unsigned row = p.oamc_index;
        std::memcpy(&p.oam[8 * row], &p.oam[0], 8);
        p.oam2[row] = p.oam2[0];
    }
    p.oamc_reenabled = 0;
}

// ---- dots 0-64: secondary OAM clear ----

template <bool AtRest>
void clear_dot(cyc_ppu_t& p, bool evaluating) {
    unsigned dot = p.dot;
    bool armed = !AtRest && (p.oamc_disabled_now | p.oamc_disabled);
    if (dot == 0) {
        if (evaluating) step_oam2_unless_full(p);
    } else if (dot & 1) {
        if (!evaluating) return;
        p.oam_buffer_in = p.scanline == 261 ? p.oam2[p.oam2_addr & 31] : 0xFF;
        if (dot == 1) {
            p.oam2_addr = 0;
            p.eval_tick = 0;
            p.eval_wrapped = 0;
        }
        if (armed) record_oam_corruption(p);
    } else if (!evaluating) {
        if (armed) record_oam_corruption(p);
    } else {
        if (p.scanline != 261) p.oam2[p.oam2_addr & 31] = p.oam_buffer;
        if (!AtRest && p.oamc_disabled) record_oam_corruption(p);
        step_oam2_unless_full(p);
        if (!AtRest && dot == 64 && p.oamc_disabled_now) {
            p.oamc_disabled = p.oamc_disabled_now = 0;
            p.oamc_pending = 1;
        }
    }
}

// ---- dots 65-256: evaluation ----

// Tick 0 compares a Y byte. Returns false when the dot ends without the
// common tail (a corrupted compare).
bool compare_y(cyc_ppu_t& p, uint8_t a, bool corrupt) {
    p.sprite_row = sprite_row_of(p.scanline, p.oam_buffer);
    bool out = p.scanline == 261 || p.eval_nine || p.sprite_row >= sprite_height(p);
    if (out) {
        if (p.dot == 66) p.next_has_s0 = 0;
        if (corrupt) {
            p.eval_odd_corrupt = 0;
            return false;
        }
        p.oam_addr = past_sprite_out_of_range(a, !p.eval_nine && p.oam2_full);
        return true;
    }
    if (p.oam2_full) {
        p.eval_nine = 1;
        p.oam_addr = uint8_t(a + 1);
        p.overflow = 1;
        p.eval_tick = 1;
        return true;
    }
    if (!p.eval_odd_corrupt) {
        p.oam_addr = uint8_t(a + 1);
        step_oam2(p);
    }
    if (p.dot == 66) p.next_has_s0 = 1;
    p.eval_tick = 1;
    return true;
}

// Ticks 1-3 copy the sprite's other bytes; the fourth is compared as if it were a Y.
void copy_rest(cyc_ppu_t& p, uint8_t a, bool corrupt) {
    if (p.eval_tick == 3) {
        int d = int(p.scanline) - p.oam_buffer;
        if (d >= 0 && d < int(sprite_height(p))) {
            if (!corrupt) p.oam_addr = uint8_t(p.oam2_full ? a + 4 : a + 1);
        } else if (p.oam2_full || !corrupt) {
            p.oam_addr = uint8_t((a + 1) & 0xFC);
        }
    } else if (!corrupt) {
        p.oam_addr = uint8_t(a + 1);
    }
    p.eval_tick = (p.eval_tick + 1) & 3;
    if (p.scanline != 261 && !p.oam2_full) step_oam2(p);
}

// A disable that lands on an evaluation dot bumps the secondary address to
// the next sprite and records the row.
void disable_during_evaluation(cyc_ppu_t& p, bool still) {
    p.oamc_disabled = 0;
    p.oamc_pending = 1;
    if (p.scanline != 261 && (p.oam2_addr & 3) && !p.eval_wrapped) {
        p.oam2_addr = uint8_t((p.oam2_addr & 0xFC) + 4);
        if (p.oam2_addr >= 32) {
            p.oam2_addr = 0;
            p.oam2_full = 1;
        }
    }
    p.oamc_index = p.dot == 256 ? still : p.oam2_addr;
    p.oamc_disabled_now = 0;
}

template <bool AtRest>
void evaluate_even(cyc_ppu_t& p) {
    uint8_t a = p.oam_addr;
    bool corrupt = p.eval_odd_corrupt || p.scanline == 261;
    uint8_t b;
    bool still = true;
    if (p.eval_wrapped) {
        if (!corrupt) p.oam_addr = next_sprite(a);
        b = p.oam2[p.oam2_addr & 31];
        still = !p.eval_odd_corrupt;
    } else {
        if (p.scanline != 261 && !p.oam2_full) p.oam2[p.oam2_addr & 31] = p.oam_buffer;
        b = p.oam2[p.oam2_addr & 31];
        bool tail = true;
        if (p.eval_tick == 0) tail = compare_y(p, a, corrupt);
        else copy_rest(p, a, corrupt);
        if (tail) {
            p.eval_odd_corrupt = 0;
            if (wrapped_around(a, p.oam_addr)) p.eval_wrapped = 1;
        }
    }
    p.oam_buffer_in = b;
    if (!AtRest && p.oamc_disabled_now) disable_during_evaluation(p, still);
}

template <bool AtRest>
void evaluate_dot(cyc_ppu_t& p, bool evaluating) {
    if (p.dot == 65 && evaluating) p.eval_odd_corrupt = p.eval_wrapped = p.eval_nine = 0;
    bool disabling = !AtRest && p.oamc_disabled_now;
    if (!evaluating && !disabling) return;
    if (!(p.dot & 1)) {
        evaluate_even<AtRest>(p);
        return;
    }
    p.oam_buffer_in = p.oam[p.oam_addr];
    if (disabling) {
        p.oamc_disabled = 0;
        if (p.scanline != 261) p.oam_addr++;
        p.eval_odd_corrupt = 1;
    }
}

// ---- dots 257-320: sprite pattern fetches ----

template <bool InRun>
uint8_t fetch_sprite_plane(cyc_ppu_t& p, unsigned slot, bool high) {
    uint16_t address = sprite_pattern_address(p, high);
    p.par_chr = address;
    p.vbus = uint16_t((address & 0xFF00) | p.octal_latch);
    return unit_plane(p, p.spr_attr[slot], cyc_ppu_fetch_data_phase<InRun>());
}

// One dot of a sprite's fetch slot: Phase is the dot's place in the slot,
// 0-7 (two dummy nametable fetches, then the two pattern planes). InRun:
// in a run of whole dots, where rendering is on and the strobes follow the
// dot; elsewhere the reads take the strobes as they stand.
template <bool InRun, unsigned Phase>
void fetch_phase(cyc_ppu_t& p) {
    unsigned slot = ((p.dot - 1) >> 3) & 7;
    if constexpr (Phase == 0) {
        p.vbus = uint16_t(0x2000 | (p.v & 0x0FFF));
        step_oam2_unless_full(p);
    } else if constexpr (Phase == 1) {
        p.sprite_row = sprite_row_of(p.scanline, p.oam_buffer);
        cyc_ppu_sprite_nametable_read<InRun>();
        step_oam2_unless_full(p);
    } else if constexpr (Phase == 2) {
        p.load_tile = p.oam_buffer;
        cyc_ppu_note_slot_tile(slot, p.load_tile);
        p.vbus = uint16_t(0x2000 | (p.v & 0x0FFF));
        step_oam2_unless_full(p);
    } else if constexpr (Phase == 3) {
        p.spr_attr[slot] = p.load_attr = p.oam_buffer;
        cyc_ppu_sprite_nametable_read<InRun>();
    } else if constexpr (Phase == 4) {
        p.spr_x[slot] = p.oam_buffer;
        p.par_chr = p.vbus = sprite_pattern_address(p, false);
    } else if constexpr (Phase == 5) {
        p.spr_lo[slot] = fetch_sprite_plane<InRun>(p, slot, false);
    } else if constexpr (Phase == 6) {
        p.par_chr = p.vbus = sprite_pattern_address(p, true);
    } else {
        p.spr_hi[slot] = fetch_sprite_plane<InRun>(p, slot, true);
        step_oam2_unless_full(p);
    }
}

template <unsigned... Phase>
constexpr std::array<void (*)(cyc_ppu_t&), 8> fetch_phase_table(std::integer_sequence<unsigned, Phase...>) {
    return {fetch_phase<false, Phase>...};
}
constexpr auto fetch_phases = fetch_phase_table(std::make_integer_sequence<unsigned, 8>{});

template <bool AtRest, typename Phase>
void fetch_dot(cyc_ppu_t& p, bool evaluating, Phase phase) {
    p.cur_has_s0 = p.next_has_s0;
    if (evaluating) p.oam_addr = 0;
    if (!AtRest && p.oamc_disabled) record_oam_corruption(p);
    if (p.rd) p.octal_latch = uint8_t(p.vbus);
    p.oam_buffer_in = evaluating ? p.oam2[p.oam2_addr & 31] : p.oam[p.oam_addr];
    if (evaluating) phase(p);
    if (p.ale && !p.rd) p.octal_latch = uint8_t(p.vbus);
}

// ---- dots 321-340 ----

template <bool AtRest>
void late_dot(cyc_ppu_t& p) {
    if (!AtRest && (p.oamc_disabled_now | p.oamc_disabled)) record_oam_corruption(p);
    bool rendering = cyc_ppu_rendering();
    p.oam_buffer_in = rendering ? p.oam2[p.oam2_addr & 31] : p.oam[p.oam_addr];
    if (p.dot == 339 && !rendering) std::memset(p.spr_x, 0, sizeof p.spr_x);
}

// ---- palette corruption ----

// Rewrites the palette from the pixel value p after priority and n = v & 15,
// as the hardware's shorted palette lines do at alignment 2.
void corrupt_palette(unsigned pix, unsigned n) {
    uint8_t P[32], E[32];
    std::memcpy(P, cyc_ppu.palette_ram, 32);
    std::memcpy(E, P, 32);
    switch (pix << 4 | n) {
    case 0x10: E[0] = (P[1] & P[13]) | P[0]; E[4] = P[5]; E[8] = P[9]; E[12] = P[13]; break;
    case 0x12:
        E[2] = (P[13] | P[2]) & P[3]; E[3] = (P[2] | P[1]) & P[3]; E[6] = (P[5] | P[6]) & P[7];
        E[10] = (P[9] | P[10]) & P[11]; E[14] = P[13]; E[15] = P[13];
        break;
    case 0x13: E[3] = P[3] & (P[1] | P[13]); E[15] = P[13]; break;
    case 0x14: E[0] = P[1]; E[4] = (P[5] & P[13]) | P[4]; E[8] = P[9]; E[12] = P[13]; break;
    case 0x16:
        E[2] = (P[1] | P[2]) & P[3]; E[6] = (P[7] | P[6]) & P[13]; E[7] = (P[7] | P[6]) & P[5];
        E[10] = (P[9] | P[10]) & P[11]; E[14] = P[13]; E[15] = P[13];
        break;
    case 0x17: E[7] = P[7] & (P[5] | P[13]); E[15] = P[13]; break;
    case 0x18: E[0] = P[1]; E[4] = P[5]; E[8] = (P[9] & P[13]) | P[8]; E[12] = P[13]; break;
    case 0x1A:
        E[2] = (P[1] | P[2]) & P[3]; E[6] = (P[6] | P[13]) & P[7]; E[10] = (P[11] | P[13]) & P[10];
        E[11] = (P[10] | P[9]) & P[11]; E[14] = P[13]; E[15] = P[13];
        break;
    case 0x1B: E[11] = P[11] & (P[9] | P[13]); E[15] = P[13]; break;
    case 0x1C: E[0] = P[1]; E[4] = P[5]; E[8] = P[9]; E[12] = P[13]; break;
    case 0x1E:
        E[2] = (P[1] | P[2]) & P[3]; E[6] = (P[6] | P[13]) & P[7]; E[10] = (P[9] | P[10]) & P[11];
        E[14] = P[13]; E[15] = P[13];
        break;
    case 0x1F: E[15] = P[13]; break;
    case 0x20: E[0] = (P[2] & P[14]) | P[0]; E[4] = P[6]; E[8] = P[10]; E[12] = P[14]; break;
    case 0x21:
        E[1] = ((P[1] | P[2]) & P[3]) | P[14]; E[3] = (P[2] | P[14] | 0x3C) & P[3];
        E[5] = (P[7] | P[6]) & P[5]; E[9] = (P[11] | P[10]) & P[9]; E[13] = P[14]; E[15] = P[14];
        break;
    case 0x23: E[3] = P[3] & (P[2] | P[14]); E[15] = P[14]; break;
    case 0x24: E[0] = P[2]; E[4] = (P[6] & P[14]) | P[4]; E[8] = P[10]; E[12] = P[14]; break;
    case 0x25:
        E[1] = (P[1] | P[2]) & P[3]; E[5] = P[5] & (P[6] | P[14]); E[7] = (P[6] | P[14]) & P[7];
        E[13] = P[14]; E[15] = P[14];
        break;
    case 0x27: E[7] = P[7] & (P[14] | P[6]); break;
    case 0x28: E[0] = P[2]; E[4] = P[6]; E[8] = (P[10] & P[14]) | P[8]; E[12] = P[14]; break;
    case 0x29:
        E[1] = (P[1] | P[2]) & P[3]; E[5] = (P[5] | P[6]) & P[7]; E[9] = (P[10] | P[14] | 1) & P[9];
        E[11] = (P[10] | P[14] | 0x31) & P[11]; E[13] = P[14]; E[15] = P[14];
        break;
    case 0x2B: E[11] = P[11] & (P[10] | P[14]); E[15] = P[14]; break;
    case 0x2C: E[0] = P[2]; E[4] = P[6]; E[8] = P[10]; E[12] = P[14]; break;
    case 0x2D:
        E[1] = (P[1] | P[2]) & P[3]; E[5] = (P[5] | P[6]) & P[7]; E[9] = (P[9] | P[10]) & P[11];
        E[13] = P[14]; E[15] = P[14];
        break;
    case 0x2F: E[15] = P[14]; break;
    case 0x30:
        E[0] = (P[0] & P[15]) | P[3]; E[4] = P[4] & P[7];
        E[8] = P[8] & (P[9] | P[10] | P[11] | P[15] | 0x22); E[12] = P[15];
        break;
    case 0x31: E[1] = (P[1] | P[15]) & P[3]; E[5] = P[7]; E[9] = P[11]; E[13] = P[15]; break;
    case 0x34:
        E[0] = P[0] & (uint8_t(~P[15]) | P[1] | P[2] | P[3] | 7); E[4] = P[4] & (P[7] | P[15]);
        E[8] = P[8] & (uint8_t(~P[12]) | P[11] | P[15]); E[12] = (P[7] & P[15]) | P[12];
        break;
    case 0x35: E[1] = P[3]; E[5] = (P[5] | P[15]) & P[7]; E[9] = P[11]; E[13] = P[15]; break;
    case 0x36: E[2] = P[3]; E[6] = (P[6] | P[15]) & P[7]; E[10] = P[11]; E[14] = P[15]; break;
    case 0x38:
        E[0] = P[0] & (uint8_t(~P[15]) | P[1] | P[2] | P[3] | 0x23); E[4] = P[7];
        E[8] = P[8] & (P[15] | P[11] | uint8_t(~P[12])); E[12] = (P[11] & P[15]) | P[12];
        break;
    case 0x39: E[1] = P[3]; E[5] = P[7]; E[9] = (P[9] | P[15]) & P[11]; E[13] = P[15]; break;
    case 0x3A: E[2] = P[3]; E[6] = P[7]; E[10] = (P[10] | P[15]) & P[11]; E[14] = P[15]; break;
    case 0x3C:
        E[0] = P[0] & (uint8_t(~P[15]) | P[1] | P[2] | P[3] | 0x37); E[4] = P[7];
        E[8] = P[8] & (P[11] | 0x2F); E[12] = P[15];
        break;
    case 0x32: case 0x3E: E[2] = P[3]; E[6] = P[7]; E[10] = P[11]; E[14] = P[15]; break;
    case 0x3D: E[1] = P[3]; E[5] = P[7]; E[9] = P[11]; E[13] = P[15]; break;
    default:
        if (pix == 0) {
            uint8_t group = P[n & 0x0C];
            E[n] = (group & P[n]) | ((group | P[n]) & P[0]);
        }
        break;
    }
    for (int i = 0; i < 32; i++) cyc_ppu.palette_ram[i] = E[i] & 0x3F;
}

// Bit 7 of each byte set where the X counter has run out (or every slot
// while the short line's dot is skipped).
uint64_t active_lanes(const cyc_ppu_t& p) {
    return p.skipped_dot ? cyc_ppu_lane_top : cyc_ppu_zero_lanes(cyc_ppu_lanes(p.spr_x));
}

// Shifts the selected bytes left by one, a 0 entering each.
uint64_t shift_lanes(uint64_t w, uint64_t selected) {
    return (w & ~selected) | ((w << 1) & 0xFEFEFEFEFEFEFEFEull & selected);
}

}  // namespace

bool cyc_ppu_sprites_loaded() {
    const auto& p = cyc_ppu;
    return (cyc_ppu_lanes(p.spr_x) | cyc_ppu_lanes(p.spr_lo) | cyc_ppu_lanes(p.spr_hi)) != 0;
}

template <bool AtRest>
void cyc_ppu_sprite_dot(unsigned kind) {
    auto& p = cyc_ppu;
    if (!AtRest && p.oamc_pending && (p.instant_bg | p.instant_spr)) corrupt_oam_row(p);
    bool evaluating = p.eval_bg | p.eval_spr;
    if (kind & CYC_DOT_CLEAR) clear_dot<AtRest>(p, evaluating);
    else if (kind & CYC_DOT_EVALUATE) evaluate_dot<AtRest>(p, evaluating);
    else if (kind & CYC_DOT_SPRITE_FETCH) fetch_dot<AtRest>(p, evaluating, fetch_phases[(p.dot - 1) & 7]);
    else late_dot<AtRest>(p);
    if (evaluating && (kind & CYC_DOT_OAM2_RESET)) p.oam2_reset = 3;
}
template void cyc_ppu_sprite_dot<false>(unsigned kind);
template void cyc_ppu_sprite_dot<true>(unsigned kind);

// The step into a sprite fetch dot in a run of whole dots, as
// cyc_ppu_sprite_dot<true> runs it there, with the dot's place in its slot
// known.
template <unsigned Phase>
[[gnu::flatten]] void cyc_ppu_sprite_fetch_dot() {
    auto& p = cyc_ppu;
    fetch_dot<true>(p, p.eval_bg | p.eval_spr, fetch_phase<true, Phase>);
}
template void cyc_ppu_sprite_fetch_dot<0>();
template void cyc_ppu_sprite_fetch_dot<1>();
template void cyc_ppu_sprite_fetch_dot<2>();
template void cyc_ppu_sprite_fetch_dot<3>();
template void cyc_ppu_sprite_fetch_dot<4>();
template void cyc_ppu_sprite_fetch_dot<5>();
template void cyc_ppu_sprite_fetch_dot<6>();
template void cyc_ppu_sprite_fetch_dot<7>();


unsigned cyc_ppu_sprite_over(unsigned dot, unsigned bg_index) {
    auto& p = cyc_ppu;
    if (!p.show_spr || (dot < 9 && !p.show_spr8)) return bg_index;
    // The first active slot with an opaque pixel wins.
    uint64_t opaque = (cyc_ppu_lanes(p.spr_lo) | cyc_ppu_lanes(p.spr_hi)) & active_lanes(p);
    if (!opaque) return bg_index;
    unsigned i = unsigned(std::countr_zero(opaque)) >> 3;
    unsigned q = (p.spr_lo[i] >> 7) | ((p.spr_hi[i] >> 7) << 1);
    bool bg_opaque = (bg_index & 3) != 0;
    if (i == 0 && p.show_bg && p.can_s0hit && p.cur_has_s0 && bg_opaque && dot <= 255) {
        p.s0hit_pending1 = 1;
        p.can_s0hit = 0;
    }
    if (bg_opaque && (p.spr_attr[i] & 0x20)) return bg_index;
    return 16 | (p.spr_attr[i] & 3) << 2 | q;
}

template <bool AtRest>
uint8_t cyc_ppu_pixel(bool sprites_loaded, uint64_t bg_shifters) {
    auto& p = cyc_ppu;
    unsigned dot = p.dot, x = dot - 1;
    unsigned chosen = 0;
    if (p.show_bg && (dot > 8 || p.show_bg8)) {
        // The shifters' output bits, at bit 15 - fine X of the pattern
        // shifters and 7 - fine X of the attribute ones, moved to bits 0
        // and 16 (pattern) and 24 and 40 (attribute).
        uint64_t w = bg_shifters >> (15 - (p.fine_x & 7));
        unsigned pix = unsigned(w & 1) | unsigned((w >> 15) & 2);
        unsigned a = unsigned((w >> 24) & 1) | unsigned((w >> 39) & 2);
        chosen = pix ? a << 2 | pix : 0;
    }
    cyc_pic_bg[p.scanline * CYC_PIC_W + x] = chosen != 0;
    if (sprites_loaded) chosen = cyc_ppu_sprite_over(dot, chosen);
    unsigned index;
    if (cyc_ppu_rendering()) index = chosen;
    else index = (p.v & 0x3F00) == 0x3F00 ? cyc_ppu_palette_slot(p.v) : 0;
    if (!AtRest && (p.palc_v_left | p.palc_disabled)) {
        p.palc_v_left = p.palc_disabled = 0;
        if (cyc_hw.align == 2) corrupt_palette(chosen & 3, p.v & 0x0F);
    }
    return p.palette_ram[index] & 0x3F;
}
template uint8_t cyc_ppu_pixel<false>(bool sprites_loaded, uint64_t bg_shifters);
template uint8_t cyc_ppu_pixel<true>(bool sprites_loaded, uint64_t bg_shifters);

// Counting slots step their X counter down; active ones shift out a pixel.
void cyc_ppu_sprite_shift() {
    auto& p = cyc_ppu;
    uint64_t x = cyc_ppu_lanes(p.spr_x);
    uint64_t run_out = cyc_ppu_zero_lanes(x);
    uint64_t active = p.skipped_dot ? cyc_ppu_lane_top : run_out;
    if (!p.skipped_dot) cyc_ppu_store_lanes(p.spr_x, x - ((run_out ^ cyc_ppu_lane_top) >> 7));
    if (!cyc_ppu_rendering()) return;
    uint64_t shifting = (active >> 7) * 0xFF;
    cyc_ppu_store_lanes(p.spr_lo, shift_lanes(cyc_ppu_lanes(p.spr_lo), shifting));
    cyc_ppu_store_lanes(p.spr_hi, shift_lanes(cyc_ppu_lanes(p.spr_hi), shifting));
}
