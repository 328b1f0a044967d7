/*
 * Runs the disk system's registers, timer and drive head. CPU writes and reads go through two
 * address tables to small handlers that set or clear flags in cyc_cart.fds.drive; cyc_fds_clock
 * then acts on those flags cycle by cycle and calls byte_time when a track byte is due. Bytes
 * written by the head land in the inserted side's working track, while a write run collects them
 * into one event until something closes it. The selected profile row decides the points where
 * behaviour differs, so handlers ask the row and not the profile number, save for the CRC
 * reporting rule.
 */
#include "drive.h"

#include <cstring>

#include "../cart/cart.h"
#include "../diag/ring.h"
#include "../machine/bus.h"
#include "sides.h"

namespace {

// A delay of 149 gives 150 cycles per byte: 149 clocks count down to 0 and the next one moves the
// byte. The rows with 0x24 leave bit 3 out of the open-bus mask because they fill it from the
// mirroring.
constexpr cyc_fds_profile profiles[] = {
    {149, 50000, 0, 0x2C, 0, 0, 0, 0},  // mesen
    {149, 50000, 1, 0x24, 1, 0, 1, 0},  // mesen2
    {149, 50000, 1, 0x24, 1, 1, 1, 1},  // hardware
};

cyc_fds_regs& regs() { return cyc_cart.fds.drive; }
const cyc_fds_profile& profile() { return cyc_fds_profile_row(cyc_fds_drive.options.profile); }

// Byte flags of fds.byte.
enum : uint8_t {
    // The stored flag comes from cyc_fds_write_byte, the CRC-phase flag from byte_time and the
    // others from its read and write halves.
    BYTE_WRITE = 0x01,
    BYTE_MARK = 0x02,
    BYTE_TRANSFER = 0x04,
    BYTE_IRQ = 0x08,
    BYTE_CRC_PHASE = 0x10,
    BYTE_STORED = 0x20,
};

void raise_timer_irq() {
    // Recorded only when the flag goes up, so raising an IRQ that is still pending adds no second
    // event.
    if (!regs().timer_irq) cyc_ring_record(CYC_EV_FDS_IRQ, 0, 1);
    regs().timer_irq = 1;
}

void raise_disk_irq() {
    if (!regs().disk_irq) cyc_ring_record(CYC_EV_FDS_IRQ, 0, 2);
    regs().disk_irq = 1;
}

bool crc_errors_reported() {
    const cyc_fds_options& o = cyc_fds_drive.options;
    // Profile 2 reports errors unconditionally, profile 1 when the image has CRCs or the option
    // asks for it, profile 0 only when the option asks.
    return o.profile == 2 || o.crc_check || (o.profile == 1 && cyc_fds_drive.crc_image);
}

// ---- Registers ---------------------------------------------------------------

void write_irq_reload_low(uint8_t v) { regs().irq_reload = uint16_t((regs().irq_reload & 0xFF00) | v); }
// Changes the reload value alone; the running counter takes it at an enabling $4022 write or when
// the timer expires.
void write_irq_reload_high(uint8_t v) { regs().irq_reload = uint16_t((regs().irq_reload & 0x00FF) | v << 8); }

void write_irq_control(uint8_t v) {
    cyc_fds_regs& d = regs();
    d.irq_repeat = v & 1;
    // The enable cannot be set while the disk registers are off, and a write that ends up not
    // enabling the timer also drops its pending IRQ.
    d.irq_enabled = ((v >> 1) & 1) & d.disk_regs;
    if (d.irq_enabled)
        d.irq_counter = d.irq_reload;
    else
        cyc_fds_ack_irq(0x4022, 1);
}

void write_enables(uint8_t v) {
    cyc_fds_regs& d = regs();
    d.disk_regs = v & 1;
    d.sound_regs = (v >> 1) & 1;
    // With the disk registers off, $4024, $4025, $4030 and $4031 are out of reach and could not
    // acknowledge a disk IRQ, so both flags are dropped here and the timer is stopped.
    if (!d.disk_regs) {
        d.irq_enabled = 0;
        cyc_fds_ack_irq(0x4023, 3);
    }
}

void write_data(uint8_t v) {
    regs().write_data = v;
    // Supplying the next byte answers the transfer: the disk IRQ and the transfer flag go down
    // together until the head takes this byte.
    cyc_fds_ack_irq(0x4024, 2);
    regs().transfer = 0;
}

void write_control(uint8_t v) {
    cyc_fds_regs& d = regs();
    // Kept so that the motor event at the end is recorded only on a change. Example: 0xC5 sets
    // motor, read mode, transfer and disk IRQ enable, and leaves transfer reset and the CRC phase
    // off. No rewind starts here; the clock does that when it finds the motor on and end_of_head
    // set.
    uint8_t was = d.motor;
    d.ctrl = v;
    cyc_cart.mirroring = v & 0x08 ? 0 : 1;
    d.motor = v & 1;
    d.transfer_reset = (v >> 1) & 1;
    d.read_mode = (v >> 2) & 1;
    d.crc_control = (v >> 4) & 1;
    d.rw_start = (v >> 6) & 1;
    d.disk_irq_enabled = v >> 7;
    cyc_fds_ack_irq(0x4025, 2);
    if (d.motor != was) cyc_ring_record(CYC_EV_FDS_MOTOR, 0, d.motor);
}

void write_ext(uint8_t v) { regs().ext_out = v; }

// $4020-$4026, by address.
constexpr void (*register_writes[])(uint8_t) = {
    write_irq_reload_low, write_irq_reload_high, write_irq_control, write_enables, write_data, write_control,
    write_ext,
};

uint8_t read_status(uint8_t open_bus) {
    const cyc_fds_regs& d = regs();
    const cyc_fds_profile& p = profile();
    // The value has to be put together before the acknowledge below, which clears the very flags
    // it shows.
    uint8_t v = uint8_t((open_bus & p.status_open_bus) | d.timer_irq | d.transfer << 1);
    if (p.status_mirroring && cyc_cart.mirroring == 0) v |= 0x08;
    if (crc_errors_reported() && d.bad_crc) v |= 0x10;
    if (p.status_at_end && d.at_end) v |= 0x40;
    cyc_fds_ack_irq(0x4030, 3);
    regs().transfer = 0;
    return v;
}

uint8_t read_data(uint8_t) {
    cyc_fds_ack_irq(0x4031, 2);
    regs().transfer = 0;
    return regs().read_data;
}

uint8_t read_drive_status(uint8_t open_bus) {
    uint8_t empty = cyc_fds_drive.inserted < 0;
    // An empty drive counts as not ready and as protected too, so its low three bits read 7; the
    // upper five are open bus.
    uint8_t not_ready = empty | !regs().scanning;
    uint8_t guarded = empty | cyc_fds_drive.options.write_protect;
    return uint8_t((open_bus & 0xF8) | empty | not_ready << 1 | guarded << 2);
}

uint8_t read_ext(uint8_t) {
    uint8_t v = regs().ext_out;
    if (profile().ext_transfer_reset) v = uint8_t((v & 0x7F) | (regs().transfer_reset ? 0 : 0x80));
    return v;
}

// $4030-$4033, by address.
constexpr uint8_t (*register_reads[])(uint8_t) = {read_status, read_data, read_drive_status, read_ext};

// ---- The drive ---------------------------------------------------------------

// Motor on: the head goes back to the start of the side before the first
// byte comes. (The rewind, the byte time and the timer's expiry stay out of
// the clock's common path, which then needs no saved registers.)
[[gnu::noinline]] void start_rewind() {
    cyc_fds_regs& d = regs();
    // The run is closed first because position goes back to 0. Clearing end_of_head keeps the
    // clock from starting the rewind again on the next cycle.
    cyc_fds_close_write_run();
    d.delay = profile().rewind_delay;
    d.position = 0;
    d.end_of_head = d.gap_ended = d.at_end = 0;
    cyc_ring_record(CYC_EV_FDS_REWIND, 0, d.delay);
}

uint8_t read_byte_time(const cyc_fds_side& side, uint8_t* flags) {
    cyc_fds_regs& d = regs();
    cyc_fds_close_write_run();
    // A position past the track reads as 0, like a gap.
    uint8_t u = d.position < side.track_size ? side.track[d.position] : 0;
    // Tests the previous byte's CRC control, so the first byte of the CRC phase is still fed in
    // before the check below looks at the result.
    if (!d.prev_crc_control) cyc_fds_crc_update(u);
    if (d.rw_start) {
        // Zeros before the mark are passed over in silence. The first byte that isn't zero ends
        // the gap and is readable but raises no IRQ; from the next byte on, each one is a normal
        // transfer.
        if (d.gap_ended) {
            d.transfer = 1;
            d.read_data = u;
            *flags = BYTE_TRANSFER;
            if (d.disk_irq_enabled) {
                raise_disk_irq();
                *flags |= BYTE_IRQ;
            }
        } else if (u != 0) {  // the gap-end mark: no IRQ for it
            d.gap_ended = d.transfer = 1;
            d.read_data = u;
            *flags = BYTE_MARK | BYTE_TRANSFER;
        }
    } else {
        d.gap_ended = 0;
        // The sum restarts while the transfer is off, so a block's CRC begins at its gap.
        d.crc = 0;
        if (profile().bytewise_crc) d.bad_crc = 0;
    }
    // Judged once, on the rising edge: a remainder of 0 means the block is good, and later bytes
    // of the phase don't change the verdict.
    if (d.crc_control && !d.prev_crc_control) {
        d.bad_crc = d.crc != 0;
        cyc_ring_record(CYC_EV_FDS_CRC, d.bad_crc, d.crc);
    }
    return u;
}

// The CRC the write path sends, low byte first. The bit-serial form holds
// the CRC only after 16 more zero steps, which it takes before the first.
uint8_t next_crc_byte() {
    cyc_fds_regs& d = regs();
    uint16_t c = d.crc;
    if (!d.prev_crc_control && !profile().bytewise_crc)
        for (int k = 0; k < 16; k++) c = c & 1 ? uint16_t((c >> 1) ^ 0x8408) : uint16_t(c >> 1);
    // The high byte moves down to be sent next: 0x1234 sends 0x34, then 0x12, then zeros if the
    // phase goes on.
    d.crc = uint16_t(c >> 8);
    return uint8_t(c);
}

uint8_t write_byte_time(uint8_t* flags) {
    cyc_fds_regs& d = regs();
    const cyc_fds_profile& p = profile();
    uint8_t u = 0;
    *flags = BYTE_WRITE;
    // In the CRC phase the drive makes up the bytes itself, so it asks the CPU for none.
    if (!d.crc_control) {
        d.transfer = 1;
        u = d.write_data;
        *flags |= BYTE_TRANSFER;
        if (d.disk_irq_enabled) {
            raise_disk_irq();
            *flags |= BYTE_IRQ;
        }
    }
    if (!d.rw_start) {  // the gap: zeros, the transfer and its IRQ all the same
        if (p.bytewise_crc) d.crc = 0;
        u = 0;
    }
    if (d.crc_control)
        u = next_crc_byte();
    else
        cyc_fds_crc_update(u);
    // With write_at 1 a byte lands two places behind the head: at position 2 it is stored at index
    // 0, and the bytes of positions 0 and 1 are dropped.
    if (cyc_fds_drive.options.write_at == 1) {
        if (d.position >= 2) cyc_fds_write_byte(d.position - 2, u, flags);
    } else {
        cyc_fds_write_byte(d.position, u, flags);
    }
    d.gap_ended = 0;
    if (p.bytewise_crc) d.bad_crc = 0;
    return u;
}

void end_of_side(uint32_t track_size) {
    cyc_fds_regs& d = regs();
    cyc_fds_close_write_run();
    // The drive turns its own motor off. The next clock then sets end_of_head, so switching the
    // motor on again begins with a rewind.
    d.motor = 0;
    d.at_end = 1;
    cyc_ring_record(CYC_EV_FDS_END, 0, track_size);
    cyc_ring_record(CYC_EV_FDS_MOTOR, 1, 0);
    if (profile().end_irq && d.disk_irq_enabled) raise_disk_irq();
}

// One byte passes the head.
[[gnu::noinline]] void byte_time() {
    cyc_fds_regs& d = regs();
    const cyc_fds_side& side = cyc_fds_drive.sides[cyc_fds_drive.inserted];
    // Ready is reported for the first byte after the motor starts, not when the rewind begins.
    if (!d.scanning) cyc_ring_record(CYC_EV_FDS_READY, 0, d.position);
    d.scanning = 1;
    uint8_t flags = 0;
    uint8_t u = d.read_mode ? read_byte_time(side, &flags) : write_byte_time(&flags);
    if (d.crc_control) flags |= BYTE_CRC_PHASE;
    // The byte sits above a 24-bit position: 0x80 at position 0x123 is recorded as 0x80000123.
    cyc_ring_record(CYC_EV_FDS_BYTE, flags, uint32_t(u) << 24 | (d.position & 0xFFFFFF));
    // Must follow the read or write half, since both compare the two values to find the start of
    // the CRC phase.
    d.prev_crc_control = d.crc_control;
    if (++d.position < side.track_size)
        d.delay = profile().byte_delay;
    else
        end_of_side(side.track_size);
}

[[gnu::noinline]] void timer_expires() {
    cyc_fds_regs& d = regs();
    raise_timer_irq();
    // Zero is a counted state, so expiries in repeat mode lie reload + 1 clocks apart: a reload of
    // 2 goes 2, 1, 0 and expires on the third clock.
    d.irq_counter = d.irq_reload;
    if (!d.irq_repeat) d.irq_enabled = 0;
}

}  // namespace

