// The board families: each file under boards/ defines the reactions of its
// boards, which the board table (cart/board_table.cpp) points at. Nothing
// else reaches a board; the machine goes through the cart.h entry points.
#pragma once
#include "../cart/cart.h"

// The disk system's RAM adapter (20).
extern const cyc_board_ops cyc_fds_ops;

// MMC1 (mappers 1, 155).
extern const cyc_board_ops cyc_mmc1_ops;

// MMC5 (mapper 5).
extern const cyc_board_ops cyc_mmc5_ops;

// Discrete-logic latches at $8000-$FFFF.
extern const cyc_board_ops cyc_uxrom_ops;       // 2
extern const cyc_board_ops cyc_cnrom_ops;       // 3
extern const cyc_board_ops cyc_axrom_ops;       // 7
extern const cyc_board_ops cyc_color_dreams_ops;  // 11
extern const cyc_board_ops cyc_death_race_ops;  // 144
extern const cyc_board_ops cyc_cprom_ops;       // 13
extern const cyc_board_ops cyc_bnrom_nina001_ops;  // 34
extern const cyc_board_ops cyc_gxrom_ops;       // 66
extern const cyc_board_ops cyc_bandai_74161_ops;  // 70
extern const cyc_board_ops cyc_bandai_74161_1s_ops;  // 152
extern const cyc_board_ops cyc_camerica_ops;    // 71
extern const cyc_board_ops cyc_jf17_ops;        // 72
extern const cyc_board_ops cyc_jf19_ops;        // 92
extern const cyc_board_ops cyc_lrog017_ops;     // 77
extern const cyc_board_ops cyc_irem_74161_ops;  // 78
extern const cyc_board_ops cyc_sunsoft2_ops;    // 89
extern const cyc_board_ops cyc_sunsoft2r_ops;   // 93
extern const cyc_board_ops cyc_un1rom_ops;      // 94
extern const cyc_board_ops cyc_tam_s1_ops;      // 97
extern const cyc_board_ops cyc_sachen_sa008_ops;  // 148
extern const cyc_board_ops cyc_crazy_climber_ops;  // 180
extern const cyc_board_ops cyc_cnrom_protect_ops;  // 185
extern const cyc_board_ops cyc_oeka_kids_ops;   // 96

// Bandai FCG / LZ93D50 with serial EEPROMs.
extern const cyc_board_ops cyc_bandai_fcg_ops;     // 16, 159
extern const cyc_board_ops cyc_bandai_datach_ops;  // 157
extern const cyc_board_ops cyc_ba_jump2_ops;       // 153

// Latches at $4100-$7FFF.
extern const cyc_board_ops cyc_nsf_ops;         // 31
extern const cyc_board_ops cyc_nina003_ops;     // 79, 146
extern const cyc_board_ops cyc_hes_ops;         // 113
extern const cyc_board_ops cyc_jf13_ops;        // 86
extern const cyc_board_ops cyc_j87_ops;         // 87
extern const cyc_board_ops cyc_jf10_ops;        // 101
extern const cyc_board_ops cyc_jf11_ops;        // 140
extern const cyc_board_ops cyc_sunsoft1_ops;    // 184

// Multicart latches.
extern const cyc_board_ops cyc_caltron_ops;     // 41
extern const cyc_board_ops cyc_active_ops;      // 228
extern const cyc_board_ops cyc_quattro_ops;     // 232

// Konami VRC boards.
extern const cyc_board_ops cyc_vrc1_ops;    // 75
extern const cyc_board_ops cyc_vrc2_4_ops;  // 21, 22, 23, 25
extern const cyc_board_ops cyc_vrc3_ops;    // 73
extern const cyc_board_ops cyc_vrc6_ops;    // 24, 26
extern const cyc_board_ops cyc_vrc7_ops;    // 85

// What the VRC boards share (vrc.cpp).
void cyc_vrc_mirroring(unsigned value);  // 0 vertical, 1 horizontal, 2 one-screen low, 3 high
// The scanline IRQ of VRC4, VRC6 and VRC7: its control and acknowledge
// registers, and its clock, run once per CPU cycle.
void cyc_vrc_irq_control(uint8_t value);
void cyc_vrc_irq_ack();
void cyc_vrc_irq_tick();
// Namco 163 (19) and Namco 175 / 340 (210).
extern const cyc_board_ops cyc_namco163_ops;    // 19
extern const cyc_board_ops cyc_namco175_ops;    // 210

// Sunsoft FME-7 with the 5B sound (69), Sunsoft-3 (67), Sunsoft-4 (68).
extern const cyc_board_ops cyc_fme7_ops;        // 69
extern const cyc_board_ops cyc_sunsoft3_ops;    // 67
extern const cyc_board_ops cyc_sunsoft4_ops;    // 68

// Jaleco, Irem, Taito X1 and NTDEC bank controllers.
extern const cyc_board_ops cyc_ss88006_ops;     // 18
extern const cyc_board_ops cyc_g101_ops;        // 32
extern const cyc_board_ops cyc_h3001_ops;       // 65
extern const cyc_board_ops cyc_x1_005_ops;      // 80
extern const cyc_board_ops cyc_x1_005_mirroring_ops;  // 207
extern const cyc_board_ops cyc_x1_017_ops;      // 82, 552
extern const cyc_board_ops cyc_ntdec2722_ops;   // 40

// MMC2 and MMC4: CHR latches flipped by pattern fetches.
extern const cyc_board_ops cyc_mmc2_ops;        // 9
extern const cyc_board_ops cyc_mmc4_ops;        // 10

// The MMC3 family, Namco 108/109, RAMBO-1 and Taito TC0190/TC0690.
extern const cyc_board_ops cyc_mmc3_ops;        // 4, 119
extern const cyc_board_ops cyc_txsrom_ops;      // 118
extern const cyc_board_ops cyc_namco108_ops;    // 88, 206
extern const cyc_board_ops cyc_namco118_ciram_ops;  // 95
extern const cyc_board_ops cyc_namco154_ops;    // 154
extern const cyc_board_ops cyc_namco109_ops;    // 76
extern const cyc_board_ops cyc_rambo1_ops;      // 64
extern const cyc_board_ops cyc_tengen800037_ops;  // 158
extern const cyc_board_ops cyc_tc0190_ops;      // 33
extern const cyc_board_ops cyc_tc0690_ops;      // 48
