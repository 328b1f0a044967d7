/*
 * Builds PNG files in memory. cyc_png_write unpacks pixels to RGB bytes and hands them to
 * cyc_png_encode, which puts a filter byte before each row, wraps the rows in a zlib stream of
 * stored blocks and frames the result as chunks. Only the finished file goes to disk, in a single
 * cyc_write_atomic call.
 */
#include "png.h"

#include <vector>

#include "../io/atomic.h"
#include "../state/hash.h"

namespace {

// A stored block holds its length in 16 bits, so this is the most one can carry.
constexpr size_t STORED_BLOCK = 65535;

void put_be32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// The checksum that ends a zlib stream, taken over the uncompressed bytes. Reducing at every byte
// keeps both sums below 65521, so each fits its half of the result.
uint32_t adler32(const std::vector<uint8_t>& data) {
    uint32_t a = 1, b = 0;
    for (uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

// Each row: filter byte 0, then the row's samples.
std::vector<uint8_t> image_data(const uint8_t* samples, size_t row_bytes, int height) {
    std::vector<uint8_t> data;
    data.reserve((row_bytes + 1) * size_t(height));
    for (int y = 0; y < height; y++) {
        data.push_back(0);
        const uint8_t* row = samples + size_t(y) * row_bytes;
        data.insert(data.end(), row, row + row_bytes);
    }
    return data;
}

std::vector<uint8_t> zlib_stored(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t pos = 0;
    // Runs at least once, so empty data still gets a final block. 70000 bytes become a block of
    // 65535 marked 0 and one of 4465 marked 1, the last.
    do {
        size_t n = data.size() - pos < STORED_BLOCK ? data.size() - pos : STORED_BLOCK;
        bool last = pos + n == data.size();
        z.push_back(last ? 1 : 0);
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        // The length again with its bits inverted, as the format requires: 5 is stored as 05 00 FA
        // FF.
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), data.begin() + long(pos), data.begin() + long(pos + n));
        pos += n;
    } while (pos < data.size());
    put_be32(z, adler32(data));
    return z;
}

}  // namespace

void cyc_png_chunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t length) {
    put_be32(out, uint32_t(length));
    // Kept as an index, not a pointer, because the inserts below may move the vector's storage.
    size_t type_at = out.size();
    out.insert(out.end(), type, type + 4);
    if (length) out.insert(out.end(), data, data + length);
    put_be32(out, cyc_crc32(out.data() + type_at, 4 + length));
}

std::vector<uint8_t> cyc_png_encode(const uint8_t* samples, int width, int height, int channels) {
    // Colour type 6 is RGB with alpha and 2 is plain RGB; any channel count other than 4 is
    // labelled RGB.
    const uint8_t colour_type = channels == 4 ? 6 : 2;
    std::vector<uint8_t> stream = zlib_stored(image_data(samples, size_t(width) * size_t(channels), height));
    std::vector<uint8_t> header;
    put_be32(header, uint32_t(width));
    put_be32(header, uint32_t(height));
    header.insert(header.end(), {8, colour_type, 0, 0, 0});

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    cyc_png_chunk(file, "IHDR", header.data(), header.size());
    cyc_png_chunk(file, "IDAT", stream.data(), stream.size());
    cyc_png_chunk(file, "IEND", nullptr, 0);
    return file;
}

bool cyc_png_write(const char* path, const uint32_t* pixels, int width, int height) {
    // Must come before the casts to size_t, which would turn a negative size into a huge one.
    if (width <= 0 || height <= 0) return false;
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t(width) * size_t(height) * 3);
    for (size_t i = 0; i < size_t(width) * size_t(height); i++)
        rgb.insert(rgb.end(), {uint8_t(pixels[i] >> 16), uint8_t(pixels[i] >> 8), uint8_t(pixels[i])});
    std::vector<uint8_t> file = cyc_png_encode(rgb.data(), width, height, 3);
    return cyc_write_atomic(path, file.data(), file.size());
}
