// The list of instruction starts the translator compiles, in the line forms
// of the runner's miss log:
//
//   4k:PP:AAAA [count]   4 KB PRG page PP, CPU address AAAA (hexadecimal)
//   BB:AAAA [count]      older logs: 8 KB bank BB; the page follows from
//                        bit 12 of the address
//   AAAA [count]         oldest logs: the page is the one the project
//                        compiles for that window, which must be unique
//
// Lines that begin with '#' and blank lines are skipped. Unlike the runner,
// which drops what it cannot read, the translator refuses a malformed line,
// an address outside $8000-$FFFF and a page or bank the image does not have.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "project.h"

struct tr_start {
    unsigned page;
    uint16_t address;
    std::string where;  // "file:line", for messages
};

// Appends the starts of one list to `out`; false with "path:line: message".
bool tr_starts_parse(const std::string& text, const std::string& path, unsigned prg_pages,
                     const std::vector<tr_unit_decl>& units, std::vector<tr_start>* out,
                     std::string* error);
