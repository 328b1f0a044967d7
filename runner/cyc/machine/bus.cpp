#include "bus.h"

#include "../apu/pad.h"
#include "cycle.h"

cyc_store_watch_fn cyc_store_watch = cyc_store_watch_none;
uint8_t cyc_watch_flags[CYC_WATCH_COUNT];
uint64_t cyc_device_writes;

void cyc_store_watch_none(uint32_t, uint8_t) {}

static inline void trace_access(uint16_t address, uint8_t value, bool write) {
    if (cyc_trace_enabled) cyc_trace_bus_access(address, value, write);
}

// A lagging PPU catches up before the cartridge's registers (which may bank
// what it fetches) get the bus.
static inline void ppu_catch_up() {
    if (cyc_ppu_lagging) cyc_ppu_sync();
}

// Any access but to RAM or a PRG read may bring an event nearer: it ends
// the plain cycles (cycle.h).
uint8_t cyc_bus_read_decode(uint16_t address) {
    auto& hw = cyc_hw;
    hw.data_driven = 0;
    if (address >= 0x2000 && address < 0x8000) cyc_clock_plain = 0;
    if (address >= 0x8000) {
        cyc_cycle::read_prg(address);
    } else if (address < 0x2000) {
        cyc_cycle::read_ram(address);
    } else if (address < 0x4000) {
        hw.data_bus = cyc_ppu_cpu_read(address);
        hw.data_driven = 1;
    } else if (address >= 0x4020) {
        if (cyc_board_active.cpu_read) ppu_catch_up();
        uint8_t v = hw.data_bus;
        if (cyc_cart_cpu_read(address, &v)) {
            hw.data_bus = v;
            hw.data_driven = 1;
        }
    }

    // $4015-$4017 answer to the CPU's own address, whatever address the access
    // (a DMA read, for one) put on the bus.
    if ((address < 0x2000 || address >= 0x4000) && (hw.cpu_addr & 0xFFE0) == 0x4000) {
        unsigned reg = address & 0x1F;
        if (reg == 0x15) {
            uint8_t status = cyc_apu_read_status();
            trace_access(address, status, false);
            return status;
        }
        if ((reg & 0x1E) == 0x16) {
            uint8_t bits = cyc_pad_read_bit(int(reg - 0x16));
            if (cyc_apu_oam_dma_active() && hw.data_driven) {
                trace_access(address, hw.data_bus, false);
                return hw.data_bus;
            }
            hw.data_bus = uint8_t((hw.data_bus & 0xE0) | bits);
        }
    }
    hw.internal_bus = hw.data_bus;
    trace_access(address, hw.data_bus, false);
    return hw.data_bus;
}

uint8_t cyc_bus_read(uint16_t address) { return cyc_bus_read_decode(address); }

uint8_t cyc_bus_read_known(uint16_t address, uint8_t value) {
    cyc_cart_read_snoop(address, value);
    cyc_hw.data_driven = 1;
    cyc_hw.internal_bus = cyc_hw.data_bus = value;
    trace_access(address, value, false);
    return value;
}

static bool is_device_write(uint16_t address) {
    if (address < 0x2000) return false;
    if (address < 0x6000) return true;
    return address >= cyc_board_active.wram_end;
}

void cyc_bus_write(uint16_t address, uint8_t value) {
    if (cyc_isolated && is_device_write(address)) cyc_device_writes++;
    cyc_bus_write_decode(address, value);
}

void cyc_bus_write_decode(uint16_t address, uint8_t value) {
    auto& hw = cyc_hw;
    if (address >= 0x2000) cyc_clock_plain = 0;
    trace_access(address, value, true);
    if (address <= 0x401F && cyc_board_active.low_write) cyc_board_active.low_write(address, value);
    if (address < 0x2000) {
        unsigned i = address & 0x7FF;
        if (cyc_watch_flags[i] && hw.ram[i] != value) {
            auto synced = cyc_machine_sync();
            cyc_store_watch(i, value);
        }
        hw.ram[i] = value;
    } else if (address < 0x4000) {
        cyc_ppu_cpu_write(address, value);
    } else if (address <= 0x4017) {
        cyc_apu_cpu_write(address, value);
    } else if (address >= 0x4020) {
        ppu_catch_up();
        cyc_cart_cpu_write(address, value);
        // A register the board watches the PPU's bus for (MMC1's CHR banks)
        // may end the lag, one of its IRQ (MMC3's) shorten it.
        if (cyc_ppu_lagging) cyc_ppu_lag_board_changed();
    }
    hw.data_bus = value;
    hw.internal_bus = value;
}
