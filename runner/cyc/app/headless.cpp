#include "headless.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "../cart/cart.h"
#include "../machine/clock.h"
#include "../state/dump.h"
#include "../machine/machine.h"
#include "../diag/trace.h"
#include "../io/atomic.h"
#include "battery.h"
#include "disk_events.h"
#include "../disk/save.h"
#include "../disk/sides.h"
#include "drivers.h"
#include "../runtime/frame.h"
#include "frame_log.h"
#include "input_script.h"
#include "miss_log.h"
#include "outputs.h"
#include "pacing.h"
#include "png.h"
#include "run_files.h"
#include "../runtime/capture.h"
#include "../runtime/program_info.h"
#include "../diag/ring.h"
#include "../runtime/hooks.h"
#include "../runtime/mod_api.h"
#include "../runtime/mods.h"
#include "../runtime/present.h"
#include "../runtime/views.h"
#include "../state/save_state.h"

namespace {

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

// What a headless run keeps besides its options: the outputs open as
// temporaries until the end (io/atomic.h), the drivers' states, the frame
// index and whether an output has failed on the way.
struct headless_run {
    const cyc_runner_options& o;
    cyc_output hash{};
    cyc_output trace{};
    cyc_output frame_log{};
    cyc_output wav_file{};
    cyc_wav_out wav{};
    miss_tables miss{};
    cyc_acccoin_state acccoin{};
    cyc_spam_state spam{};
    long m = 0;
    double deadline = 0;
    bool failed = false;   // the run goes on and ends with code 2
    bool stopped = false;  // a save state was not written: the run ends now, with code 2
};

// An output's temporary; false after "OPTION PATH: REASON".
bool open_output(cyc_output* out, const char* option, const char* path) {
    std::string reason;
    if (cyc_output_open(out, path, &reason)) return true;
    std::fprintf(stderr, "%s %s: %s\n", option, path, reason.c_str());
    return false;
}

// Puts an open output in place; false after "cannot write PATH".
bool commit_output(cyc_output* out, const char* path) {
    if (!out->file || cyc_output_commit(out)) return true;
    std::fprintf(stderr, "cannot write %s\n", path);
    return false;
}

bool open_traces(headless_run& r) {
    const cyc_runner_options& o = r.o;
    if (o.hash_out && !open_output(&r.hash, "--hash-out", o.hash_out)) return false;
    if (o.trace_out && o.trace_frame >= 0 && !open_output(&r.trace, "--trace-out", o.trace_out)) return false;
    if (r.hash.file || r.trace.file) cyc_trace_enabled = 1;
    return true;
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
    if (!open_output(&r.frame_log, "--frame-log", o.frame_log)) return false;
    if (!cyc_frame_log_header_write(r.frame_log.file)) {
        std::fprintf(stderr, "cannot write %s\n", o.frame_log);
        return false;
    }
    cyc_frame_log_sink = {r.frame_log.file, o.frame_log_first, o.frame_log_last};
    if (o.frame_log_at == 1) {
        cyc_frame_log_line = 240;
        cyc_frame_log_callback = cyc_frame_log_on_point;
    }
    return true;
}

bool open_wav(headless_run& r) {
    const cyc_runner_options& o = r.o;
    if (!o.wav_out) return true;
    if (!cyc_audio_enable(CYC_WAV_RATE)) {
        std::fprintf(stderr, "%s has no audio output\n", cyc_backend_id());
        return true;
    }
    if (!open_output(&r.wav_file, "--wav-out", o.wav_out)) return false;
    cyc_wav_open(&r.wav, r.wav_file.file);
    int given = o.console >= 0 ? o.console : cyc_program_info.default_console;
    std::printf("audio: %d Hz, %s output stage%s\n", CYC_WAV_RATE, cyc_console_name(cyc_console()),
                given == 0 ? " (the board's default)" : "");
    return true;
}

// --load-state: the machine goes on where the state was saved, and so do
// the frame numbers.
bool load_state(headless_run& r) {
    const char* path = r.o.load_state;
    if (!path) return true;
    char message[256];
    if (!cyc_state_load_file(path, message, sizeof message)) {
        std::fprintf(stderr, "--load-state %s: %s\n", path, message);
        return false;
    }
    cyc_mods_after_load();
    if (r.o.acccoin) cyc_acccoin_resume(&r.acccoin, cyc_ram());
    r.m = cyc_state_loaded_frame;
    cyc_disk_events_pass_over(r.m);
    std::printf("state: loaded %s, continuing at frame %ld\n", path, r.m);
    return true;
}

bool start_capture(const cyc_runner_options& o) {
    if (!o.capture_log || cyc_capture_init()) return true;
    std::fprintf(stderr, "--capture-log: not enough memory for the capture tables\n");
    return false;
}

// Set-up before the first frame; false (after a message) ends the run with 2.
bool set_up(headless_run& r) {
    const cyc_runner_options& o = r.o;
    if (!open_traces(r) || !start_capture(o) || !allocate_miss_tables(r) || !open_frame_log(r) || !open_wav(r))
        return false;
    cyc_acccoin_init(&r.acccoin);
    if (o.spam_page >= 0)
        cyc_spam_init(&r.spam, cyc_cart.prg_rom, cyc_cart.prg_rom_size, o.spam_page, o.spam_row, o.spam_seed,
                      !o.spam_no_dpad);
    if (o.input && !cyc_input_script_load(o.input)) return false;
    const auto& events = cyc_disk_events.events;
    if (std::any_of(events.begin(), events.end(), [](const cyc_disk_event& e) { return e.kind == 'A'; })) {
        std::fputs(CYC_DISK_ACTION_UNBUILT, stderr);
        return false;
    }
    if (!load_state(r)) return false;
    r.deadline = cyc_clock_seconds();
    return true;
}

bool finished(const headless_run& r) {
    const cyc_runner_options& o = r.o;
    if (r.stopped) return true;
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

// A file written whole at once (a dump at its frame, the ring at the end);
// false after its message.
template <typename Fill>
bool write_file(const char* path, Fill fill) {
    cyc_output out;
    std::string reason;
    if (!cyc_output_open(&out, path, &reason)) {
        std::fprintf(stderr, "cannot write %s: %s\n", path, reason.c_str());
        return false;
    }
    fill(out.file);
    return commit_output(&out, path);
}

// A picture file; false after its message. A numbered name is formed during
// the run, so it is checked against the inputs here.
bool write_png(const cyc_runner_options& o, const char* path, const uint32_t* pixels, int width, int height) {
    if (const char* input = cyc_run_input_named(o, path)) {
        std::fprintf(stderr, "cannot write %s: the same file as %s; a run never writes its inputs\n", path, input);
        return false;
    }
    if (cyc_png_write(path, pixels, width, height)) return true;
    std::fprintf(stderr, "cannot write %s\n", path);
    return false;
}

// The console picture of the last frame.
bool write_picture(const cyc_runner_options& o, const char* path) {
    return write_png(o, path, cyc_frame_argb(), 256, 240);
}

// The presented picture of the last frame, as wide as the view.
bool cyc_present_shot(const cyc_runner_options& o, const char* path) {
    int width = 0, height = 0;
    const uint32_t* picture = cyc_present_picture(&width, &height);
    return write_png(o, path, picture, width, height);
}

// The outputs due after frame m, in the order the frame's files are
// written. One that fails is reported and the run goes on.
void frame_outputs(headless_run& r) {
    const cyc_runner_options& o = r.o;
    long m = r.m;
    bool ok = true;
    if (r.frame_log.file && o.frame_log_at == 0 && cyc_frame_log_due(m)) cyc_frame_log_write(r.frame_log.file, m);
    if (r.hash.file) cyc_hash_line_write(r.hash.file, m);
    if (r.wav.file) cyc_wav_drain(&r.wav);
    if (o.state_out && m == o.state_frame) ok &= write_file(o.state_out, cyc_dump_hw);
    if (o.present_out && o.present_every > 0 && m % o.present_every == 0)
        ok &= cyc_present_shot(o, cyc_shot_path(o.present_out, m).c_str());
    if (o.screenshot && o.shot_every > 0 && m % o.shot_every == 0)
        ok &= write_picture(o, cyc_shot_path(o.screenshot, m).c_str());
    if (o.mem_out && m == o.mem_frame) ok &= write_file(o.mem_out, cyc_dump_memory);
    r.failed |= !ok;
}

// The states asked for after frame m, in command-line order. One that
// cannot be written ends the run.
void save_states(headless_run& r) {
    for (const cyc_save_state_request& q : cyc_save_state_requests) {
        if (q.frame != r.m) continue;
        char message[256];
        if (!cyc_state_save_file(q.path, message, sizeof message)) {
            std::fprintf(stderr, "--save-state %s: %s\n", q.path, message);
            r.failed = r.stopped = true;
            return;
        }
        std::printf("state: saved %s after frame %ld\n", q.path, r.m);
    }
}

void run_frame(headless_run& r) {
    const cyc_runner_options& o = r.o;
    // Checked at start-up; power-on cleared the reader, so it starts here.
    if (o.barcode && r.m == o.barcode_frame) cyc_datach_set_barcode(o.barcode, int(o.barcode_module_cycles));
    set_controllers(r);
    cyc_trace_file = r.m == o.trace_frame ? r.trace.file : nullptr;
    if (!cyc_disk_events.events.empty()) cyc_disk_events_apply(r.m);
    cyc_headless_frame = r.m;
    cyc_mods_frame_begin();
    cyc_run_frame();
    cyc_mods_frame_end();
    cyc_disk_autosave(int32_t(r.m + 1));
    if (o.realtime) {
        r.deadline += CYC_FRAME_PERIOD;
        cyc_sleep_until(r.deadline);
    }
    frame_outputs(r);
    save_states(r);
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

void print_disk_summary() {
    if (!cyc_fds_is_disk_program()) return;
    const cyc_disk_save_t& s = cyc_disk_save;
    bool saving = !s.path.empty();
    std::printf("fds: side %d in the drive at exit, %u disk bytes written, %u disk save%s written%s%s, %llu FDS events "
                "recorded\n",
                int(cyc_fds_inserted_side()), unsigned(cyc_fds_disk_writes()), unsigned(s.saves_written),
                s.saves_written == 1 ? "" : "s", saving ? " to " : " (no --save-file: in memory only)",
                saving ? s.path.c_str() : "", (unsigned long long)cyc_ring_count());
}

// The capture log merged with the file and written; false after its message.
bool write_capture_log(const char* path) {
    std::string error;
    long variants = cyc_capture_log_write(path, cyc_program_info.short_id, &error);
    if (variants < 0) {
        if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
        std::fprintf(stderr, "cannot write %s\n", path);
        return false;
    }
    std::printf("capture-log: %llu RAM instructions ran with no view this run; %ld instruction variants -> %s\n",
                (unsigned long long)cyc_view_counters.ram_interpreted, variants, path);
    return true;
}

// The files that close with the run, each attempted whatever the others
// did; false when any failed (each has said so).
bool close_outputs(headless_run& r) {
    const cyc_runner_options& o = r.o;
    uint32_t ring_last = o.ring_last < 0 ? UINT32_MAX : uint32_t(o.ring_last);
    bool ok = !o.ring_out ||
              write_file(o.ring_out, [&](FILE* f) { cyc_ring_dump(f, uint32_t(o.ring_first), ring_last); });
    cyc_frame_log_sink.file = nullptr;
    cyc_frame_log_callback = nullptr;
    ok &= commit_output(&r.frame_log, o.frame_log);
    if (cyc_miss_counts) ok &= cyc_miss_log_write(o.miss_log);
    if (o.capture_log) ok &= write_capture_log(o.capture_log);
    if (o.ram_view_list) ok &= write_file(o.ram_view_list, cyc_views_list_write);
    if (r.wav.file) cyc_wav_finish(&r.wav);
    ok &= commit_output(&r.wav_file, o.wav_out);
    ok &= commit_output(&r.hash, o.hash_out);
    ok &= commit_output(&r.trace, o.trace_out);
    if (o.screenshot) ok &= write_picture(o, o.screenshot);
    if (o.present_out) ok &= cyc_present_shot(o, o.present_out);
    return ok;
}

// The AccuracyCoin verdict: 1 when a test failed or did not run, when the
// run timed out or found no test, and when the image did not behave like
// AccuracyCoin at all (then no report: its tables would be noise).
int acccoin_verdict(const headless_run& r) {
    if (const char* why = cyc_acccoin_gave_up_text(r.acccoin)) {
        std::fprintf(stderr, "--acccoin: %s; %s does not behave like AccuracyCoin\n", why, r.o.image);
        return 1;
    }
    cyc_acccoin_result result;
    cyc_acccoin_report(&result, cyc_cart.prg_rom, cyc_cart.prg_rom_size, cyc_ram(), stdout, false);
    return result.failed || result.not_run || result.total == 0 || r.acccoin.timed_out ? 1 : 0;
}

// End of the run: summaries, then the disk save and the battery saves,
// before anything else can fail, then the files that close with the run,
// then the AccuracyCoin verdict.
int finish(headless_run& r) {
    const cyc_runner_options& o = r.o;
    cyc_trace_file = nullptr;
    if (o.spam_page >= 0)
        std::printf("spam: %d results, %d passed, %d failed\n", int(r.spam.results), int(r.spam.passed),
                    int(r.spam.results - r.spam.passed));
    print_summary(r);
    bool ok = cyc_disk_save_write(CYC_DISK_SAVE_EXIT);
    print_disk_summary();
    ok &= cyc_battery_save_all(cyc_battery_cart_path(o.save_file), o.datach_save_file);
    ok &= close_outputs(r);
    if (!ok || r.failed) return 2;
    return o.acccoin ? acccoin_verdict(r) : 0;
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
    cyc_capture_free();
    cyc_frame_log_sink.file = nullptr;
    cyc_frame_log_callback = nullptr;
    cyc_trace_file = nullptr;
    return code;
}
