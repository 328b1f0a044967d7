/*
 * Boots a ROM image and, after each frame, looks for a verdict in one of two places. When the
 * signature at $6001 is present, the status byte at $6000 decides; otherwise the first nametable
 * is read as text and must hold still. The signature is tested anew each frame because the ROM
 * writes it itself some time after power-on.
 */
#include "support/rom_run.h"

#include "cyc/cart/cart.h"
#include "cyc/machine/clock.h"
#include "cyc/machine/cpu.h"
#include "cyc/machine/machine.h"
#include "cyc/ppu/ppu.h"
#include "cyc/runner/frame.h"
#include "support/testroms.h"

namespace cyc_test {

namespace {

bool peek(uint16_t address, uint8_t& out) { return cyc_peek(address, &out); }

bool has_signature() {
    uint8_t a, b, c;
    // The short-circuit order matters: a, b and c are compared only after all three peeks have
    // filled them.
    return peek(0x6001, a) && peek(0x6002, b) && peek(0x6003, c) && a == 0xDE && b == 0xB0 &&
           c == 0x61;
}

std::string protocol_text() {
    std::string text;
    uint8_t ch;
    // Text ends at a zero byte, at an address that cannot be peeked, or at $7000, so a missing
    // terminator cannot run on.
    for (uint16_t a = 0x6004; a < 0x7000 && peek(a, ch) && ch; a++) text += char(ch);
    return text;
}

}  // namespace

std::string nametable_text() {
    std::string text;
    for (int row = 0; row < 30; row++) {
        std::string line;
        for (int col = 0; col < 32; col++) {
            uint8_t t = cyc_ppu.ciram[row * 32 + col];
            // Tile numbers are taken as ASCII codes, so tile 0x41 reads as 'A' and tiles outside
            // 32 to 126 become spaces.
            line += t >= 32 && t < 127 ? char(t) : ' ';
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (!line.empty()) text += line + "\n";
    }
    return text;
}

rom_result run_blargg(const std::filesystem::path& image, int max_frames, int align) {
    rom_result r;
    std::vector<uint8_t> bytes = read_file(image);
    // The mapper number's low nibble is in byte 6 and its high nibble in byte 7. A size already
    // given in byte 8 is kept.
    if (bytes.size() >= 16 && ((bytes[6] >> 4) | (bytes[7] & 0xF0)) == 0 && bytes[8] == 0)
        bytes[8] = 1;
    if (!cyc_cart_load_ines(bytes.data(), bytes.size())) return r;
    r.loaded = true;
    cyc_power_on(align);
    cyc_runner_reset();
    std::string last_screen;
    int stable = 0;
    for (r.frames = 1; r.frames <= max_frames; r.frames++) {
        cyc_run_frame();
        uint8_t status;
        if (has_signature() && peek(0x6000, status)) {
            // A status of 0x80 or more means the ROM is still at work, so the screen is not
            // consulted.
            if (status < 0x80) {
                r.finished = true;
                r.code = status;
                r.text = protocol_text();
                return r;
            }
            continue;
        }
        // Without the protocol: wait for the screen to stay unchanged a while.
        std::string screen = nametable_text();
        // A blank screen resets the count, so a ROM that has yet to print is not taken as
        // finished.
        stable = screen == last_screen && !screen.empty() ? stable + 1 : 0;
        last_screen = screen;
        if (stable >= 120) {
            r.finished = true;
            r.text = screen;
            return r;
        }
    }
    r.text = has_signature() ? protocol_text() : nametable_text();
    return r;
}

}  // namespace cyc_test
