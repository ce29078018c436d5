// scan_band.cpp - the run graph of one band of the detection area.
//
// Every scan line of the band (a column for the horizontal finder, a row
// for the vertical one) is cut into its runs of ink.  A run that reaches
// the band's border along the run axis is followed on into the image, so
// that a stroke crossing the band keeps its true length, while its core
// stays the part inside the band.  Each run is linked to the runs of the
// two neighbouring scan lines whose cores share a pixel with its own: a
// clean ruling line becomes a sequence of runs linked one to one.
//
// Reading: a scan line is cut into runs word by word.  Rows are read as
// they lie in memory; columns are first gathered into a transposed copy of
// the band, built from 8 x 8 bit blocks, so that a column's pixels lie in
// consecutive words as well.  The plain reading walks every pixel and is
// kept to check that both find the same runs.
#include <cstring>

#include "frameline/frameline.h"

namespace zs::frameline {

void InitBand(ScanBand* band) {
    std::memset(static_cast<void*>(band), 0, sizeof(ScanBand));
    band->heads.Init(256, 256);
    band->nodes.Init(kNodePoolStep, kNodePoolStep);
    band->visitStamp.Init(kNodePoolStep, kNodePoolStep);
    band->stack.Init(kNodePoolStep, kNodePoolStep);
    band->components.Init(1000, 1000);
    band->minScan = kNoMinScan;
}

void ReleaseBand(ScanBand* band) {
    band->heads.RemoveAll();
    band->nodes.RemoveAll();
    band->visitStamp.RemoveAll();
    band->stack.RemoveAll();
    band->components.RemoveAll();
}

namespace {

struct RawRun {
    int32_t start, end;
};

inline bool Pixel(const RasterImage& image, int32_t x, int32_t y) {
    return PixelAt(image.rows[y], x);
}

// Pixel at position p along scan line e.
inline bool ScanPixel(const RasterImage& image, int32_t direction, int32_t e, int32_t p) {
    return direction == kHorizontal ? Pixel(image, e, p) : Pixel(image, p, e);
}

// Runs of scan line e between first and last along the run axis, pixel by
// pixel.
int32_t PlainRuns(const RasterImage& image, int32_t direction, int32_t e, int32_t first,
                  int32_t last, RawRun* out) {
    int32_t n = 0;
    int32_t p = first;
    while (p <= last) {
        if (!ScanPixel(image, direction, e, p)) {
            ++p;
            continue;
        }
        const int32_t s = p;
        while (p <= last && ScanPixel(image, direction, e, p)) ++p;
        out[n++] = RawRun{s, p - 1};
    }
    return n;
}

// Runs of an MSB-first bit string of nbits pixels whose bits past the end
// are clear; positions are offset by base.
int32_t WordRuns(const uint64_t* w, int32_t nbits, int32_t base, RawRun* out) {
    int32_t n = 0;
    int32_t pos = 0;
    const int32_t words = (nbits + 63) >> 6;
    while (pos < nbits) {
        int32_t k = pos >> 6;
        uint64_t cur = w[k] << (pos & 63);
        if (cur == 0) {
            pos = (k + 1) << 6;
            continue;
        }
        pos += __builtin_clzll(cur);
        if (pos >= nbits) break;
        // The first clear pixel after pos ends the run.
        int32_t end = nbits;
        k = pos >> 6;
        cur = ~w[k] << (pos & 63);
        int32_t at = pos;
        while (true) {
            if (cur != 0) {
                end = at + __builtin_clzll(cur);
                break;
            }
            ++k;
            if (k >= words) break;
            at = k << 6;
            cur = ~w[k];
        }
        if (end > nbits) end = nbits;
        out[n++] = RawRun{base + pos, base + end - 1};
        pos = end;
    }
    return n;
}

// Transposes one 8 x 8 bit block: byte i (from the top) is row i with its
// leftmost pixel in the high bit; afterwards byte j is column j with its
// top pixel in the high bit.
inline uint64_t Transpose8(uint64_t x) {
    uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAULL;
    x = x ^ t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCULL;
    x = x ^ t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ULL;
    x = x ^ t ^ (t << 28);
    return x;
}

// The columns of the band as MSB-first words, column c (counted from the
// band's first byte column) at words[c * wordsPerColumn].
bool TransposeBand(const RasterImage& image, int32_t left, int32_t top, int32_t right,
                   int32_t bottom, GrowArray<uint64_t>* words, int32_t* wordsPerColumn) {
    const int32_t rowsInBand = bottom - top + 1;
    const int32_t wpc = (rowsInBand + 63) / 64;
    const int32_t bx0 = left >> 3, bx1 = right >> 3;
    const int32_t byteColumns = bx1 - bx0 + 1;
    const int64_t total = static_cast<int64_t>(byteColumns) * 8 * wpc;
    if (total > INT32_MAX || words->SetSize(static_cast<int32_t>(total)) < 0) return false;
    std::memset(words->items, 0, static_cast<std::size_t>(total) * sizeof(uint64_t));
    *wordsPerColumn = wpc;
    uint64_t* out = words->items;
    for (int32_t r0 = 0; r0 < rowsInBand; r0 += 8) {
        const uint8_t* rowPtr[8];
        for (int32_t i = 0; i < 8; ++i)
            rowPtr[i] = r0 + i < rowsInBand ? image.rows[top + r0 + i] : nullptr;
        const int32_t k = r0 >> 6;
        const int32_t shift = 56 - 8 * ((r0 >> 3) & 7);
        for (int32_t bx = bx0; bx <= bx1; ++bx) {
            uint64_t block = 0;
            for (int32_t i = 0; i < 8; ++i)
                block = (block << 8) | (rowPtr[i] != nullptr ? rowPtr[i][bx] : 0u);
            if (block == 0) continue;
            block = Transpose8(block);
            uint64_t* col = out + static_cast<int64_t>(bx - bx0) * 8 * wpc + k;
            for (int32_t j = 0; j < 8; ++j) {
                const uint64_t b = (block >> (56 - 8 * j)) & 0xFFu;
                col[static_cast<int64_t>(j) * wpc] |= b << shift;
            }
        }
    }
    // Pixels left of the band in its first byte column, or right of it in
    // the last, belong to columns that are never read.
    return true;
}

// Row y between left and right as MSB-first words with clear bits past
// the end.
void RowWords(const RasterImage& image, int32_t y, int32_t left, int32_t right, uint8_t* bytes,
              uint64_t* w) {
    const int32_t nbits = right - left + 1;
    const int32_t wpc = (nbits + 63) / 64;
    const int32_t b0 = left >> 3, b1 = right >> 3;
    const int32_t nbytes = b1 - b0 + 1;
    std::memcpy(bytes, image.rows[y] + b0, static_cast<std::size_t>(nbytes));
    std::memset(bytes + nbytes, 0, static_cast<std::size_t>(wpc) * 8 + 9 - nbytes);
    const int32_t sh = left & 7;
    for (int32_t k = 0; k < wpc; ++k) {
        const uint8_t* p = bytes + 8 * k;
        uint64_t v = 0;
        for (int32_t i = 0; i < 8; ++i) v = (v << 8) | p[i];
        if (sh != 0) v = (v << sh) | (p[8] >> (8 - sh));
        w[k] = v;
    }
    const int32_t tail = nbits & 63;
    if (tail != 0) w[wpc - 1] &= ~0ULL << (64 - tail);
}

// Follows a run that touches the band border on into the image.
void ExtendAcrossBorder(const RasterImage& image, int32_t direction, int32_t e,
                        int32_t bandFirst, int32_t bandLast, RunNode* node) {
    const int32_t imageLast = (direction == kHorizontal ? image.height : image.width) - 1;
    if (node->end == bandLast && bandLast < imageLast) {
        while (node->end < imageLast && ScanPixel(image, direction, e, node->end + 1)) ++node->end;
    }
    if (node->start == bandFirst && bandFirst > 0) {
        while (node->start > 0 && ScanPixel(image, direction, e, node->start - 1)) --node->start;
    }
}

// The overlap links of scan line k towards its next (or previous)
// neighbour, by one sweep over both sorted lists.
void ComputeLinks(ScanBand* band, int32_t k, bool towardNext) {
    if (k < 0 || k >= band->scanCount || band->heads[k] < 0) return;
    RunNode* nodes = band->nodes.items;
    const int32_t nk = towardNext ? k + 1 : k - 1;
    int32_t b = -1;
    if (nk >= 0 && nk < band->scanCount && band->heads[nk] >= 0) b = band->heads[nk];
    for (int32_t a = band->heads[k]; a >= 0; a = nodes[a].next) {
        RunNode& ra = nodes[a];
        while (b >= 0 && nodes[b].coreEnd < ra.coreStart) b = nodes[b].next;
        int32_t count = 0, first = -1;
        int32_t c = b;
        while (c >= 0) {
            if (nodes[c].coreStart <= ra.coreEnd) {
                if (first < 0) first = c;
                ++count;
            }
            if (nodes[c].coreEnd >= ra.coreEnd) break;
            c = nodes[c].next;
        }
        b = c;
        if (towardNext) {
            ra.nextCount = count;
            ra.nextFirst = first;
        } else {
            ra.prevCount = count;
            ra.prevFirst = first;
        }
    }
}

// Stores the runs of scan line e and links them to their neighbours.
bool StoreRuns(const RasterImage& image, ScanBand* band, int32_t e, const RawRun* runs,
               int32_t n) {
    const int32_t k = e - band->firstScan;
    if (n == 0) {
        band->heads[k] = -1;
        return true;
    }
    if (e < band->minScan) band->minScan = e;
    const int32_t first = band->nodes.count;
    if (first + n > band->nodes.capacity) {
        int32_t want = band->nodes.capacity;
        while (want < first + n) want += kNodePoolStep;
        if (!band->nodes.Reserve(want)) return false;
    }
    band->nodes.count = first + n;
    const int32_t bandFirst = band->RunFirst(), bandLast = band->RunLast();
    for (int32_t i = 0; i < n; ++i) {
        RunNode& r = band->nodes[first + i];
        r.scan = static_cast<uint32_t>(e) & kScanMask;
        r.start = r.coreStart = runs[i].start;
        r.end = r.coreEnd = runs[i].end;
        r.prevCount = r.nextCount = 0;
        r.prevFirst = r.nextFirst = -1;
        r.next = i + 1 < n ? first + i + 1 : -1;
        r.prev = i > 0 ? first + i - 1 : -1;
    }
    // Only the first and the last run can touch the band's border.
    ExtendAcrossBorder(image, band->direction, e, bandFirst, bandLast, &band->nodes[first]);
    if (n > 1)
        ExtendAcrossBorder(image, band->direction, e, bandFirst, bandLast,
                           &band->nodes[first + n - 1]);
    band->heads[k] = first;
    ComputeLinks(band, k, false);
    ComputeLinks(band, k - 1, true);
    ComputeLinks(band, k, true);
    ComputeLinks(band, k + 1, false);
    return true;
}

}  // namespace

int32_t BuildBandGraph(const RasterImage& image, int32_t direction, int32_t left, int32_t top,
                       int32_t right, int32_t bottom, ScanBand* band, bool plainReading) {
    ReleaseBand(band);
    InitBand(band);
    band->direction = direction;
    if (image.bitsPerPixel != 1) return -2;
    if (image.rows == nullptr || top < 0 || top > bottom || bottom > image.height - 1 ||
        left < 0 || left > right || right > image.width - 1)
        return -3;
    band->left = left;
    band->top = top;
    band->right = right;
    band->bottom = bottom;
    const bool horizontal = direction == kHorizontal;
    band->firstScan = horizontal ? left : top;
    band->scanCount = horizontal ? right - left + 1 : bottom - top + 1;
    const int32_t runFirst = band->RunFirst(), runLast = band->RunLast();
    const int32_t runLength = runLast - runFirst + 1;
    if (band->heads.SetSize(band->scanCount) < 0 || !band->nodes.Reserve(kNodePoolStep)) return -1;
    for (int32_t k = 0; k < band->scanCount; ++k) band->heads[k] = -2;

    const int32_t wpc = (runLength + 63) / 64;
    GrowArray<RawRun> runs{0, 0, 0, 0, nullptr};
    GrowArray<uint64_t> words{0, 0, 0, 0, nullptr};
    GrowArray<uint8_t> bytes{0, 0, 0, 0, nullptr};
    int32_t status = 0;
    if (runs.SetSize(runLength / 2 + 1) < 0) status = -1;
    int32_t columnWords = 0;
    if (status == 0 && !plainReading) {
        if (horizontal) {
            if (!TransposeBand(image, left, top, right, bottom, &words, &columnWords)) status = -1;
        } else if (words.SetSize(wpc) < 0 || bytes.SetSize(wpc * 8 + 9) < 0) {
            status = -1;
        }
    }
    const int32_t firstByteColumn = (left >> 3) << 3;
    for (int32_t k = 0; status == 0 && k < band->scanCount; ++k) {
        const int32_t e = band->firstScan + k;
        int32_t n;
        if (plainReading) {
            n = PlainRuns(image, direction, e, runFirst, runLast, runs.items);
        } else if (horizontal) {
            const uint64_t* col = words.items + static_cast<int64_t>(e - firstByteColumn) * columnWords;
            n = WordRuns(col, runLength, runFirst, runs.items);
        } else {
            RowWords(image, e, left, right, bytes.items, words.items);
            n = WordRuns(words.items, runLength, runFirst, runs.items);
        }
        if (!StoreRuns(image, band, e, runs.items, n)) status = -1;
    }
    runs.RemoveAll();
    words.RemoveAll();
    bytes.RemoveAll();
    return status;
}

}  // namespace zs::frameline
