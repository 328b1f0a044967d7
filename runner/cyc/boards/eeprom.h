// The serial EEPROM: a bit-level two-wire slave that a board clocks with
// the SCL and SDA levels it drives, one call per change of its lines.
//
// Two kinds, by `size`: 128 bytes (24C01 style: the first byte after START
// carries the word address and the read bit) and 256 bytes (24C02 style:
// device address $A0/$A1, then a word address); 0 is no chip, which ignores
// everything. Writes collect in a 4-byte page that reaches `mem` a fixed
// number of CPU cycles after STOP; until then the chip ignores the bus.
// The record is plain data inside the cartridge record (cyc_cart.eeprom);
// every index into it is masked, so no value reaches outside the record.
#pragma once
#include <cstdint>

struct cyc_eeprom {
    uint8_t mem[256];
    uint16_t size;  // 256, 128, or 0 for no chip
    uint8_t scl, sda, sda_low;
    uint8_t state, next_state, bit_count, in_byte, address;
    uint8_t page[4];
    uint8_t pending, page_base, ack_phase;
    uint64_t write_due;
};

// CPU cycles from STOP until a written page is in the memory.
constexpr uint64_t CYC_EEPROM_WRITE_CYCLES = 8949;

// One look at the lines at CPU cycle `cycle`: edges and START/STOP move the
// state machine; `sda_low` afterwards tells whether the chip pulls SDA low.
void cyc_eeprom_clock(cyc_eeprom& chip, uint8_t scl, uint8_t sda, uint64_t cycle);

// Writes the pending page into the memory.
void cyc_eeprom_commit(cyc_eeprom& chip);

// The per-cycle check: a page whose time has come is committed.
inline void cyc_eeprom_tick(cyc_eeprom& chip, uint64_t cycle) {
    if (chip.write_due != 0 && chip.write_due <= cycle) cyc_eeprom_commit(chip);
}

// True when a saved chip may replace the running one: the same size, and
// its word address and page inside that chip's memory.
bool cyc_eeprom_state_check(const cyc_eeprom& saved, const cyc_eeprom& running);

// Folds the record's fields byte by byte, in record order, into h.
uint64_t cyc_eeprom_hash(uint64_t h, const cyc_eeprom& chip);
