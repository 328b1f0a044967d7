/*
 * Turns register writes into one wavetable voice, a CPU cycle at a time. A write is dispatched
 * through a handler table into the cartridge's record; the clock then runs envelopes, modulator
 * and wave in that order, so a gain or counter change bends the pitch in the same cycle, and
 * leaves a level in the record. The output function scales that level and, under the hardware
 * profile, filters it. Step counts gather in host until the per-frame flush reports and clears
 * them.
 */
#include "audio.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <numbers>

#include "../cart/cart.h"
#include "../diag/ring.h"

namespace {

// What is not saved or hashed: the rule set, the filter and the steps of
// the frame.
struct audio_host {
    bool revised;    // the rules of "mesen2" and "hardware"
    bool hw_filter;  // "hardware": the output's low-pass
    uint32_t wave_steps, mod_steps;
    double y, alpha;
    bool primed;
};
audio_host host;

constexpr int mod_steps_by_entry[8] = {0, 1, 2, 4, 0, -4, -2, -1};  // entry 4 resets to 0
constexpr uint32_t master_volume[4] = {36, 24, 17, 14};
constexpr double CPU_HZ = 1789772.6666666667;
constexpr double FILTER_HZ = 2000;

// The registers travel in save states, so every table index is masked where
// it is used: a loaded record cannot reach past its tables.
cyc_fds_audio& unit() { return cyc_cart.fds.audio; }

// The modulator's pitch offset from its counter and gain and the wave's
// frequency, rounded to the nearest 1/64.
void update_mod_output() {
    // Traced: counter 10 and gain 5 give p = 50, so t = 3 with a remainder, raised to 5. With a
    // wave frequency of 100, q = 500; 500 >> 6 is 7 and bit 5 is set, so the offset is 8 (500 / 64
    // = 7.8).
    cyc_fds_audio& a = unit();
    int p = a.mod_counter * a.mod_env.gain;
    int t = int16_t(p) >> 4;
    if ((p & 0x0F) && !(p & 0x800)) t += a.mod_counter >= 0 ? 2 : -1;
    // Folds t into -64..191, so a large positive product bends the pitch down: 200 becomes -56.
    if (t >= 192)
        t -= 256;
    else if (t < -64)
        t += 256;
    int q = t * a.vol_freq;
    a.mod_out = (q >> 6) + ((q >> 5) & 1);
}

// Cycles between gain steps: speed 0 at master speed 232 gives 8 * 232 = 1856, speed 63 gives
// 118784. The result is 0 when the master speed is 0.
uint32_t envelope_period(const cyc_fds_envelope& e) { return (e.speed * 8u + 8u) * unit().master_speed; }

[[gnu::noinline]] void envelope_step(cyc_fds_envelope& e, uint32_t& timer, uint16_t which) {
    timer = envelope_period(e);
    uint8_t gain = e.gain;
    // Stepping up stops at 32, but a register write can set a gain of up to 63. Such a gain stays
    // put while rising and comes down one at a time while falling.
    if (e.inc && gain < 32)
        gain++;
    else if (!e.inc && gain > 0)
        gain--;
    if (gain != e.gain) {
        e.gain = gain;
        cyc_ring_record(CYC_EV_FDS_ENV, which, gain);
    }
}

// One cycle of an envelope; true when its timer ran out.
bool envelope_clock(cyc_fds_envelope& e, uint32_t& timer, uint16_t which) {
    // The order of the tests matters: the timer is decremented last, so it keeps its count while
    // the envelope is off or the master speed is 0.
    if (e.off || !unit().master_speed || --timer != 0) return false;
    envelope_step(e, timer, which);
    return true;
}

// The modulator's table moves one entry on. (The envelopes' and the
// modulator's steps stay out of the per-cycle path.)
[[gnu::noinline]] void modulator_step() {
    cyc_fds_audio& a = unit();
    unsigned e = a.mod_table[a.mod_pos & 63] & 7;
    int c = e == 4 ? 0 : a.mod_counter + mod_steps_by_entry[e];
    // Wraps the counter as 7-bit signed: 63 + 1 becomes -64, and -64 - 1 becomes 63.
    a.mod_counter = int8_t(((c + 64) & 127) - 64);
    a.mod_pos = (a.mod_pos + 1) & 63;
    host.mod_steps++;
    update_mod_output();
}

// The table moves on when the 16-bit accumulator carries; a frequency of 0x800 does so once in 32
// cycles.
void modulator_clock() {
    cyc_fds_audio& a = unit();
    uint32_t sum = uint32_t(a.mod_acc) + a.mod_freq;
    a.mod_acc = uint16_t(sum);
    if (sum > 0xFFFF) modulator_step();
}

// 1152 is 32 * 36, the largest gain times the largest master volume, so a full-scale sample of 63
// comes out as 63. At master volume 3 the same sample gives 32 * 14 * 63 / 1152 = 24, rounded
// down.
uint8_t level_at(unsigned w) {
    const cyc_fds_audio& a = unit();
    uint32_t gain = a.vol.gain < 32 ? a.vol.gain : 32;
    return uint8_t(gain * master_volume[a.master_vol & 3] * a.wave[w & 63] / 1152);
}

// The pitch must be in 1..65535, which the caller's test for above zero and the register ranges
// ensure. A sum below the pitch means the 16 bits wrapped: 0xFFFF + 2 leaves 1, which is less than
// 2, so the wave moves one sample on.
void wave_advance(int pitch) {
    cyc_fds_audio& a = unit();
    a.wave_acc = uint16_t(a.wave_acc + pitch);
    if (a.wave_acc < pitch) {
        a.wave_pos = (a.wave_pos + 1) & 63;
        host.wave_steps++;
    }
}

// ---- Registers $4080-$408A ----------------------------------------------------

void set_envelope(cyc_fds_envelope& e, uint32_t& timer, uint8_t v) {
    // The low six bits serve twice: as the speed, and, when bit 7 stops the envelope, as the gain
    // itself. Any write also restarts the period.
    e.speed = v & 63;
    e.inc = (v >> 6) & 1;
    e.off = v >> 7;
    timer = envelope_period(e);
    if (e.off) e.gain = v & 63;
}

void write_volume(uint8_t v) {
    set_envelope(unit().vol, unit().vol_timer, v);
    if (host.revised) update_mod_output();
}

void write_nothing(uint8_t) {}

void write_freq_low(uint8_t v) {
    unit().vol_freq = uint16_t((unit().vol_freq & 0xF00) | v);
    // Without this, under the first rule set, the offset keeps using the old frequency until the
    // modulator steps, its envelope expires or its gain or counter is written. The base pitch
    // changes at once either way.
    if (host.revised) update_mod_output();
}

void write_freq_high(uint8_t v) {
    cyc_fds_audio& a = unit();
    a.env_disabled = (v >> 6) & 1;
    a.halt = v >> 7;
    if (host.revised && a.halt) a.wave_pos = 0;
    // The timers stand still while the envelopes are disabled, so reloading here makes them start
    // with a full period once enabled again.
    if (a.env_disabled) {
        a.vol_timer = envelope_period(a.vol);
        a.mod_timer = envelope_period(a.mod_env);
    }
    a.vol_freq = uint16_t((a.vol_freq & 0xFF) | (v & 15) << 8);
    if (host.revised) update_mod_output();
}

void write_mod_envelope(uint8_t v) {
    set_envelope(unit().mod_env, unit().mod_timer, v);
    update_mod_output();
}

void write_mod_counter(uint8_t v) {
    // Sign-extends seven bits: 0x3F gives 63, 0x40 gives -64 and 0x7F gives -1.
    unit().mod_counter = int8_t(((v & 127) ^ 64) - 64);
    update_mod_output();
}

void write_mod_freq_low(uint8_t v) { unit().mod_freq = uint16_t((unit().mod_freq & 0xF00) | v); }

void write_mod_freq_high(uint8_t v) {
    cyc_fds_audio& a = unit();
    a.mod_freq = uint16_t((a.mod_freq & 0xFF) | (v & 15) << 8);
    a.mod_disabled = v >> 7;
    if (a.mod_disabled) a.mod_acc = 0;
}

void write_mod_table(uint8_t v) {
    cyc_fds_audio& a = unit();
    // Writes are dropped while the modulator runs, because filling and playing share mod_pos. Each
    // accepted write sets two entries, so 32 writes fill the table and bring the position back to
    // where it began.
    if (!a.mod_disabled) return;
    a.mod_table[a.mod_pos & 63] = a.mod_table[(a.mod_pos + 1) & 63] = v & 7;
    a.mod_pos = (a.mod_pos + 2) & 63;
}

void write_master(uint8_t v) {
    unit().master_vol = v & 3;
    unit().wave_write = v >> 7;
}

// Running timers keep their count; the new speed counts from their next reload.
void write_master_speed(uint8_t v) { unit().master_speed = v; }

// Indexed by address - 0x4080, so the order is the register order; $4081 has no effect beyond its
// stored value.
constexpr void (*register_writes[11])(uint8_t) = {
    write_volume,       write_nothing,      write_freq_low,  write_freq_high,     write_mod_envelope, write_mod_counter,
    write_mod_freq_low, write_mod_freq_high, write_mod_table, write_master,       write_master_speed,
};

// ---- The frame log's block -------------------------------------------------------

struct block_writer {
    uint8_t* p;
    void bytes(const uint8_t* b, size_t n) {
        std::memcpy(p, b, n);
        p += n;
    }
    void le(uint32_t v, int n) {
        for (int i = 0; i < n; i++) *p++ = uint8_t(v >> (8 * i));
    }
    // Copies four bytes starting at speed, so it depends on the struct being exactly speed, gain,
    // off, inc.
    void envelope(const cyc_fds_envelope& e) { bytes(&e.speed, 4); }
};

}  // namespace

