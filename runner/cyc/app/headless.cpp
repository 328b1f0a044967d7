#include "headless.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "../cart/cart.h"
#include "../machine/clock.h"
#include "../state/dump.h"
#include "../machine/machine.h"
#include "../diag/trace.h"
#include "battery.h"
#include "drivers.h"
#include "../runtime/frame.h"
#include "frame_log.h"
#include "input_script.h"
#include "miss_log.h"
#include "outputs.h"
#include "pacing.h"
#include "png.h"
#include "../runtime/program_info.h"
#include "../diag/ring.h"
#include "../runtime/hooks.h"
#include "../runtime/mod_api.h"
#include "../runtime/mods.h"
#include "../runtime/present.h"
#include "../runtime/views.h"

namespace {

struct file_closer {
    void operator()(FILE* f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<FILE, file_closer>;

struct memory_freer {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using table_ptr = std::unique_ptr<T[], memory_freer>;

// The miss log's counters, which the frame loop fills while they exist.
// They come zeroed from calloc, so only the parts a run touches take memory:
// a large cartridge has 32768 counters for every 4 KB page.
struct miss_tables {
    table_ptr<uint32_t> counts;
    table_ptr<uint32_t> ram_starts;
    table_ptr<uint8_t> ram_opcodes;
};

// What a headless run keeps besides its options: the open outputs, the
// drivers' states and the frame index.
struct headless_run {
    const cyc_runner_options& o;
    file_ptr hash{};
    file_ptr trace{};
    file_ptr frame_log{};
    cyc_wav_out wav{};
    miss_tables miss{};
    cyc_acccoin_state acccoin{};
    cyc_spam_state spam{};
    long m = 0;
    double deadline = 0;
};

void open_traces(headless_run& r) {
    const cyc_runner_options& o = r.o;
    if (o.hash_out) r.hash.reset(std::fopen(o.hash_out, "w"));
    if (o.trace_out && o.trace_frame >= 0) r.trace.reset(std::fopen(o.trace_out, "w"));
    if (r.hash || r.trace) cyc_trace_enabled = 1;
}

bool allocate_miss_tables(headless_run& r) {
    if (!r.o.miss_log) return true;
    miss_tables& t = r.miss;
    t.counts.reset(static_cast<uint32_t*>(std::calloc(cyc_miss_map_size(), sizeof(uint32_t))));
    t.ram_starts.reset(static_cast<uint32_t*>(std::calloc(65536, sizeof(uint32_t))));
    t.ram_opcodes.reset(static_cast<uint8_t*>(std::calloc(65536 * 32, 1)));
    if (!t.counts || !t.ram_starts || !t.ram_opcodes) {
        std::fprintf(stderr, "--miss-log: not enough memory for the counters\n");
        return false;
    }
    cyc_miss_counts = t.counts.get();
    cyc_ram_starts = t.ram_starts.get();
    cyc_ram_opcodes = t.ram_opcodes.get();
    return true;
}

bool open_frame_log(headless_run& r) {
    const cyc_runner_options& o = r.o;
    if (!o.frame_log) return true;
    r.frame_log.reset(std::fopen(o.frame_log, "wb"));
    if (!r.frame_log || !cyc_frame_log_header_write(r.frame_log.get())) {
        std::fprintf(stderr, "cannot write %s\n", o.frame_log);
        return false;
    }
    cyc_frame_log_sink = {r.frame_log.get(), o.frame_log_first, o.frame_log_last};
    if (o.frame_log_at == 1) {
        cyc_frame_log_line = 240;
        cyc_frame_log_callback = cyc_frame_log_on_point;
    }
    return true;
}

void open_wav(headless_run& r) {
    const cyc_runner_options& o = r.o;
    if (!o.wav_out) return;
    if (!cyc_audio_enable(CYC_WAV_RATE)) {
        std::fprintf(stderr, "%s has no audio output\n", cyc_backend_id());
        return;
    }
    if (!cyc_wav_open(&r.wav, o.wav_out)) return;
    int given = o.console >= 0 ? o.console : cyc_program_info.default_console;
    std::printf("audio: %d Hz, %s output stage%s\n", CYC_WAV_RATE, cyc_console_name(cyc_console()),
                given == 0 ? " (the board's default)" : "");
}

// Set-up before the first frame; false (after a message) ends the run with 2.
bool set_up(headless_run& r) {
    const cyc_runner_options& o = r.o;
    open_traces(r);
    if (!allocate_miss_tables(r) || !open_frame_log(r)) return false;
    open_wav(r);
    cyc_acccoin_init(&r.acccoin);
    if (o.spam_page >= 0)
        cyc_spam_init(&r.spam, cyc_cart.prg_rom, cyc_cart.prg_rom_size, o.spam_page, o.spam_row, o.spam_seed,
                      !o.spam_no_dpad);
    if (o.input && !cyc_input_script_load(o.input)) return false;
    r.deadline = cyc_clock_seconds();
    return true;
}

bool finished(const headless_run& r) {
    const cyc_runner_options& o = r.o;
    if (o.acccoin) return r.acccoin.done || (o.frames_given && r.m >= o.frames);
    return r.m >= o.frames;
}

void set_controllers(headless_run& r) {
    if (r.o.spam_page >= 0)
        cyc_set_pad(0, cyc_spam_step(&r.spam, cyc_ram(), stdout));
    else if (r.o.acccoin)
        cyc_set_pad(0, cyc_acccoin_step(&r.acccoin, cyc_ram()));
    else if (!cyc_input_steps.steps.empty())
        cyc_input_script_apply(r.m);
}

void dump_at(const char* path, void (*dump)(FILE*)) {
    FILE* file = std::fopen(path, "w");
    if (!file) return;
    dump(file);
    std::fclose(file);
}

void write_picture(const char* path) {
    if (!cyc_png_write(path, cyc_frame_argb(), 256, 240)) std::fprintf(stderr, "cannot write %s\n", path);
}

// The outputs due after frame m, in the order the frame's files are written.
void frame_outputs(headless_run& r) {
    const cyc_runner_options& o = r.o;
    long m = r.m;
    if (r.frame_log && o.frame_log_at == 0 && cyc_frame_log_due(m)) cyc_frame_log_write(r.frame_log.get(), m);
    if (r.hash) cyc_hash_line_write(r.hash.get(), m);
    if (r.wav.file) cyc_wav_drain(&r.wav);
    if (o.state_out && m == o.state_frame) dump_at(o.state_out, cyc_dump_hw);
    if (o.present_out && o.present_every > 0 && m % o.present_every == 0) cyc_present_shot(o.present_out, m, true);
    if (o.screenshot && o.shot_every > 0 && m % o.shot_every == 0) {
        char name[CYC_SHOT_PATH_SIZE];
        cyc_shot_path(name, o.screenshot, m);
        write_picture(name);
    }
    if (o.mem_out && m == o.mem_frame) dump_at(o.mem_out, cyc_dump_memory);
}

void run_frame(headless_run& r) {
    const cyc_runner_options& o = r.o;
    // Checked at start-up; power-on cleared the reader, so it starts here.
    if (o.barcode && r.m == o.barcode_frame) cyc_datach_set_barcode(o.barcode, int(o.barcode_module_cycles));
    set_controllers(r);
    cyc_trace_file = r.m == o.trace_frame ? r.trace.get() : nullptr;
    cyc_headless_frame = r.m;
    cyc_mods_frame_begin();
    cyc_run_frame();
    cyc_mods_frame_end();
    if (o.realtime) {
        r.deadline += CYC_FRAME_PERIOD;
        cyc_sleep_until(r.deadline);
    }
    frame_outputs(r);
    r.m += 1;
}

double share(uint64_t part, uint64_t whole) { return whole ? double(part) * 100.0 / double(whole) : 0.0; }

// Where the interpreter ran, by the PC its instructions started at; the
// parts that could still be compiled say how.
void print_interpreted(uint64_t cycles) {
    const cyc_interp_totals& t = cyc_interp_cycles;
    std::printf("  interpreted: ROM %llu (%.1f%%, add to cycle_seed_file)  RAM %llu (%.1f%%, CPU RAM code no view "
                "covers: --capture-log)",
                (unsigned long long)t.rom, share(t.rom, cycles), (unsigned long long)t.ram, share(t.ram, cycles));
    if (t.high) std::printf("  $6000+ %llu (%.1f%%, cartridge RAM, or ROM below $8000)", (unsigned long long)t.high,
                            share(t.high, cycles));
    if (t.io) std::printf("  $2000-$5FFF %llu (%.1f%%)", (unsigned long long)t.io, share(t.io, cycles));
    std::printf("\n");
}

void print_mod_hooks() {
    cyc_hook_counters h;
    cyc_hooks_stats(-1, &h);
    cyc_mod_call_counters c;
    cyc_mod_call_stats(&c);
    std::printf("mod hooks: %u sites, %llu callbacks run, %llu handled, %llu content mismatches; isolated calls: %llu "
                "in %llu scopes, %llu cycles, %llu failed\n",
                unsigned(cyc_hook_site_count), (unsigned long long)h.fired, (unsigned long long)h.handled,
                (unsigned long long)h.mismatched, (unsigned long long)c.calls, (unsigned long long)c.scopes,
                (unsigned long long)c.cycles, (unsigned long long)c.failures);
}

void print_present() {
    cyc_present_counters p;
    cyc_present_stats(&p);
    std::printf("present: width %d (%s), %llu composed, %llu pillarboxed, %llu native\n", cyc_view_width(),
                cyc_view_mode_name(cyc_view_mode()), (unsigned long long)p.composed,
                (unsigned long long)p.pillarboxed, (unsigned long long)p.native);
}

void print_summary(const headless_run& r) {
    const cyc_runner_options& o = r.o;
    uint64_t cycles = cyc_cycles();
    std::printf("mode=%s frames=%ld cycles=%llu native_cycles=%llu (%.1f%%)%s\n",
                cyc_native_mode ? "native" : "interp-only", r.m, (unsigned long long)cycles,
                (unsigned long long)native_cycles, share(native_cycles, cycles),
                o.acccoin && r.acccoin.timed_out ? " TIMEOUT" : "");
    const cyc_view_counters_t& v = cyc_view_counters;
    if (cycles && (cyc_views_usable() || v.cycles))
        std::printf("  native: ROM %llu (%.1f%%)  RAM views %llu (%.1f%%)\n",
                    (unsigned long long)(native_cycles - v.cycles), share(native_cycles - v.cycles, cycles),
                    (unsigned long long)v.cycles, share(v.cycles, cycles));
    if (cycles && cyc_native_mode == 1 && native_cycles != cycles) print_interpreted(cycles);
    if (ram_view_count)
        std::printf("  ram views: %u compiled (%u usable here), %llu entries, %llu validated, %llu rejected, %llu "
                    "invalidated by stores, %llu block exits after code stores, %llu RAM instructions interpreted\n",
                    unsigned(ram_view_count), unsigned(cyc_views_usable()), (unsigned long long)v.entries,
                    (unsigned long long)v.validated, (unsigned long long)v.rejected,
                    (unsigned long long)v.invalidated, (unsigned long long)v.exits,
                    (unsigned long long)v.ram_interpreted);
    if (cyc_hook_site_count) print_mod_hooks();
    if (o.present_out) print_present();
}

// The event ring at the end of the run; false when its file cannot be written.
bool write_ring(const cyc_runner_options& o) {
    if (!o.ring_out) return true;
    FILE* file = std::fopen(o.ring_out, "w");
    if (!file) {
        std::fprintf(stderr, "cannot write %s\n", o.ring_out);
        return false;
    }
    cyc_ring_dump(file, uint32_t(o.ring_first), o.ring_last < 0 ? UINT32_MAX : uint32_t(o.ring_last));
    std::fclose(file);
    return true;
}

// End of the run: summaries, the files that close with it, the last
// picture, the saves and the AccuracyCoin verdict.
int finish(headless_run& r) {
    const cyc_runner_options& o = r.o;
    cyc_trace_file = nullptr;
    if (o.spam_page >= 0)
        std::printf("spam: %d results, %d passed, %d failed\n", int(r.spam.results), int(r.spam.passed),
                    int(r.spam.results - r.spam.passed));
    print_summary(r);
    if (!write_ring(o)) return 2;
    r.frame_log.reset();
    cyc_frame_log_sink.file = nullptr;
    cyc_frame_log_callback = nullptr;
    if (cyc_miss_counts) cyc_miss_log_write(o.miss_log);
    if (r.wav.file) cyc_wav_close(&r.wav);
    r.hash.reset();
    r.trace.reset();
    if (o.screenshot) write_picture(o.screenshot);
    if (o.present_out) cyc_present_shot(o.present_out, r.m - 1, false);
    if (!cyc_battery_save(o.save_file, 0)) return 2;
    bool datach_ok = cyc_battery_save(o.datach_save_file, 1);
    if (o.acccoin && datach_ok) {
        cyc_acccoin_result result;
        cyc_acccoin_report(&result, cyc_cart.prg_rom, cyc_cart.prg_rom_size, cyc_ram(), stdout, false);
        return result.failed || result.not_run ? 1 : 0;
    }
    return datach_ok ? 0 : 2;
}

}  // namespace

int cyc_headless_run(const cyc_runner_options& o) {
    headless_run r{o};
    int code = set_up(r) ? 0 : 2;
    if (code == 0) {
        while (!finished(r)) run_frame(r);
        code = finish(r);
    }
    cyc_miss_counts = nullptr;
    cyc_ram_starts = nullptr;
    cyc_ram_opcodes = nullptr;
    return code;
}
