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
// the band, built from 64 x 64 bit tiles, so that a column's pixels lie in
// consecutive words as well.  The plain reading walks every pixel and is
// kept to check that both find the same runs.
#include <algorithm>
#include <cstring>

#include "frameline/frameline.h"

namespace zs::frameline {

void InitBand(ScanBand* band) {
    std::memset(static_cast<void*>(band), 0, sizeof(ScanBand));
    band->heads.Init(256, 256);
    band->lineRuns.Init(256, 256);
    band->nodes.Init(kNodePoolStep, kNodePoolStep);
    band->componentOfRun.Init(kNodePoolStep, kNodePoolStep);
    band->stack.Init(kNodePoolStep, kNodePoolStep);
    band->components.Init(1000, 1000);
    band->minScan = kNoMinScan;
}

void ClearBand(ScanBand* band) {
    band->heads.count = 0;
    band->lineRuns.count = 0;
    band->nodes.count = 0;
    band->componentOfRun.count = 0;
    band->stack.count = 0;
    band->components.count = 0;
    band->componentsFound = false;
    band->minScan = kNoMinScan;
    band->left = band->top = band->right = band->bottom = 0;
    band->scanCount = 0;
    band->firstScan = 0;
}

void ReleaseBand(ScanBand* band) {
    band->heads.RemoveAll();
    band->lineRuns.RemoveAll();
    band->nodes.RemoveAll();
    band->componentOfRun.RemoveAll();
    band->stack.RemoveAll();
    band->components.RemoveAll();
}

namespace {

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
                  int32_t last, BandRun* out) {
    int32_t n = 0;
    int32_t p = first;
    while (p <= last) {
        if (!ScanPixel(image, direction, e, p)) {
            ++p;
            continue;
        }
        const int32_t s = p;
        while (p <= last && ScanPixel(image, direction, e, p)) ++p;
        out[n++] = BandRun{s, p - 1};
    }
    return n;
}

// Runs of an MSB-first bit string of nbits pixels whose bits past the end
// are clear; positions are offset by base.  A run starts at a set bit whose
// left neighbour is clear and ends at one whose right neighbour is clear,
// so both are found a word at a time.
int32_t WordRuns(const uint64_t* w, int32_t nbits, int32_t base, BandRun* out) {
    const int32_t words = (nbits + 63) >> 6;
    int32_t starts = 0, ends = 0;
    uint64_t carry = 0;  // the pixel left of the word
    for (int32_t k = 0; k < words; ++k) {
        const uint64_t x = w[k];
        // A blank word holds no start and no end; most words of a page are.
        if (x == 0) {
            carry = 0;
            continue;
        }
        const uint64_t nextHigh = k + 1 < words ? w[k + 1] >> 63 : 0;
        uint64_t s = x & ~((x >> 1) | (carry << 63));
        uint64_t e = x & ~((x << 1) | nextHigh);
        carry = x & 1u;
        // The highest set bit is the leftmost pixel: the positions are
        // taken from the left, each bit cleared once it is written.
        const int32_t first = base + (k << 6);
        for (; s != 0; s &= ~(0x8000000000000000ULL >> __builtin_clzll(s)))
            out[starts++].start = first + __builtin_clzll(s);
        for (; e != 0; e &= ~(0x8000000000000000ULL >> __builtin_clzll(e)))
            out[ends++].end = first + __builtin_clzll(e);
    }
    return starts;
}

// One step of the transposition below: in every block of 2J words, the
// low J bits of each upper word change places with the high J bits of the
// word J further down.
template <int32_t J, uint64_t M>
inline void SwapHalves(uint64_t* a) {
    for (int32_t k = 0; k < 64; k += 2 * J)
        for (int32_t i = k; i < k + J; ++i) {
            const uint64_t t = (a[i] ^ (a[i + J] >> J)) & M;
            a[i] ^= t;
            a[i + J] ^= t << J;
        }
}

// Transposes a 64 x 64 bit matrix in place: word i (from the top) is row i
// with its leftmost pixel in the high bit; afterwards word j is column j
// with its top pixel in the high bit.  Blocks of half the size swap their
// off-diagonal halves, six times over.
inline void Transpose64(uint64_t* a) {
    SwapHalves<32, 0x00000000FFFFFFFFULL>(a);
    SwapHalves<16, 0x0000FFFF0000FFFFULL>(a);
    SwapHalves<8, 0x00FF00FF00FF00FFULL>(a);
    SwapHalves<4, 0x0F0F0F0F0F0F0F0FULL>(a);
    SwapHalves<2, 0x3333333333333333ULL>(a);
    SwapHalves<1, 0x5555555555555555ULL>(a);
}

// Eight bytes as one word, the first byte (the leftmost pixels) high.
inline uint64_t LoadHighFirst(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

// Eight bytes of a row of rowBytes bytes from byte b on, those past the
// row's last byte (lastByte) read as blank.
inline uint64_t LoadRowBytes(const uint8_t* row, int32_t b, int32_t lastByte, int32_t rowBytes) {
    if (b + 7 <= lastByte) return LoadHighFirst(row + b);
    if (b + 7 < rowBytes) {
        // Still inside the row's storage: the bytes past lastByte are cut.
        if (b > lastByte) return 0;
        return LoadHighFirst(row + b) & (~0ULL << (8 * (7 - (lastByte - b))));
    }
    uint64_t v = 0;
    for (int32_t i = 0; i < 8; ++i) v = (v << 8) | (b + i <= lastByte ? row[b + i] : 0u);
    return v;
}

// The columns of the band as MSB-first words, column c (counted from the
// band's first byte column) at out[c * wpc].  The band is read in tiles
// of 64 rows by 64 columns, each transposed at once, so every word of out
// is written once.  Rows past the band read as blank; pixels of the first
// and last byte column that lie outside the band belong to columns never
// read.
void TransposeBand(const RasterImage& image, int32_t left, int32_t top, int32_t right,
                   int32_t bottom, int32_t wpc, const uint8_t* blankRow, uint64_t* out) {
    const int32_t rowsInBand = bottom - top + 1;
    const int32_t bx0 = left >> 3, bx1 = right >> 3;
    const int32_t columns = (bx1 - bx0 + 1) * 8;
    for (int32_t k = 0; k < wpc; ++k) {
        const int32_t r64 = k * 64;
        const uint8_t* rowPtr[64];
        for (int32_t i = 0; i < 64; ++i)
            rowPtr[i] = r64 + i < rowsInBand ? image.rows[top + r64 + i] : blankRow;
        for (int32_t bx = bx0; bx <= bx1; bx += 8) {
            uint64_t tile[64];
            uint64_t any = 0;
            for (int32_t i = 0; i < 64; ++i) {
                tile[i] = LoadRowBytes(rowPtr[i], bx, bx1, image.stride);
                any |= tile[i];
            }
            if (any != 0) Transpose64(tile);
            const int32_t c0 = (bx - bx0) * 8;
            const int32_t n = std::min(64, columns - c0);
            uint64_t* col = out + static_cast<int64_t>(c0) * wpc + k;
            for (int32_t c = 0; c < n; ++c) col[static_cast<int64_t>(c) * wpc] = tile[c];
        }
    }
}

// Row y between left and right as MSB-first words with clear bits past
// the end; the row's bytes past the one holding right read as blank.
void RowWords(const RasterImage& image, int32_t y, int32_t left, int32_t right, int32_t wpc,
              uint64_t* w) {
    const int32_t nbits = right - left + 1;
    const int32_t b0 = left >> 3, b1 = right >> 3;
    const uint8_t* row = image.rows[y];
    const int32_t sh = left & 7;
    for (int32_t k = 0; k < wpc; ++k) {
        const int32_t b = b0 + 8 * k;
        uint64_t v = LoadRowBytes(row, b, b1, image.stride);
        if (sh != 0) v = (v << sh) | (b + 8 <= b1 ? row[b + 8] >> (8 - sh) : 0u);
        w[k] = v;
    }
    const int32_t tail = nbits & 63;
    if (tail != 0) w[wpc - 1] &= ~0ULL << (64 - tail);
}

// Ink from pixel p of scan line e onwards (step +1) or backwards (-1)
// along the run axis: the last set pixel before the first clear one, or p
// - step when p itself is clear.  Columns are walked a row at a time down
// the image's buffer, rows a byte at a time where whole bytes are set.
int32_t InkUntil(const RasterImage& image, int32_t direction, int32_t e, int32_t p,
                 int32_t step, int32_t limit) {
    if (direction == kHorizontal) {
        const uint8_t mask = kBitMask[e & 7];
        const uint8_t* at = image.rows[p] + (e >> 3);
        const std::ptrdiff_t stride = step > 0 ? image.stride : -static_cast<std::ptrdiff_t>(image.stride);
        while ((*at & mask) != 0) {
            if (p == limit) return p;
            p += step;
            at += stride;
        }
        return p - step;
    }
    const uint8_t* row = image.rows[e];
    while (PixelAt(row, p)) {
        if (p == limit) return p;
        p += step;
        // A whole set byte ahead is crossed at once.
        if (step > 0 && (p & 7) == 0 && p + 7 <= limit && row[p >> 3] == 0xFF) p += 7;
        if (step < 0 && (p & 7) == 7 && p - 7 >= limit && row[p >> 3] == 0xFF) p -= 7;
    }
    return p - step;
}

// Follows a run that touches the band border on into the image.
void ExtendAcrossBorder(const RasterImage& image, int32_t direction, int32_t e,
                        int32_t bandFirst, int32_t bandLast, RunNode* node) {
    const int32_t imageLast = (direction == kHorizontal ? image.height : image.width) - 1;
    if (node->end == bandLast && bandLast < imageLast)
        node->end = InkUntil(image, direction, e, node->end + 1, 1, imageLast);
    if (node->start == bandFirst && bandFirst > 0)
        node->start = InkUntil(image, direction, e, node->start - 1, -1, 0);
}

// The overlap links between the runs of neighbouring scan lines ka and
// kb = ka + 1: the next links of ka and the previous links of kb.  The
// overlapping pairs are found by one sweep over both sorted lists, always
// moving on from the run that ends first.  A scan line that has not been
// stored yet, or has no runs, gives no links: its neighbour's keep the
// counts 0 and firsts -1 they were stored with.  Each pair of scan lines
// is linked once, when the later of the two is stored.
void LinkNeighbours(ScanBand* band, int32_t ka, int32_t kb) {
    if (ka < 0 || kb >= band->scanCount) return;
    const int32_t ha = band->heads[ka], hb = band->heads[kb];
    if (ha < 0 || hb < 0) return;
    RunNode* nodes = band->nodes.items;
    const int32_t aEnd = ha + band->lineRuns[ka], bEnd = hb + band->lineRuns[kb];
    int32_t i = ha, j = hb;
    while (i < aEnd && j < bEnd) {
        RunNode& a = nodes[i];
        RunNode& b = nodes[j];
        const int32_t ae = a.coreEnd, be = b.coreEnd;
        if (a.coreStart <= be && b.coreStart <= ae) {
            a.nextFirst = a.nextCount == 0 ? j : a.nextFirst;
            b.prevFirst = b.prevCount == 0 ? i : b.prevFirst;
            ++a.nextCount;
            ++b.prevCount;
        }
        // Both move on where the two end together.
        i += ae <= be ? 1 : 0;
        j += be <= ae ? 1 : 0;
    }
}

// Stores the runs of scan line e and links them to their neighbours.
bool StoreRuns(const RasterImage& image, ScanBand* band, int32_t e, const BandRun* runs,
               int32_t n) {
    const int32_t k = e - band->firstScan;
    band->lineRuns[k] = n;
    if (n == 0) {
        band->heads[k] = -1;
        return true;
    }
    if (e < band->minScan) band->minScan = e;
    const int32_t first = band->nodes.count;
    if (first + n > band->nodes.capacity) {
        // The pool grows by half (in whole steps), so that a band of many
        // runs is not copied over and over; its storage serves later bands.
        const int64_t half = band->nodes.capacity / 2;
        int64_t want = band->nodes.capacity + std::max<int64_t>(kNodePoolStep, half);
        want = (want + kNodePoolStep - 1) / kNodePoolStep * kNodePoolStep;
        if (want < static_cast<int64_t>(first) + n) want = static_cast<int64_t>(first) + n;
        if (want > INT32_MAX || !band->nodes.Reserve(static_cast<int32_t>(want))) return false;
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
    }
    // Only the first and the last run can touch the band's border.
    ExtendAcrossBorder(image, band->direction, e, bandFirst, bandLast, &band->nodes[first]);
    if (n > 1)
        ExtendAcrossBorder(image, band->direction, e, bandFirst, bandLast,
                           &band->nodes[first + n - 1]);
    band->heads[k] = first;
    // Links with the previous scan line; the next one, in the scanning
    // order, is not stored yet and links with this one when it is.
    LinkNeighbours(band, k - 1, k);
    return true;
}

// The band's scan lines as bit strings, scan line k at words[k * wpc], or
// null when out of memory.
uint64_t* BandBits(const RasterImage& image, const ScanBand& band, int32_t wpc,
                   BandScratch* scratch) {
    const bool horizontal = band.direction == kHorizontal;
    // Columns are transposed in whole bytes, so the matrix starts at the
    // band's first byte column.
    const int64_t lines =
        horizontal ? static_cast<int64_t>((band.right >> 3) - (band.left >> 3) + 1) * 8
                   : band.scanCount;
    const int64_t total = lines * wpc;
    if (total > INT32_MAX || scratch->words.SetSize(static_cast<int32_t>(total)) < 0)
        return nullptr;
    uint64_t* words = scratch->words.items;
    if (horizontal) {
        // Rows below the band read as blank.
        if (scratch->bytes.SetSize(image.stride) < 0) return nullptr;
        std::memset(scratch->bytes.items, 0, static_cast<std::size_t>(image.stride));
        TransposeBand(image, band.left, band.top, band.right, band.bottom, wpc,
                      scratch->bytes.items, words);
        return words + static_cast<int64_t>(band.left & 7) * wpc;
    }
    for (int32_t k = 0; k < band.scanCount; ++k)
        RowWords(image, band.top + k, band.left, band.right, wpc,
                 words + static_cast<int64_t>(k) * wpc);
    return words;
}

}  // namespace

int32_t BuildBandGraph(const RasterImage& image, int32_t direction, int32_t left, int32_t top,
                       int32_t right, int32_t bottom, ScanBand* band, bool plainReading,
                       BandScratch* scratch) {
    ClearBand(band);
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
    if (band->heads.SetSize(band->scanCount) < 0 || band->lineRuns.SetSize(band->scanCount) < 0)
        return -1;
    for (int32_t k = 0; k < band->scanCount; ++k) {
        band->heads[k] = -2;
        band->lineRuns[k] = 0;
    }

    BandScratch own;
    BandScratch* work = scratch != nullptr ? scratch : &own;
    const int32_t wpc = (runLength + 63) / 64;
    int32_t status = 0;
    uint64_t* bits = nullptr;
    if (work->runs.SetSize(runLength / 2 + 1) < 0) status = -1;
    if (status == 0 && !plainReading) {
        bits = BandBits(image, *band, wpc, work);
        if (bits == nullptr) status = -1;
    }
    if (status == 0 && band->nodes.capacity == 0 && !band->nodes.Reserve(kNodePoolStep))
        status = -1;
    work->lines = bits;
    work->lineWords = bits != nullptr ? wpc : 0;
    BandRun* runs = work->runs.items;
    for (int32_t k = 0; status == 0 && k < band->scanCount; ++k) {
        const int32_t e = band->firstScan + k;
        const int32_t n =
            plainReading ? PlainRuns(image, direction, e, runFirst, runLast, runs)
                         : WordRuns(bits + static_cast<int64_t>(k) * wpc, runLength, runFirst, runs);
        if (!StoreRuns(image, band, e, runs, n)) status = -1;
    }
    own.Release();
    return status;
}

}  // namespace zs::frameline
