// Image recognition: the runner's own reading of a cartridge header, the
// cartridge metadata record and its hash, the whole-file test for disk
// images (whose layouts the disk system recognises, disk/image.h), and the
// check of a loaded program against the generated descriptor.
//
// The header reading follows the loader's header rules and uses its fix-up
// table, so the record it gives is the one the loader installs; unlike the
// loader it refuses nothing for the console type, the timing or the board.
// The metadata hash is FNV-1a-32 over fifteen little-endian 32-bit values,
// so it is the same on every host.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../cart/ines.h"
#include "../disk/image.h"
#include "../io/read.h"

// The runner reads headers through the loader's own rules and fix-up table.
using cyc_cart_header = cyc_ines_header;

constexpr size_t CYC_CART_META_SIZE = 60;

bool cyc_cart_header_parse(const uint8_t* data, size_t size, cyc_cart_header* out);
uint32_t cyc_cart_meta_hash(const cyc_cart_header& header);
// The record a disk program is measured by.
cyc_cart_header cyc_fds_program_header();

bool cyc_file_is_disk_image(const char* path);
// True when the path's extension is exactly ".qd" or ".QD".
bool cyc_path_is_qd(const char* path);

// The largest image read: two 64 MiB ROM areas (the largest a header can
// give), a header and a trainer, and room to spare.
constexpr uint64_t CYC_IMAGE_LIMIT = 256ull << 20;

// Reads the whole file by the read rule of io/read.h, at most
// CYC_IMAGE_LIMIT bytes; no data unless the result is ok.
cyc_read_status cyc_read_image_file(const char* path, std::vector<uint8_t>* out, std::string* reason);

// The descriptor's checks of the loaded program; with a null short id they
// pass. A failure prints its message on standard error.
bool cyc_program_check(const cyc_cart_header& header);