void cyc_fds_audio_set_profile(int32_t profile) {
    host.revised = profile == 1 || profile == 2;
    host.hw_filter = profile == 2;
}

void cyc_fds_audio_reset() {
    unit().master_speed = 232;
    host.wave_steps = host.mod_steps = 0;
    host.y = 0;
}

void cyc_fds_audio_clock() {
    cyc_fds_audio& a = unit();
    if (!a.env_disabled && !a.halt) {
        envelope_clock(a.vol, a.vol_timer, 0);
        if (envelope_clock(a.mod_env, a.mod_timer, 1)) update_mod_output();
    }
    if (!a.mod_disabled && a.mod_freq) modulator_clock();
    int pitch = a.vol_freq + a.mod_out;
    // Both rule sets take the level before the wave moves. In the revised rules an open wavetable
    // holds the level while the position runs on; in the first rules it freezes the position while
    // the level still follows the gain. The modulator above runs even when the wave is halted.
    if (host.revised) {
        if (!a.wave_write) a.out = level_at(a.wave_pos);
        if (!a.halt && pitch > 0) wave_advance(pitch);
    } else if (a.halt) {
        a.wave_pos = 0;
        a.out = level_at(0);
    } else {
        a.out = level_at(a.wave_pos);
        if (pitch > 0 && !a.wave_write) wave_advance(pitch);
    }
}

