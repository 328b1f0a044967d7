/*
 * Parses a frame log into records and turns nametable tiles into text. read_frame_log checks the
 * file header, then calls read_record until the data ends or a record is malformed. Both share a
 * reader whose position moves with every read, so fields must be read in file order.
 */
#include "support/frame_log_file.h"

#include <cstring>

#include "support/testroms.h"

namespace cyc_test {

namespace {

struct reader {
    const std::vector<uint8_t>& data;
    size_t pos = 0;

    // `pos` never passes the end, so the subtraction can't wrap, whereas pos + n could for a huge
    // n. The functions below don't check bounds, so callers must ask here first.
    bool has(size_t n) const { return data.size() - pos >= n; }
    uint64_t le(int bytes) {
        uint64_t v = 0;
        for (int i = 0; i < bytes; i++) v |= uint64_t(data[pos + i]) << (8 * i);
        pos += bytes;
        return v;
    }
    std::vector<uint8_t> take(size_t n) {
        std::vector<uint8_t> out(data.begin() + long(pos), data.begin() + long(pos + n));
        pos += n;
        return out;
    }
};

bool read_record(reader& r, frame_record* rec, std::string* error) {
    size_t start = r.pos;
    // 36 bytes are the frame number (4), the cycle count (8) and six block sizes (4 each).
    if (!r.has(36)) return *error = "short record header", false;
    rec->frame = uint32_t(r.le(4));
    rec->cycles = r.le(8);
    size_t body = 32 + 256;
    // Stores each size and adds it to the body, which already counts the 32 palette and 256 OAM
    // bytes. One check then covers all the reads that follow.
    for (uint32_t& size : rec->sizes) body += size = uint32_t(r.le(4));
    // 122880 is 256 * 240 pixels at two bytes each, so the picture always has an even length.
    if (rec->sizes[0] != 2048 || rec->sizes[4] != 122880) return *error = "unexpected block size", false;
    if (!r.has(body)) return *error = "short record body", false;
    rec->palette = r.take(32);
    rec->oam = r.take(256);
    std::vector<uint8_t>* blocks[] = {&rec->ram, &rec->ciram, &rec->wram, &rec->chr_ram};
    for (int i = 0; i < 4; i++) *blocks[i] = r.take(rec->sizes[i]);
    std::vector<uint8_t> picture = r.take(rec->sizes[4]);
    rec->picture.resize(picture.size() / 2);
    for (size_t i = 0; i < rec->picture.size(); i++)
        rec->picture[i] = uint16_t(picture[2 * i] | picture[2 * i + 1] << 8);
    rec->disk_audio = r.take(rec->sizes[5]);
    // Measured from `start`, so it includes the 36 header bytes.
    rec->bytes = r.pos - start;
    return true;
}

}  // namespace

frame_log read_frame_log(const std::filesystem::path& path) {
    frame_log log;
    std::vector<uint8_t> data = read_file(path);
    reader r{data};
    if (!r.has(12) || std::memcmp(data.data(), "CYCFRAME", 8) != 0) {
        log.error = "no CYCFRAME header";
        return log;
    }
    r.pos = 8;
    log.version = uint32_t(r.le(4));
    while (r.pos < data.size()) {
        frame_record rec;
        // A bad record ends the reading, but the records before it stay in the log beside the
        // error text.
        if (!read_record(r, &rec, &log.error)) break;
        log.records.push_back(std::move(rec));
    }
    return log;
}

std::string nametable_text(const std::vector<uint8_t>& ciram) {
    std::string text;
    // CIRAM shorter than one 32 x 30 tile map gives empty text instead of reading past its end.
    for (size_t row = 0; row < 30 && ciram.size() >= 960; row++) {
        std::string line;
        for (size_t col = 0; col < 32; col++) {
            uint8_t t = ciram[row * 32 + col];
            line += t >= 32 && t < 127 ? char(t) : ' ';
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        // Blank rows vanish, so a line's place in the text does not tell its row on the screen.
        if (!line.empty()) text += line + "\n";
    }
    return text;
}

}  // namespace cyc_test
