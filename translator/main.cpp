// cyc_translate: turns PRG pages of a cartridge image into native units for
// the runner, with the program descriptor that ties them to that image.
//
//   cyc_translate --image FILE --project FILE [--starts FILE]... [--capture FILE]
//                 [--all-starts] [--ignore-outside] [--one-file] --out DIR
//
// --all-starts compiles every address of every unit (for exhaustive tests);
// --ignore-outside leaves starts that lie in no unit to the interpreter
// instead of refusing them; --capture compiles RAM-code views from the code
// snapshots of a capture log (the runner's --capture-log).
// Writes one source per unit of the project (native_pPAGE_wWINDOW.cpp), or
// with --one-file all units with starts in units.cpp (for projects that
// declare every page at every window, most of them empty), with --capture
// the views in views.cpp, then descriptor.cpp and stats.md into DIR. The
// output depends only on the inputs. Exit code 0, or 2 with a message for
// bad input.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cyc/cart/cart.h"
#include "cyc/machine/machine.h"
#include "cyc/app/image.h"
#include "cyc/io/atomic.h"
#include "cyc/io/read.h"
#include "emit_descriptor.h"
#include "emit_unit.h"
#include "plan.h"
#include "project.h"
#include "starts.h"
#include "stats.h"

namespace {

struct arguments {
    const char* image = nullptr;
    const char* project = nullptr;
    std::vector<const char*> starts;
    const char* capture = nullptr;
    tr_plan_options plan;
    bool one_file = false;
    const char* out = nullptr;
};

const char* const usage =
    "usage: cyc_translate --image FILE --project FILE [--starts FILE]... [--capture FILE]\n"
    "                     [--all-starts] [--ignore-outside] [--one-file] --out DIR\n";

bool parse_arguments(int argc, char** argv, arguments* a) {
    for (int k = 1; k < argc; k++) {
        const char* arg = argv[k];
        bool has_value = k + 1 < argc;
        if (std::strcmp(arg, "--all-starts") == 0) a->plan.all_starts = true;
        else if (std::strcmp(arg, "--ignore-outside") == 0) a->plan.ignore_outside = true;
        else if (std::strcmp(arg, "--one-file") == 0) a->one_file = true;
        else if (std::strcmp(arg, "--image") == 0 && has_value) a->image = argv[++k];
        else if (std::strcmp(arg, "--project") == 0 && has_value) a->project = argv[++k];
        else if (std::strcmp(arg, "--starts") == 0 && has_value) a->starts.push_back(argv[++k]);
        else if (std::strcmp(arg, "--capture") == 0 && has_value) a->capture = argv[++k];
        else if (std::strcmp(arg, "--out") == 0 && has_value) a->out = argv[++k];
        else {
            std::fprintf(stderr, "cyc_translate: unknown or incomplete option %s\n%s", arg, usage);
            return false;
        }
    }
    if (a->image && a->project && a->out) return true;
    std::fputs(usage, stderr);
    return false;
}

// The largest project file or starts list read.
constexpr uint64_t TEXT_LIMIT = 256ull << 20;

// A text input by the read rule (io/read.h); false with "cannot read the
// WHAT PATH: REASON".
bool read_text(const char* what, const char* path, std::string* out, std::string* error) {
    std::string reason;
    if (cyc_read_file(path, TEXT_LIMIT, out, &reason) == cyc_read_status::ok) return true;
    *error = std::string("cannot read the ") + what + " " + path + ": " + reason;
    return false;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "cyc_translate: %s\n", message.c_str());
    return 2;
}

