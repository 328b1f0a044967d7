/*
 * Gathers the files the options name into a list of inputs and a list of outputs, then tests each
 * output against the write rule, the inputs and the outputs already accepted. The first conflict
 * is printed and ends the check. The outputs include the global cyc_save_state_requests, so the
 * command line must be parsed first. Both lists are rebuilt from the options on each call and
 * borrow their path pointers.
 */
#include "run_files.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "../io/atomic.h"

namespace {

struct run_file {
    const char* option;
    const char* path;
};

// An option that was not given keeps its entry here with a null path, whereas outputs() drops such
// entries.
std::vector<run_file> inputs(const cyc_runner_options& o) {
    return {{"the image", o.image},
            {"--input", o.input},
            {"--fds-bios", o.fds_bios},
            {"--fds-import-ips", o.fds_import_ips},
            {"--load-state", o.load_state}};
}

// Each file --save-state names, once: a later request for the same file
// replaces what an earlier one wrote.
void add_save_states(std::vector<run_file>* all) {
    // Only entries from here on are compared, so save states merge with one another but not with
    // other outputs. One that shares a file with, say, --wav-out stays in the list and
    // check_output refuses it.
    size_t first = all->size();
    for (const cyc_save_state_request& r : cyc_save_state_requests) {
        bool named = std::any_of(all->begin() + ptrdiff_t(first), all->end(),
                                 [&](const run_file& f) { return !cyc_paths_differ(f.path, r.path); });
        if (!named) all->push_back({"--save-state", r.path});
    }
}

std::vector<run_file> outputs(const cyc_runner_options& o) {
    std::vector<run_file> all = {
        {"--save-file", o.save_file},
        {"--datach-save-file", o.datach_save_file},
        {"--miss-log", o.miss_log},
        {"--capture-log", o.capture_log},
        {"--ram-view-list", o.ram_view_list},
        {"--hash-out", o.hash_out},
        {"--trace-out", o.trace_frame >= 0 ? o.trace_out : nullptr},
        {"--screenshot", o.screenshot},
        {"--present-out", o.present_out},
        {"--state-out", o.state_frame >= 0 ? o.state_out : nullptr},
        {"--mem-out", o.mem_frame >= 0 ? o.mem_out : nullptr},
        {"--wav-out", o.wav_out},
        {"--frame-log", o.frame_log},
        {"--ring-out", o.ring_out},
        {"--fds-export-ips", o.fds_export_ips},
    };
    // An option that was not given, or whose frame is negative, has a null path by now and must go
    // before the paths are checked.
    std::erase_if(all, [](const run_file& f) { return f.path == nullptr; });
    add_save_states(&all);
    return all;
}

// The false result lets a caller report and fail in one return statement.
bool refuse(const run_file& f, const std::string& reason) {
    std::fprintf(stderr, "%s %s: %s\n", f.option, f.path, reason.c_str());
    return false;
}

// With --hash-out and --wav-out both naming a.txt, the first passes and the second is refused as
// "the same file as --hash-out", since earlier holds only outputs already accepted.
bool check_output(const run_file& f, const std::vector<run_file>& ins, const std::vector<run_file>& earlier) {
    std::string reason = cyc_write_refusal(f.path);
    if (!reason.empty()) return refuse(f, reason);
    for (const run_file& in : ins)
        if (!cyc_paths_differ(f.path, in.path))
            return refuse(f, std::string("the same file as ") + in.option + "; a run never writes its inputs");
    for (const run_file& other : earlier)
        if (!cyc_paths_differ(f.path, other.path)) return refuse(f, std::string("the same file as ") + other.option);
    return true;
}

}  // namespace

bool cyc_run_files_check(const cyc_runner_options& o) {
    std::vector<run_file> ins = inputs(o), outs = outputs(o), checked;
    for (const run_file& f : outs) {
        if (!check_output(f, ins, checked)) return false;
        checked.push_back(f);
    }
    return true;
}

// The returned name is a string literal, so it outlives the temporary list searched here.
const char* cyc_run_input_named(const cyc_runner_options& o, const char* path) {
    for (const run_file& in : inputs(o))
        if (!cyc_paths_differ(path, in.path)) return in.option;
    return nullptr;
}
