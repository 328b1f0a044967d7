// The disk BIOS check: finds the BIOS file among the places the user may
// have named, reads it and checks it by its size (8192 bytes) and CRC-32.
// The expected CRC-32 is the descriptor's when it names one; else the
// sidecar's, a text file named like the BIOS file with the extension .toml
// ("crc32 = 0x..." quoted or bare, "size = N"); else that of the one BIOS
// file the disk system is made for. Failures are statuses with a message;
// nothing is printed here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The CRC-32 of the disk system's BIOS file that the drive model is made for.
constexpr uint32_t CYC_FDS_BIOS_CRC32 = 0x5E607DCF;
constexpr uint32_t CYC_FDS_BIOS_SIZE = 8192;

struct cyc_fds_bios_sources {
    const char* option_path = nullptr;     // --fds-bios; alone when given
    const char* config_path = nullptr;     // config.ini [FDS] Bios (windowed runs)
    const char* game_toml_path = nullptr;  // the descriptor's (headless runs)
    uint32_t expected_crc = 0;             // the descriptor's; 0 for none
};

struct cyc_fds_bios_status {
    int32_t status = 1;  // 0 the BIOS; 1 missing or unreadable; 2 not the expected file
    std::string path;    // the file examined
    const char* source = nullptr;  // "--fds-bios", "config.ini [FDS] Bios", "game.toml [fds] bios"
    uint64_t size = 0;
    uint32_t crc32 = 0;
    uint32_t expected_crc32 = 0;
    uint32_t expected_size = 0;
    std::vector<uint8_t> bios;  // the 8192 bytes, when good and asked for
    std::string message;
};

// The sidecar of a BIOS file: its extension (the last '.' after the last
// '/' and '\') replaced by ".toml", or ".toml" appended.
std::string cyc_fds_bios_sidecar_path(const char* bios_path);
// The expected CRC-32 and size of a BIOS file.
uint32_t cyc_fds_bios_expected(const char* path, uint32_t override_crc, uint32_t* expected_size);
int32_t cyc_fds_bios_check(const char* path, uint32_t override_crc, bool keep, cyc_fds_bios_status* out);
// Tries the sources in order.
int32_t cyc_fds_bios_select(const cyc_fds_bios_sources& sources, bool keep, cyc_fds_bios_status* out);
