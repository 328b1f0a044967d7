/*
 * Walks and edits save-state images as plain bytes, and hashes the live machine separately. After
 * a 32-byte header, each section is a four-character tag, a little-endian 32-bit length and that
 * many data bytes. Lookup and insertion both rest on the one walk in state_sections, so they agree
 * on where a section begins.
 */
#include "support/state_image.h"

#include <cstring>

#include "cyc/cpu/cpu.h"
#include "cyc/diag/ring.h"
#include "cyc/diag/trace.h"
#include "cyc/state/dump.h"
#include "cyc/state/hash.h"

namespace cyc_test {

namespace {

uint32_t u32_at(const std::vector<uint8_t>& image, size_t at) {
    // The top byte is widened before its shift, since a byte of 0x80 or more would reach the sign
    // bit of an int.
    return uint32_t(image[at] | image[at + 1] << 8 | image[at + 2] << 16 | uint32_t(image[at + 3]) << 24);
}

}  // namespace

std::vector<state_section> state_sections(const std::vector<uint8_t>& image) {
    std::vector<state_section> out;
    // A section at 32 with length 10 has its data at 40, and the next tag is at 50.
    for (size_t at = 32; at + 8 <= image.size();) {
        state_section s{std::string(reinterpret_cast<const char*>(&image[at]), 4), at, at + 8, u32_at(image, at + 4)};
        // Comparing with the bytes left, instead of adding the length to the offset, keeps a huge
        // length from wrapping.
        if (s.length > image.size() - s.data) break;
        out.push_back(s);
        at = s.data + s.length;
    }
    return out;
}

state_section state_find(const std::vector<uint8_t>& image, const char* tag) {
    for (const state_section& s : state_sections(image))
        if (s.tag == tag) return s;
    return {tag, image.size(), image.size(), 0};
}

std::vector<uint8_t> state_with_section(const std::vector<uint8_t>& image, const char* tag,
                                        const std::vector<uint8_t>& data) {
    // Without an "END " section this is the image's size, so the new section goes at the very end.
    size_t end = state_find(image, "END ").head;
    std::vector<uint8_t> head(8);
    std::memcpy(head.data(), tag, 4);
    std::vector<uint8_t> out(image.begin(), image.begin() + std::ptrdiff_t(end));
    out.insert(out.end(), head.begin(), head.end());
    // The length field sits four bytes into the new head, which starts at end.
    state_put_u32(out, end + 4, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), image.begin() + std::ptrdiff_t(end), image.end());
    return out;
}

void state_put_u32(std::vector<uint8_t>& image, size_t at, uint32_t value) {
    for (int i = 0; i < 4; i++) image[at + i] = uint8_t(value >> (8 * i));
}

uint64_t machine_fingerprint() {
    uint64_t h = cyc_hash_mix(cyc_hash_memory(), cyc_hash_hw());
    h = cyc_hash_mix(h, cyc_hash_bytes(0, reinterpret_cast<const uint8_t*>(&cyc_cpu), sizeof cyc_cpu));
    for (uint64_t v : {cyc_trace_hash, uint64_t(cyc_trace_cycle_count), uint64_t(cyc_frame_counter)})
        h = cyc_hash_mix(h, v);
    return h;
}

}  // namespace cyc_test
