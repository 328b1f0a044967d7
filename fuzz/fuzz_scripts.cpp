// Any text: the runner's input script and option-value parsers, the
// capture log (parsed, merged into the tables and turned into views), and
// the translator's starts list and project file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cyc/app/disk_events.h"
#include "cyc/app/input_script.h"
#include "cyc/app/options.h"
#include "cyc/runtime/capture.h"
#include "cyc/runtime/views.h"
#include "emit_unit.h"
#include "plan.h"
#include "project.h"
#include "starts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);

    cyc_input_steps = {};
    cyc_disk_events = {};
    if (cyc_input_script_parse("fuzz", text.data(), text.size()))
        for (long frame = 0; frame < 4; frame++) cyc_input_script_apply(frame);

    const char* value = text.c_str();  // up to the first NUL, as a command line has it
    long first = 0, last = 0;
    cyc_parse_frame_range(value, &first, &last);
    cyc_parse_fds_event(value);
    cyc_parse_disk_side(value);

    // A disk program's log when the size is odd.
    std::string error;
    std::vector<cyc_capture_record> records;
    cyc_view_counters.disk_program = size & 1;
    if (cyc_capture_parse(text, size & 1, &records, &error) && cyc_capture_init()) {
        cyc_capture_merge(records);
        cyc_capture_free();
        tr_plan plan;
        tr_plan_add_views(records, size & 1, &plan);
        tr_emit_views(plan, {"fuzz", 0, 0});
    }

    const std::vector<tr_unit_decl> units = {{3, 0, 1}, {7, 7, 2}, {2, 7, 3}};
    std::vector<tr_start> starts;
    tr_starts_parse(text, "fuzz", 16, units, &starts, &error);
    tr_project project;
    tr_project_parse(text, "fuzz", &project, &error);
    return 0;
}