const cyc_fds_profile& cyc_fds_profile_row(int32_t p) { return profiles[p >= 0 && p < 3 ? p : 0]; }

void cyc_fds_reset() {
    // Clears registers and audio together, so the two enables and the audio's setup have to come
    // after it. The inserted disk stays in, and an open run is dropped without an event.
    std::memset(&cyc_cart.fds, 0, sizeof cyc_cart.fds);
    cyc_fds_drive.run = {};
    regs().disk_regs = regs().sound_regs = 1;
    cyc_fds_audio_set_profile(cyc_fds_drive.options.profile);
    cyc_fds_audio_reset();
    cyc_cart.mirroring = 1;
    int32_t side = cyc_fds_drive.inserted;
    cyc_ring_record(CYC_EV_FDS_SIDE, 1, side >= 0 ? uint32_t(side) : 255);
}

void cyc_fds_cpu_write(uint16_t address, uint8_t value) {
    if (address >= 0x6000) {
        if (address >= 0xE000) return;  // the BIOS
        uint32_t i = address - 0x6000u;
        uint32_t watch = 0x800 + i;
        // The watch hook runs before the store and only for a flagged byte whose value really
        // changes.
        if (cyc_watch_flags[watch] && cyc_cart.prg_ram[i] != value) cyc_store_watch(watch, value);
        cyc_cart.prg_ram[i] = value;
        return;
    }
    if (address > 0x4092) return;
    cyc_ring_record(CYC_EV_FDS_WRITE, address, value);
    if (address >= 0x4040) {
        if (regs().sound_regs) cyc_fds_audio_write(address, value);
    } else if (address <= 0x4026 && (address < 0x4024 || regs().disk_regs)) {
        register_writes[address - 0x4020](value);
    }
}