void cyc_fds_audio_write(uint16_t address, uint8_t value) {
    cyc_fds_audio& a = unit();
    if (address >= 0x4040 && address <= 0x407F) {
        if (a.wave_write) a.wave[address & 63] = value & 63;
    } else if (address >= 0x4080 && address <= 0x408A) {
        a.regs[address - 0x4080] = value;
        register_writes[address - 0x4080](value);
    }
}

bool cyc_fds_audio_read(uint16_t address, uint8_t* value) {
    const cyc_fds_audio& a = unit();
    uint8_t low;
    // While the wavetable is closed, any address in its range returns the sample now playing. The
    // caller must have put the bus value in *value beforehand, as its top two bits are kept.
    if (address >= 0x4040 && address <= 0x407F)
        low = a.wave[a.wave_write ? address & 63 : a.wave_pos & 63];
    else if (address == 0x4090)
        low = a.vol.gain;
    else if (address == 0x4092)
        low = a.mod_env.gain;
    else
        return false;
    *value = uint8_t((*value & 0xC0) | (low & 0x3F));
    return true;
}

double cyc_fds_audio_output() {
    double level = unit().out;
    if (!host.hw_filter) return level * 0.004;
    if (!host.primed) {
        // The coefficient, about 0.007, assumes one call per CPU cycle; another call rate would
        // move the cutoff. It depends on constants alone, so a reset need not compute it again.
        host.alpha = 1 - std::exp(-2 * std::numbers::pi * FILTER_HZ / CPU_HZ);
        host.primed = true;
    }
    host.y += host.alpha * (level * 0.00566917917977328 - host.y);
    return host.y;
}

