// Save-state images in the tests: where their sections lie, the edits the
// refusal tests make, and a fingerprint of the whole running machine that
// tells whether a load changed anything.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cyc_test {

struct state_section {
    std::string tag;
    size_t head;  // offset of the tag
    size_t data;  // offset of the data
    size_t length;
};

// The sections from the header on, "END " included; stops at the first
// that does not fit.
std::vector<state_section> state_sections(const std::vector<uint8_t>& image);
// The first section with the tag; a section of length 0 at the image's end
// when there is none.
state_section state_find(const std::vector<uint8_t>& image, const char* tag);
// A section added just before "END ".
std::vector<uint8_t> state_with_section(const std::vector<uint8_t>& image, const char* tag,
                                        const std::vector<uint8_t>& data);
void state_put_u32(std::vector<uint8_t>& image, size_t at, uint32_t value);

// The machine's memory and hardware hashes, CPU registers, trace hash and
// frame counter, folded into one value.
uint64_t machine_fingerprint();

}  // namespace cyc_test
