// png_writer.cpp - a minimal PNG encoder: signature, IHDR, one zlib stream
// split into IDAT chunks, IEND.  Rows go out unfiltered (filter byte 0).
#include "png_writer.h"

#include <cstring>
#include <fstream>
#include <vector>

#include <leptonica/allheaders.h>
#include <zlib.h>

#include "image_io.h"

namespace zefseg_tool::report {

namespace {

constexpr int kZlibLevel = 1;             // fastest: pages are mostly paper
constexpr size_t kChunkBytes = 1 << 16;   // bytes of compressed data per IDAT

// Most significant byte first, as PNG stores its integers; each cast keeps the low eight bits, so
// 0x00000102 goes out as 00 00 01 02.
void PutU32(std::string& out, uint32_t v) {
    out += static_cast<char>(v >> 24);
    out += static_cast<char>(v >> 16);
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v);
}

// Appends one chunk: data length, type, data, CRC. The length counts the data alone, while the CRC
// covers the four type bytes as well.
void PutChunk(std::string& out, const char type[4], const unsigned char* data, size_t size) {
    PutU32(out, static_cast<uint32_t>(size));
    const size_t start = out.size();
    out.append(type, 4);
    out.append(reinterpret_cast<const char*>(data), size);
    uLong crc = crc32(0L, Z_NULL, 0);
    // The CRC is taken from the copy in out, where type and data lie side by side. An offset marks
    // the start because the appends may move the string's storage.
    crc = crc32(crc, reinterpret_cast<const Bytef*>(out.data() + start),
                static_cast<uInt>(size + 4));
    PutU32(out, static_cast<uint32_t>(crc));
}

// One image row in PNG's byte order, after its filter byte.
void PackRow(Pix* pix, int32_t y, bool grey4, std::vector<unsigned char>& row) {
    const int32_t w = pixGetWidth(pix);
    const int32_t d = pixGetDepth(pix);
    // Leptonica pads rows to whole 32-bit words, so the stride is in words and not derived from
    // the width.
    const l_uint32* line = pixGetData(pix) + static_cast<size_t>(y) * pixGetWpl(pix);
    unsigned char* out = row.data() + 1;
    if (d == 32) {
        for (int32_t x = 0; x < w; ++x) {
            const l_uint32 v = line[x];
            out[3 * x + 0] = static_cast<unsigned char>(v >> L_RED_SHIFT);
            out[3 * x + 1] = static_cast<unsigned char>(v >> L_GREEN_SHIFT);
            out[3 * x + 2] = static_cast<unsigned char>(v >> L_BLUE_SHIFT);
        }
        return;
    }
    if (grey4) {
        // Keeps the high four bits of two neighbouring pixels in one byte, the left one in the
        // upper half: 0xAB and 0xCD become 0xAC.
        for (int32_t x = 0; x + 1 < w; x += 2) {
            const l_uint32 word = line[x / 4];
            const int shift = 24 - 8 * (x % 4);  // x is even: pixels x and x + 1 share a word
            out[x / 2] = static_cast<unsigned char>(((word >> shift) & 0xF0) |
                                                    ((word >> (shift - 8)) & 0xF0) >> 4);
        }
        // With an odd width the last pixel has no partner. For w = 5, pixel 4 fills the upper half
        // of out[2] and the lower half stays zero.
        if (w % 2) {
            const int32_t x = w - 1;
            out[x / 2] = static_cast<unsigned char>((line[x / 4] >> (24 - 8 * (x % 4))) & 0xF0);
        }
        return;
    }
    // 1 and 8 bits: pixels are packed most significant first in 32-bit
    // words, as PNG packs them in bytes.
    const size_t bytes = d == 1 ? (static_cast<size_t>(w) + 7) / 8 : static_cast<size_t>(w);
    const unsigned char flip = d == 1 ? 0xFF : 0x00;  // Leptonica's 1 is black, PNG's is white
    for (size_t k = 0; k < bytes; ++k) {
        const l_uint32 word = line[k / 4];
        // Shifting picks bytes by significance, whatever the machine's byte order: k = 5 is word 1
        // shifted by 16.
        out[k] = static_cast<unsigned char>((word >> (24 - 8 * (k % 4))) ^ flip);
    }
}

}  // namespace