bool cyc_fds_cpu_read(uint16_t address, uint8_t* value) {
    if (address >= 0x6000) {
        *value = cyc_cart.prg_ram[(address - 0x6000u) & 0x1FFF];
        return true;
    }
    if (address > 0x4092) return false;
    if (address >= 0x4040 && regs().sound_regs) {
        if (!cyc_fds_audio_read(address, value)) return false;
    } else if (address >= 0x4030 && address <= 0x4033 && regs().disk_regs) {
        *value = register_reads[address - 0x4030](*value);
    } else {
        return false;
    }
    cyc_ring_record(CYC_EV_FDS_READ, address, *value);
    return true;
}

bool cyc_fds_irq_line() { return regs().timer_irq | regs().disk_irq; }

void cyc_fds_clock() {
    cyc_fds_regs& d = regs();
    if (d.irq_enabled) {
        if (d.irq_counter)
            d.irq_counter--;
        else
            timer_expires();
    }
    cyc_fds_audio_clock();
    // Tested first because byte_time indexes the side table with inserted, which is negative for
    // an empty drive. While the motor is off this also arms the rewind, and an open run is closed
    // once.
    if (cyc_fds_drive.inserted < 0 || !d.motor) {
        if (cyc_fds_drive.run.open) cyc_fds_close_write_run();
        d.end_of_head = 1;
        d.scanning = 0;
    } else if (d.transfer_reset && !d.scanning) {
        // parked at the start of the side until the transfer reset ends
    } else if (d.end_of_head) {
        start_rewind();
    } else if (d.delay) {
        d.delay--;
    } else {
        byte_time();
    }
}

