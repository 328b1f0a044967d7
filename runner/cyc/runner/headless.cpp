#include "headless.h"

#include <cstdio>
#include <memory>

#include "../cart/cart.h"
#include "../machine/dump.h"
#include "../machine/machine.h"
#include "../machine/trace.h"
#include "battery.h"
#include "drivers.h"
#include "frame.h"
#include "frame_log.h"
#include "input_script.h"
#include "outputs.h"
#include "pacing.h"
#include "png.h"
#include "program_info.h"

namespace {

struct file_closer {
    void operator()(FILE* f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<FILE, file_closer>;

// What a headless run keeps besides its options: the open outputs, the
// drivers' states and the frame index.
struct headless_run {
    const cyc_runner_options& o;
    file_ptr hash{};
    file_ptr trace{};
    file_ptr frame_log{};
    cyc_wav_out wav{};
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

bool open_frame_log(headless_run& r) {
    const cyc_runner_options& o = r.o;
    if (!o.frame_log) return true;
    r.frame_log.reset(std::fopen(o.frame_log, "wb"));
    if (!r.frame_log || !cyc_frame_log_header_write(r.frame_log.get())) {
        std::fprintf(stderr, "cannot write %s\n", o.frame_log);
        return false;
    }
    cyc_frame_log_sink = {r.frame_log.get(), o.frame_log_first, o.frame_log_last};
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
    if (!open_frame_log(r)) return false;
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
    if (r.wav.file) cyc_wav_drain(&r.wav);
    if (o.state_out && m == o.state_frame) dump_at(o.state_out, cyc_dump_hw);
    if (o.screenshot && o.shot_every > 0 && m % o.shot_every == 0) {
        char name[CYC_SHOT_PATH_SIZE];
        cyc_shot_path(name, o.screenshot, m);
        write_picture(name);
    }
    if (o.mem_out && m == o.mem_frame) dump_at(o.mem_out, cyc_dump_memory);
}

void run_frame(headless_run& r) {
    const cyc_runner_options& o = r.o;
    if (o.barcode && r.m == o.barcode_frame) cyc_datach_set_barcode(o.barcode, int(o.barcode_module_cycles));
    set_controllers(r);
    cyc_trace_file = r.m == o.trace_frame ? r.trace.get() : nullptr;
    cyc_headless_frame = r.m;
    cyc_run_frame();
    if (o.realtime) {
        r.deadline += CYC_FRAME_PERIOD;
        cyc_sleep_until(r.deadline);
    }
    frame_outputs(r);
    r.m += 1;
}

// End of the run: close the outputs, write the last picture and the saves.
int finish(headless_run& r) {
    const cyc_runner_options& o = r.o;
    cyc_trace_file = nullptr;
    if (o.spam_page >= 0)
        std::printf("spam: %d results, %d passed, %d failed\n", int(r.spam.results), int(r.spam.passed),
                    int(r.spam.results - r.spam.passed));
    r.frame_log.reset();
    cyc_frame_log_sink.file = nullptr;
    if (r.wav.file) cyc_wav_close(&r.wav);
    r.hash.reset();
    r.trace.reset();
    if (o.screenshot) write_picture(o.screenshot);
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
    if (!set_up(r)) return 2;
    while (!finished(r)) run_frame(r);
    return finish(r);
}