// The image's PRG ROM as the runner loads it, and its identity.
bool load_image(const char* path, tr_image* image, tr_identity* id, std::string* error) {
    std::vector<uint8_t> bytes;
    cyc_cart_header header;
    std::string reason;
    if (cyc_read_image_file(path, &bytes, &reason) != cyc_read_status::ok) {
        *error = std::string("cannot read the image ") + path + ": " + reason;
        return false;
    }
    if (!cyc_cart_header_parse(bytes.data(), bytes.size(), &header) ||
        !cyc_cart_load_ines(bytes.data(), bytes.size())) {
        *error = std::string(path) + " is no cartridge image the runner can load";
        return false;
    }
    image->prg = cyc_cart.prg_rom;
    image->prg_pages = cyc_cart.prg_pages;
    image->mapper = cyc_cart.mapper;
    id->image_name = std::filesystem::path(path).filename().string();
    id->meta_hash = cyc_cart_meta_hash(header);
    id->prg_hash = cyc_prg_hash();
    return true;
}

// Every file goes in by the write rule (io/atomic.h), and none may be one
// of the translator's inputs.
bool write_outputs(const arguments& a, const tr_project& project, const tr_plan& plan,
                   const tr_identity& id, std::string* error) {
    std::filesystem::path dir = a.out;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::vector<std::pair<std::string, std::string>> files;
    if (a.one_file) {
        std::string units;
        for (const tr_unit& u : plan.units)
            if (u.starts.any()) units += tr_emit_unit(u, id) + "\n";
        files.emplace_back("units.cpp", units);
    } else {
        for (const tr_unit& u : plan.units) files.emplace_back(tr_unit_file(u), tr_emit_unit(u, id));
    }
    if (a.capture) files.emplace_back("views.cpp", tr_emit_views(plan, id));
    files.emplace_back("descriptor.cpp", tr_emit_descriptor(project, plan, id));
    files.emplace_back("stats.md", tr_stats(project, plan, id));
    std::vector<const char*> inputs = a.starts;
    inputs.push_back(a.capture);
    inputs.push_back(a.image);
    inputs.push_back(a.project);
    for (const auto& file : files)
        for (const char* input : inputs)
            if (!cyc_paths_differ((dir / file.first).c_str(), input)) {
                *error = (dir / file.first).string() + " is one of the inputs; the translator never writes its inputs";
                return false;
            }
    for (const auto& [name, text] : files) {
        std::string path = (dir / name).string();
        if (!cyc_write_atomic(path.c_str(), reinterpret_cast<const uint8_t*>(text.data()), text.size())) {
            std::string reason = cyc_write_refusal(path.c_str());
            *error = "cannot write " + path + (reason.empty() ? "" : ": " + reason);
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    arguments a;
    if (!parse_arguments(argc, argv, &a)) return 2;
    tr_image image;
    tr_identity id;
    std::string error, text;
    if (!load_image(a.image, &image, &id, &error)) return fail(error);

    tr_project project;
    if (!read_text("project", a.project, &text, &error)) return fail(error);
    if (!tr_project_parse(text, a.project, &project, &error)) return fail(error);

    std::vector<tr_start> starts;
    for (const char* path : a.starts) {
        if (!read_text("starts list", path, &text, &error)) return fail(error);
        if (!tr_starts_parse(text, path, image.prg_pages, project.units, &starts, &error)) return fail(error);
    }

    std::vector<cyc_capture_record> capture;
    if (a.capture) {
        if (!read_text("capture log", a.capture, &text, &error)) return fail(error);
        if (!cyc_capture_parse(text, image.mapper == 20, &capture, &error))
            return fail(std::string(a.capture) + ": " + error);
    }

    tr_plan plan;
    if (!tr_plan_build(project, starts, a.plan, image, &plan, &error)) return fail(error);
    tr_plan_add_views(capture, image.mapper == 20, &plan);
    if (!write_outputs(a, project, plan, id, &error)) return fail(error);

    size_t total = 0;
    for (const tr_unit& u : plan.units) total += u.starts.count();
    std::printf("cyc_translate: %zu units, %zu instruction starts, %zu left to the interpreter", plan.units.size(),
                total, plan.skipped.size());
    if (a.capture) std::printf("; %zu RAM views", plan.views.size());
    std::printf(" -> %s\n", a.out);
    return 0;
}
