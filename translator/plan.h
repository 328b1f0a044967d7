// What the translator compiles: the units of a project with their
// instruction starts, and for each start the facts that its bytes and
// address fix (decoding, continuations, exits, stores that may switch
// banks). The emitter and the statistics read the same facts from here.
//
// RAM-code views are compiled the same way, from the code snapshots of a
// capture log (runtime/capture.h): a view is a unit whose bytes are one
// snapshot of a 1 KB chunk of RAM, with all its starts in one handler.
//
// Invariants: every compiled start decodes to an instruction whose bytes
// lie inside its unit's page (a view's: inside the watched RAM and clear of
// the stack page) and whose timing the translation can fix (SHA, SHX, SHY
// and TAS depend on DMA cycles and are left to the interpreter); a
// continuation is "inside" exactly when it is a compiled start of the same
// 1 KB quarter (a view's: of the same view).
#pragma once
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "cyc/cart/cart.h"
#include "cyc/cpu/opcodes.h"
#include "cyc/runtime/capture.h"
#include "project.h"
#include "starts.h"

struct tr_unit {
    unsigned page;       // a view: the capture's chunk
    unsigned window;
    std::string name;    // native_p15, or native_p15_w3 when page 15 has several units; native_view_0
    uint16_t base;       // first CPU address of the window (a view: of the chunk)
    const uint8_t* rom;  // the page's 4096 bytes (a view: the snapshot's 1026)
    std::bitset<4096> starts;          // compiled starts, by offset from the base
    std::vector<uint16_t> hook_sites;  // compiled starts that are declared hook sites
    cyc_address_range low_prg_registers;  // the image's board's (cart.h), as in the plan
    // A RAM-code view: valid at run time only while memory holds the bytes
    // it was compiled from, so it reads its instruction bytes from memory
    // as the interpreter does, and leaves after any store that may have
    // changed a byte of a view (views.h).
    bool view = false;
    bool disk = false;   // a view of a disk program, whose PRG RAM views may cover too
    uint32_t image = 0;  // a view: the hash of the snapshot it was made from
};

struct tr_skip {
    unsigned page;
    uint16_t address;
    const char* reason;
};

struct tr_site {
    const tr_hook_decl* decl;
    unsigned page;   // the page whose bytes were verified
    uint32_t crc32;  // of the verified bytes
};

struct tr_plan {
    std::vector<tr_unit> units;  // in project order
    std::vector<tr_unit> views;  // in capture order
    std::vector<tr_skip> view_skipped;  // starts of captured code no view compiles; `page` is the chunk
    // Where below $8000 the image's board takes writes that switch PRG banks.
    cyc_address_range low_prg_registers;
    std::vector<tr_skip> skipped;
    std::vector<tr_site> sites;  // in project order
};

struct tr_image {
    const uint8_t* prg;  // prg_pages * 4096 bytes
    unsigned prg_pages;
    uint32_t mapper = 0;  // the board, by its row in the board table
};

struct tr_plan_options {
    bool all_starts = false;      // compile every address of every unit
    bool ignore_outside = false;  // skip starts that lie in no unit instead of refusing them
};

// Builds the plan. False with a message for a unit or hook the image cannot
// hold, or a start that lies in no unit. Skipped starts are listed in the
// plan, not refused.
bool tr_plan_build(const tr_project& project, const std::vector<tr_start>& starts,
                   const tr_plan_options& options, const tr_image& image, tr_plan* out,
                   std::string* error);
// Adds a view for each code snapshot of the capture that holds a start it
// can compile (disk: the capture is a disk program's). The views point into
// the records, which must outlive them.
void tr_plan_add_views(const std::vector<cyc_capture_record>& capture, bool disk, tr_plan* out);

struct tr_insn {
    uint16_t address;
    uint8_t opcode;
    cyc_opcode info;
    uint8_t b1, b2;    // operand bytes, 0 where the instruction has none
    uint16_t operand;  // b2 * 256 + b1
};

tr_insn tr_decode(const tr_unit& unit, uint16_t address);
// The reason a start cannot be compiled, or null.
const char* tr_skip_reason(const tr_unit& unit, uint16_t address);

enum class tr_store { none, always, runtime };

// The ways a handler returns; every start has the first three.
enum tr_exit_bits : unsigned {
    TR_EXIT_FRAME_DONE = 1,
    TR_EXIT_HOOK = 2,
    TR_EXIT_INTERRUPT = 4,
    TR_EXIT_QUARTER = 8,
    TR_EXIT_INDIRECT = 16,
    TR_EXIT_ROM_STORE = 32,
    TR_EXIT_BRK = 64,
    TR_EXIT_JAM = 128,
    TR_EXIT_VIEW_STORE = 256,  // a view's, after a store that hit a view
};

struct tr_way {
    uint16_t to;
    bool inside;  // a compiled start of the same quarter
};

struct tr_flow {
    int ways;        // 0 (the PC is computed or a sequence takes over), 1, or 2 for a branch
    tr_way way[2];   // a branch: taken, then not taken
    tr_store store;  // whether a write can land in $8000-$FFFF or the board's low PRG registers
                     // (a view's: on a byte that a view may cover)
    unsigned exits;  // tr_exit_bits of the instruction itself, on at least one path
    bool crosses_page;  // a branch whose taken target lies in another 256-byte page
    // A branch back over a spin loop (native_unit.h): the read cycles of one
    // turn, the taken branch's three among them; else 0.
    unsigned spin_cycles;
};

tr_flow tr_flow_of(const tr_unit& unit, const tr_insn& insn);
bool tr_inside(const tr_unit& unit, uint16_t from, uint16_t to);
unsigned tr_quarter(uint16_t address);
// The compiled starts of quarter `quarter` (0-3), or of the whole unit (or view) for 4.
std::vector<uint16_t> tr_starts_in(const tr_unit& unit, unsigned quarter);
// native_p15_b000: the handler of quarter `quarter` of the unit.
std::string tr_handler_name(const tr_unit& unit, unsigned quarter);
