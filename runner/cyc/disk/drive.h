// The disk drive as the CPU sees it: the timer IRQ, the disk registers
// $4020-$4026 (write) and $4030-$4033 (read), and the drive that moves one
// raw track byte past the head every 150 CPU cycles, finds the gap-end mark,
// transfers bytes in and out, keeps the running CRC, raises the disk IRQ,
// writes bytes back into the working track and stops at the end of a side.
//
// The registers live in the cartridge record (cyc_cart.fds), so save states,
// hashes and dumps carry them with the machine; the tracks and counters are
// the side table's (sides.h). The clock runs once per CPU cycle, only for the
// disk system's board: its common path (motor off, or counting down to the
// next byte) is a few tests, with no allocation and no indirect call.
#pragma once
#include <cstdint>

#include "audio.h"

struct cyc_fds_regs {
    uint16_t irq_reload;   // $4020 low, $4021 high
    uint16_t irq_counter;
    uint8_t irq_enabled;   // $4022 bit 1 (only while the disk registers are enabled)
    uint8_t irq_repeat;    // $4022 bit 0
    uint8_t disk_regs;     // $4023 bit 0
    uint8_t sound_regs;    // $4023 bit 1
    uint8_t write_data;    // $4024: the byte the drive writes next
    uint8_t ctrl;          // the last $4025 write
    uint8_t motor;            // $4025 bit 0
    uint8_t transfer_reset;   // bit 1
    uint8_t read_mode;        // bit 2: 1 read, 0 write
    uint8_t crc_control;      // bit 4: the CRC phase (read: check; write: send)
    uint8_t rw_start;         // bit 6: transfer on
    uint8_t disk_irq_enabled;  // bit 7
    uint8_t ext_out;           // the last $4026 write
    uint8_t timer_irq;
    uint8_t disk_irq;
    uint8_t transfer;          // a byte was transferred ($4030 bit 1)
    uint8_t read_data;         // $4031
    uint8_t bad_crc;           // the last CRC check failed
    uint8_t end_of_head;       // the next motor-on run starts with a rewind
    uint8_t gap_ended;         // the gap-end mark was seen in this transfer
    uint8_t scanning;          // the disk moves past the head (ready)
    uint8_t prev_crc_control;  // crc_control at the previous byte
    uint8_t at_end;            // the head passed the side's last byte
    uint8_t pad0;
    uint16_t crc;
    uint8_t pad1[2];
    uint32_t delay;     // CPU cycles before the next byte, or the end of a rewind
    uint32_t position;  // the next byte's index in the inserted side's track
};
static_assert(sizeof(cyc_fds_regs) == 40, "the drive registers' saved layout");

// The disk system's block of the cartridge record: the drive's registers,
// the audio unit's right behind them.
struct cyc_fds_block {
    cyc_fds_regs drive;
    cyc_fds_audio audio;
};
static_assert(sizeof(cyc_fds_block) == 220, "the disk system's 220 register bytes");

// One row per profile (0 mesen, 1 mesen2, 2 hardware).
struct cyc_fds_profile {
    uint32_t byte_delay;    // loaded into delay after each byte
    uint32_t rewind_delay;  // loaded when a rewind starts
    uint8_t end_irq;           // disk IRQ at the end of a side
    uint8_t status_open_bus;   // open-bus bits of $4030
    uint8_t status_mirroring;  // $4030 bit 3 shows horizontal mirroring
    uint8_t status_at_end;     // $4030 bit 6 shows at_end
    uint8_t bytewise_crc;      // the byte-wise CRC; rw_start 0 clears bad_crc (and crc when writing)
    uint8_t ext_transfer_reset;  // $4033 bit 7 shows NOT transfer_reset
};

// The row of a profile number (3 or more: row 0).
const cyc_fds_profile& cyc_fds_profile_row(int32_t profile);

// The board's hooks.
void cyc_fds_reset();
void cyc_fds_cpu_write(uint16_t address, uint8_t value);  // $4020-$FFFF
bool cyc_fds_cpu_read(uint16_t address, uint8_t* value);  // $4020-$7FFF; value holds open bus
bool cyc_fds_irq_line();
void cyc_fds_clock();

// Clears IRQ flags (mask bit 0 timer, bit 1 disk), recording fds.ack with
// the address and the flags it cleared.
void cyc_fds_ack_irq(uint16_t address, uint8_t mask);
// Feeds a byte into the running CRC by the profile's form.
void cyc_fds_crc_update(uint8_t byte);
// Stores a byte the drive writes at a track position (nothing on a
// write-protected disk or past the track), and follows the write run and
// the block it writes; sets the stored flag (0x20) in the byte flags.
void cyc_fds_write_byte(uint32_t position, uint8_t value, uint8_t* flags);
// Records fds.wrun for an open run and clears the run and its tracker.
void cyc_fds_close_write_run();
