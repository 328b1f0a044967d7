/*
 * Connects the compositor's reads to the console's own functions; the writable table starts as a
 * copy of the constant one, which can restore it.
 */
#include "picture_source.h"

#include "cyc/machine/machine.h"

const ombrel_picture_source ombrel_picture_live = {
    cyc_frame_argb,   cyc_ppu_bg_opaque, cyc_picture_oam,   cyc_picture_chr_byte,     cyc_picture_nametable_byte,
    cyc_picture_palette_argb, cyc_line_mask, cyc_line_bg_table, cyc_line_scroll_x, cyc_line_scroll_y,
    cyc_picture_draw_sprites, cyc_line_sprite_16, cyc_line_sprite_table,
};

ombrel_picture_source ombrel_picture = ombrel_picture_live;
