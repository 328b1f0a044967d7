// The translator's project file: what a program is called, which PRG pages
// it compiles for which CPU windows, and its hook sites.
//
// The format is a small subset of TOML, read strictly: top-level keys
// `title`, `short_id` and `console`, then `[[unit]]` tables (`page`,
// `window`) and `[[hook]]` tables (`name`, `address`, `verify`, `page`).
// Strings are double-quoted, integers decimal or 0x-hexadecimal, `#` starts
// a comment. Any unknown key, repeated key, missing key, value out of range
// or repeated unit is an error naming the file and line.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct tr_unit_decl {
    unsigned page;    // 4 KB PRG page, 0-31
    unsigned window;  // CPU window 0-7 ($8000 + window * $1000)
    int line;
};

struct tr_hook_decl {
    std::optional<std::string> name;  // none: binds any plugin at the address
    uint16_t address;                 // $8000-$FFFF
    unsigned verify;                  // bytes to check, 0-16
    std::optional<unsigned> page;     // the page whose bytes the site holds
    int line;
};

struct tr_project {
    std::string title;
    std::string short_id;
    uint8_t console = 0;  // 0 the board's default, 1 nes, 2 famicom
    std::vector<tr_unit_decl> units;
    std::vector<tr_hook_decl> hooks;
};

// Parses the text; on failure returns false with "path:line: message".
bool tr_project_parse(const std::string& text, const std::string& path, tr_project* out,
                      std::string* error);