void cyc_fds_ack_irq(uint16_t address, uint8_t mask) {
    cyc_fds_regs& d = regs();
    uint8_t cleared = 0;
    // Worked out before the flags are cleared, so the event names only those that were up: mask 3
    // with just the timer pending records 1.
    if ((mask & 1) && d.timer_irq) cleared |= 1;
    if ((mask & 2) && d.disk_irq) cleared |= 2;
    if (mask & 1) d.timer_irq = 0;
    if (mask & 2) d.disk_irq = 0;
    if (cleared) cyc_ring_record(CYC_EV_FDS_ACK, address, cleared);
}

void cyc_fds_crc_update(uint8_t byte) {
    cyc_fds_regs& d = regs();
    if (profile().bytewise_crc) {
        d.crc = cyc_fds_crc16_byte(d.crc, byte);
        return;
    }
    // Bits enter at the top, lowest first. From a CRC of 0, byte 0x01 leaves 0x0100: the newest
    // byte has not yet passed through the register, which is why next_crc_byte takes 16 extra
    // steps.
    uint16_t c = d.crc;
    for (int bit = 0; bit < 8; bit++) {
        c = c & 1 ? uint16_t((c >> 1) ^ 0x8408) : uint16_t(c >> 1);
        c ^= uint16_t(((byte >> bit) & 1) << 15);
    }
    d.crc = c;
}

