#include "eeprom.h"

#include <cstddef>

#include "../state/hash.h"

namespace {

// What the chip is doing (`state`, `next_state`).
enum : uint8_t { IDLE, DEVICE, WORD, WRITE, ACK, READ, MASTER_ACK };

// Bit `bit` of the byte being read, counted from the most significant.
uint8_t data_bit(const cyc_eeprom& e, unsigned bit) { return (e.mem[e.address] >> (7 - (bit & 7))) & 1; }

// Starts a state after an acknowledge; a read drives its first bit at once.
void enter(cyc_eeprom& e, uint8_t state) {
    e.state = state;
    e.bit_count = 0;
    e.sda_low = state == READ && !data_bit(e, 0);
}

// A whole byte came in: what it means, and the acknowledge that follows
// (none when the byte was not for this chip).
void cyc_eeprom_byte_done(cyc_eeprom& e) {
    uint8_t b = e.in_byte;
    uint8_t next = IDLE;
    if (e.state == DEVICE) {
        if (e.size == 128) {
            e.address = b >> 1;
            next = b & 1 ? READ : WRITE;
        } else if ((b & 0xFE) == 0xA0) {
            next = b & 1 ? READ : WORD;
        }
    } else if (e.state == WORD) {
        e.address = b;
        next = WRITE;
    } else {
        // Data bytes fill the page and wrap inside it.
        e.page_base = e.address & 0xFC;
        e.page[e.address & 3] = b;
        e.pending |= uint8_t(1 << (e.address & 3));
        e.address = uint8_t((e.address & 0xFC) | ((e.address + 1) & 3));
        next = WRITE;
    }
    e.next_state = next;
    e.state = ACK;
    e.ack_phase = 0;
    e.bit_count = 0;
}

void rising_edge(cyc_eeprom& e, uint8_t sda) {
    switch (e.state) {
    case ACK:
        if (e.ack_phase == 1) e.ack_phase = 2;
        break;
    case READ:
        e.bit_count++;
        break;
    case MASTER_ACK:
        // The master pulls SDA low to ask for the next byte.
        e.next_state = sda ? IDLE : READ;
        e.ack_phase = 1;
        break;
    case DEVICE:
    case WORD:
    case WRITE:
        e.in_byte = uint8_t((e.in_byte << 1) | sda);
        if (++e.bit_count >= 8) cyc_eeprom_byte_done(e);
        break;
    default:
        break;
    }
}

void falling_edge(cyc_eeprom& e) {
    switch (e.state) {
    case READ:
        if (e.bit_count >= 8) {
            e.address = uint8_t((e.address + 1) % e.size);
            e.sda_low = 0;
            e.state = MASTER_ACK;
            e.ack_phase = 0;
        } else {
            e.sda_low = !data_bit(e, e.bit_count);
        }
        break;
    case ACK:
        if (e.ack_phase == 2) {
            e.sda_low = 0;
            enter(e, e.next_state);
        } else if (e.ack_phase == 0) {
            e.sda_low = e.next_state != IDLE;
            e.ack_phase = 1;
        }
        break;
    case MASTER_ACK:
        if (e.ack_phase) enter(e, e.next_state);
        break;
    default:
        break;
    }
}

// SDA moved while SCL stayed high: STOP (rising) or START (falling).
void start_or_stop(cyc_eeprom& e, uint8_t sda, uint64_t cycle) {
    if (sda) {
        e.state = IDLE;
        if (e.pending) e.write_due = cycle + CYC_EEPROM_WRITE_CYCLES;
    } else {
        e.state = DEVICE;
        e.pending = 0;
        e.bit_count = 0;
        e.in_byte = 0;
    }
}

}  // namespace

void cyc_eeprom_clock(cyc_eeprom& e, uint8_t scl, uint8_t sda, uint64_t cycle) {
    if (e.size == 0) return;
    cyc_eeprom_tick(e, cycle);
    if (e.write_due != 0) return;  // busy writing: deaf to the bus
    if (scl && !e.scl)
        rising_edge(e, sda);
    else if (scl && sda != e.sda && !e.sda_low)
        start_or_stop(e, sda, cycle);
    else if (!scl && e.scl)
        falling_edge(e);
    e.scl = scl;
    e.sda = sda;
}

void cyc_eeprom_commit(cyc_eeprom& e) {
    for (unsigned k = 0; k < 4; k++)
        if ((e.pending >> k) & 1) e.mem[(e.page_base + k) & 0xFF] = e.page[k];
    e.pending = 0;
    e.write_due = 0;
}

bool cyc_eeprom_state_check(const cyc_eeprom& saved, const cyc_eeprom& running) {
    if (saved.size != running.size) return false;
    return saved.size == 0 || (saved.address < saved.size && saved.page_base < saved.size);
}

// The fields up to ack_phase lie without gaps; the alignment gap before
// write_due holds no state.
static_assert(offsetof(cyc_eeprom, ack_phase) == 272, "cyc_eeprom layout");

uint64_t cyc_eeprom_hash(uint64_t h, const cyc_eeprom& e) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&e);
    h = cyc_hash_bytes(h, p, offsetof(cyc_eeprom, ack_phase) + 1);
    return cyc_hash_bytes(h, p + offsetof(cyc_eeprom, write_due), sizeof e.write_due);
}