void cyc_fds_audio_flush_events() {
    if (host.wave_steps || host.mod_steps) {
        // The modulator count goes into a 16-bit field, so it is held at 0xFFFF rather than
        // wrapped.
        uint16_t mod = host.mod_steps > 0xFFFF ? 0xFFFF : uint16_t(host.mod_steps);
        cyc_ring_record(CYC_EV_FDS_AUDIO, mod, host.wave_steps);
    }
    host.wave_steps = host.mod_steps = 0;
}

// The buffer must hold 171 bytes. Field order and widths are the block's format: master speed
// appears twice, once after each envelope's timer, and four zero bytes precede the wave position.
size_t cyc_fds_audio_export_state(uint8_t* out) {
    const cyc_fds_audio& a = unit();
    block_writer w{out};
    w.envelope(a.vol);
    w.le(a.vol_freq, 2);
    w.le(a.vol_timer, 4);
    w.le(a.master_speed, 1);
    w.envelope(a.mod_env);
    w.le(a.mod_freq, 2);
    w.le(a.mod_timer, 4);
    w.le(a.master_speed, 1);
    w.le(uint8_t(a.mod_counter), 1);
    w.le(a.mod_disabled, 1);
    w.le(a.mod_pos, 1);
    w.le(a.mod_acc, 2);
    w.bytes(a.mod_table, 64);
    w.le(uint32_t(a.mod_out), 4);
    for (uint8_t v : {a.wave_write, a.env_disabled, a.halt, a.master_vol}) w.le(v, 1);
    w.le(a.wave_acc, 2);
    w.le(0, 4);
    w.le(a.wave_pos, 1);
    w.le(a.out, 1);
    w.bytes(a.wave, 64);
    return size_t(w.p - out);
}

void cyc_fds_audio_print_state(FILE* file) {
    const cyc_fds_audio& a = unit();
    const cyc_fds_envelope &v = a.vol, &m = a.mod_env;
    std::fprintf(file, "fds.vol speed=%u gain=%u off=%u inc=%u freq=%03X timer=%u\n", v.speed, v.gain, v.off, v.inc,
                 a.vol_freq, unsigned(a.vol_timer));
    std::fprintf(file,
                 "fds.mod speed=%u gain=%u off=%u inc=%u freq=%03X timer=%u counter=%d disabled=%u pos=%u acc=%04X "
                 "out=%d\n",
                 m.speed, m.gain, m.off, m.inc, a.mod_freq, unsigned(a.mod_timer), a.mod_counter, a.mod_disabled,
                 a.mod_pos, a.mod_acc, int(a.mod_out));
    std::fprintf(file, "fds.sound master_speed=%02X env_disabled=%u halt=%u master_vol=%u wave_write=%u pos=%u "
                       "acc=%04X out=%u\n",
                 a.master_speed, a.env_disabled, a.halt, a.master_vol, a.wave_write, a.wave_pos, a.wave_acc, a.out);
    std::fputs("fds.wave", file);
    for (uint8_t s : a.wave) std::fprintf(file, " %02X", s);
    std::fputs("\nfds.mod_table ", file);
    for (uint8_t e : a.mod_table) std::fprintf(file, "%u", e);
    std::fputc('\n', file);
}
