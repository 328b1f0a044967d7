// The MMC5's block of the cartridge record (cyc_cart.mmc5); its registers
// and what the chip has inferred from the PPU's fetches (see mmc5.cpp).
#pragma once
#include <cstdint>

// One pulse channel: $5000-$5003 (or $5004-$5007), then its counters.
struct cyc_mmc5_pulse {
    uint8_t reg[4];
    uint8_t length;
    uint8_t step;  // duty step 0-7
    uint8_t env_volume, env_divider, env_start;
    uint8_t reserved;
    uint16_t timer;
};

// The state hash folds every byte from prg_regs to pcm_value, so that span
// has no implicit padding; `align` sets its wider fields on their natural
// boundaries.
struct cyc_mmc5_block {
    uint8_t align[5];
    uint8_t prg_regs[5];    // $5113-$5117
    uint16_t chr_regs[12];  // $5120-$512B as 1 KB page numbers
    uint8_t prg_mode, chr_mode;
    uint8_t ram_protect[2];
    uint8_t exram_mode, nt_map, fill_tile, fill_attr;
    uint8_t chr_upper, chr_last_b, ppu_ctrl, ppu_mask;
    uint8_t split_ctrl, split_scroll, split_bank, split_y;
    uint8_t split_tile, split_active;
    uint8_t mul[2];
    uint8_t irq_compare, irq_enabled, irq_pending, in_frame;
    uint8_t scanline, fetch_seen, idle_cycles, repeats;
    uint8_t line_fetches, ex_attr, bg_fetch;
    uint8_t reserved0;
    uint16_t last_addr;  // $FFFF: none
    uint16_t split_nt;
    uint8_t pin_dir, pin_data;
    uint8_t timer_active, timer_irq;
    uint16_t timer;
    uint8_t reserved1[4];
    uint64_t timer_write_cycle;
    cyc_mmc5_pulse pulse[2];
    uint16_t frame_counter;  // 0-7456
    uint8_t audio_enable, pcm_ctrl, pcm_irq, pcm_value;
};