namespace {

// The block a write run is writing: its mark, its code, then its two CRC
// bytes, which complete it.
void follow_written_block(uint32_t p, uint8_t v) {
    cyc_fds_write_run& run = cyc_fds_drive.run;
    const cyc_fds_regs& d = regs();
    // State 0 waits for a mark, 1 for the code, 2 for the CRC bytes. Turning the transfer off at
    // any point abandons the block without an event.
    if (!d.rw_start) {
        run.block_state = 0;
    } else if (run.block_state == 0 && v != 0 && !d.crc_control) {
        run.block_state = 1;
        run.block_start = p;
        run.crc_bytes = 0;
    } else if (run.block_state == 1) {
        run.block_state = 2;
        run.code = v;
    } else if (run.block_state == 2 && d.crc_control && ++run.crc_bytes == 2) {
        // The length runs from the mark to the second CRC byte: a mark at 100 and a last byte at
        // 105 give 6.
        cyc_ring_record_ex(CYC_EV_FDS_WBLOCK, uint16_t(run.side << 8 | run.code), run.block_start,
                           p - run.block_start + 1);
        run.block_state = 0;
    }
}

}  // namespace

void cyc_fds_write_byte(uint32_t p, uint8_t v, uint8_t* flags) {
    cyc_fds_drive_t& drive = cyc_fds_drive;
    cyc_fds_side& side = drive.sides[drive.inserted];
    if (drive.options.write_protect || p >= side.track_size) return;
    // Rewriting the same value still extends the run and sets the stored flag, but the hash, the
    // write count and the generation move only on a real change.
    bool changed = side.track[p] != v;
    if (changed) {
        side.track[p] = v;
        // Side, position and value are packed side by side: side 1, position 0x10, value 0x80
        // gives 0x100001080.
        uint64_t change = uint64_t(uint32_t(drive.inserted)) << 32 | uint64_t(p) << 8 | v;
        drive.content_hash = cyc_fds_fold_change(drive.content_hash, change);
        drive.disk_writes++;
        drive.generation++;
    }
    *flags |= BYTE_STORED;
    cyc_fds_write_run& run = drive.run;
    if (run.open) {
        run.bytes++;
    } else {
        run = {};
        run.open = 1;
        run.side = drive.inserted;
        // The stored index, which trails the head by two when write_at is 1.
        run.start = p;
        run.bytes = 1;
    }
    run.changed += changed;
    follow_written_block(p, v);
}

void cyc_fds_close_write_run() {
    cyc_fds_write_run& run = cyc_fds_drive.run;
    // Makes the call harmless when repeated, so callers needn't check first. The changed count is
    // capped below because the event has only 16 bits for it.
    if (!run.open) return;
    uint16_t changed = run.changed > 0xFFFF ? 0xFFFF : uint16_t(run.changed);
    cyc_ring_record_ex(CYC_EV_FDS_WRUN, changed, uint32_t(run.side) << 24 | (run.start & 0xFFFFFF),
                       uint32_t(run.bytes));
    run = {};
}