std::string EncodePng(Pix* input, int greyBits) {
    // Holds a converted copy until the encoding is done; stays empty when the input is used
    // directly.
    PixPtr owned;
    Pix* pix = input;
    const int32_t depth = pixGetDepth(input);
    // Pixels under a colour map are indices, not shades, so the map has to be resolved before
    // packing.
    if (pixGetColormap(input) || (depth != 1 && depth != 8 && depth != 32)) {
        owned.reset(pixGetColormap(input) ? pixRemoveColormap(input, REMOVE_CMAP_BASED_ON_SRC)
                                          : pixConvertTo8(input, 0));
        if (owned && pixGetDepth(owned.get()) != 8 && pixGetDepth(owned.get()) != 32) {
            owned.reset(pixConvertTo8(owned.get(), 0));
        }
        if (!owned) throw ToolError("cannot convert the picture for PNG");
        pix = owned.get();
    }
    const int32_t w = pixGetWidth(pix), h = pixGetHeight(pix), d = pixGetDepth(pix);
    const bool grey4 = d == 8 && greyBits == 4;
    // Must match what PackRow writes for the same format. For w = 5: 15 bytes in RGB, 3 in 4-bit
    // grey, 5 in 8-bit grey, 1 in bilevel.
    const size_t rowBytes = d == 32 ? static_cast<size_t>(w) * 3
                            : grey4 ? (static_cast<size_t>(w) + 1) / 2
                            : d == 8 ? static_cast<size_t>(w)
                                     : (static_cast<size_t>(w) + 7) / 8;

    std::string out("\x89PNG\r\n\x1a\n", 8);
    unsigned char ihdr[13];
    const uint32_t dims[2] = {static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
    for (int i = 0; i < 2; ++i) {
        for (int k = 0; k < 4; ++k) ihdr[4 * i + k] = static_cast<unsigned char>(dims[i] >> (24 - 8 * k));
    }
    ihdr[8] = d == 1 ? 1 : grey4 ? 4 : 8;  // bits per sample
    ihdr[9] = d == 32 ? 2 : 0;  // colour type: RGB or grey
    ihdr[10] = ihdr[11] = ihdr[12] = 0;  // deflate, adaptive filters, no interlace
    PutChunk(out, "IHDR", ihdr, sizeof ihdr);

    z_stream z{};
    if (deflateInit2(&z, kZlibLevel, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK) {
        throw ToolError("cannot start PNG compression");
    }
    // PackRow writes from byte 1 on, so the filter byte stays 0 while the buffer is reused for
    // every row.
    std::vector<unsigned char> row(rowBytes + 1, 0);  // filter byte 0: none
    std::vector<unsigned char> buffer(kChunkBytes);
    // Runs deflate until it leaves room in the buffer, which shows that the row is consumed and no
    // output is waiting. If the output ends exactly at the buffer's end, one more call yields
    // nothing and no chunk is written; zlib's Z_BUF_ERROR there is harmless, so only
    // Z_STREAM_ERROR counts.
    auto drain = [&](int flush) {
        do {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            int rc = deflate(&z, flush);
            if (rc == Z_STREAM_ERROR) {
                deflateEnd(&z);
                throw ToolError("PNG compression failed");
            }
            const size_t produced = buffer.size() - z.avail_out;
            if (produced > 0) PutChunk(out, "IDAT", buffer.data(), produced);
        } while (z.avail_out == 0);
    };
    for (int32_t y = 0; y < h; ++y) {
        PackRow(pix, y, grey4, row);
        z.next_in = row.data();
        z.avail_in = static_cast<uInt>(row.size());
        drain(Z_NO_FLUSH);
    }
    // No input is left here; this flushes what deflate still holds and ends the zlib stream, which
    // must happen before IEND.
    drain(Z_FINISH);
    deflateEnd(&z);
    PutChunk(out, "IEND", nullptr, 0);
    return out;
}

// Reads just the first 24 bytes: signature, IHDR's length and type, then width at 16 and height at
// 20. FindPictures relies on false for a missing file too.
bool ReadPngSize(const std::string& path, int32_t* width, int32_t* height) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[24];
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
    if (std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) {
        return false;
    }
    auto u32 = [&](int at) {
        // Widened to unsigned before shifting, since a byte of 0x80 or more shifted by 24 would
        // not fit an int.
        return (uint32_t{head[at]} << 24) | (uint32_t{head[at + 1]} << 16) |
               (uint32_t{head[at + 2]} << 8) | uint32_t{head[at + 3]};
    };
    const uint32_t w = u32(16), h = u32(20);
    // PNG allows sizes from 1 to 2^31 - 1, which also fit int32_t; the outputs are left untouched
    // on failure.
    if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu) return false;
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    return true;
}

}  // namespace zefseg_tool::report
