// frameline.h - what the ruling-line subsystem offers the rest of the
// library: the LineSegment record and the process-wide line detector that
// keeps the ruling lines of the last detected area.
//
// Below those two sits the detector itself (namespace zs::frameline), which
// the eraser, the line detector and the tests use:
//
//   CFrameLine     Detect (find the lines of an area), Erase (clear them)
//   LineFinder     one per direction: bands, run graphs, chains, candidates,
//                  segments
//   ScanBand       the run adjacency graph of one band of the area
//   RunChain       runs of consecutive scan lines connected one to one
//   RuleCandidate  chains linked across gaps along one straight line
//
// A ruling line cuts every scan line it crosses in one short run about as
// long as the line is thick, so a line is found as a sequence of short runs
// in consecutive scan lines.  The horizontal finder scans columns (its runs
// are vertical), the vertical finder scans rows.  Along a finder, v is the
// scan coordinate and mid the centre of a run along the run axis.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/core.h"

namespace zs {

// One ruling line found on the page.
struct LineSegment {
    int32_t candidateIndex;  // candidate it was made from (no meaning outside)
    int32_t reserved1;       // always 0
    int32_t x1, y1;          // start point
    int32_t x2, y2;          // end point: x1 <= x2 (horizontal), y1 <= y2 (vertical)
    double angle;            // radians
    double thickness;        // stroke thickness in pixels
    double score;            // quality, above 0.8 for every emitted segment
    int32_t offSkew;         // 1 when more than 10 degrees off the page skew
    int32_t reserved2;       // always 0
};

// Keeps the horizontal and vertical lines of the last successful detection
// for the table checker.  One instance per process, built at load.
class CLineDetector {
public:
    CLineDetector() = default;
    virtual ~CLineDetector() = default;

    // Detects the ruling lines of the inclusive area (first and last column
    // and row) of a 1-bit page.  Returns 1 without doing anything when
    // enable is not 1, 0 when the detection succeeded and the lists now
    // hold its lines, 2 when the detection failed (area outside the page
    // or empty) and 3 when memory ran out during it (any allocation
    // failed, whether or not the detection went on): after 2 and 3 the
    // lists keep the previous lines, which belong to another area and must
    // not be judged as this one's.
    //
    //   rows    [in]  `height` row pointers; each row is read for
    //                 (width + 7) / 8 bytes only
    //   width, height [in]  page size in pixels; 0 or less fails (2)
    //   enable  [in]  1 to detect, anything else returns 1 at once
    //   left, top, right, bottom [in]  the inclusive area
    int32_t Update(const uint8_t* const* rows, int32_t width, int32_t height, int32_t enable,
                   int32_t left, int32_t top, int32_t right, int32_t bottom);

    // Two-call protocol: with a null output the list's length is written to
    // its count; with a buffer the list is copied and the count not written.
    // In a copied record offSkew is written as one byte (0 or 1) in the
    // first byte of its four; the other three keep the caller's bytes.
    // Always returns 0.
    int32_t CopyOut(LineSegment* horizontalOut, int32_t* horizontalCount,
                    LineSegment* verticalOut, int32_t* verticalCount) const;

    ZsVector<LineSegment> horizontalLines;
    ZsVector<LineSegment> verticalLines;
};

// The process-wide detector.
extern CLineDetector gLineDetector;
inline CLineDetector& LineDetector() { return gLineDetector; }

namespace frameline {

// ---------------------------------------------------------------------------
// Angles and small helpers (frame_geometry.cpp)
// ---------------------------------------------------------------------------
inline constexpr double kPi = 3.1415926535;         // radians
inline constexpr double kHalfPi = 1.57079632675;    // radians
inline constexpr double kDeg45 = 0.785398163375;    // radians
inline constexpr double kDeg30 = 0.5235987755833333;
inline constexpr double kDeg10 = 0.17453292519444444;
inline constexpr double kDeg7 = 0.12217304763611113;
inline constexpr double kDeg5 = 0.08726646259722222;
inline constexpr double kDeg2 = 0.03490658503888889;
inline constexpr double kDeg1_5 = 0.02617993877916667;

// Angle of the line from (x1, y1) to (x2, y2), y growing downwards: near 0
// for a left-to-right horizontal line, near -pi/2 for a top-to-bottom one.
double SegmentAngle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// Least-squares line mid = a + b * v through the accumulated points; the
// mean (or the plain sum when n is 0) when the points do not fix a slope.
// The terms are worked out once for a line that is evaluated often.
struct LineFit {
    double p = 0, q = 0, d = 0, flat = 0;
    bool sloped = false;
    LineFit(int32_t n, double sumV, double sumMid, double sumVV, double sumVMid)
        : p(sumV * sumMid - n * sumVMid), q(sumV * sumVMid - sumVV * sumMid),
          d(sumV * sumV - n * sumVV), flat(n == 0 ? sumMid : sumMid / n),
          sloped(d > 1e-8 || d < -1e-8) {}
    double At(double v) const { return sloped ? (p * v + q) / d : flat; }
};

inline double FitAt(int32_t n, double sumV, double sumMid, double sumVV, double sumVMid,
                    double v) {
    return LineFit(n, sumV, sumMid, sumVV, sumVMid).At(v);
}

// Truncation toward zero into int32, clamped (NaN gives 0): positions come
// from fits and may be extrapolated far off the page on degenerate input.
inline int32_t TruncToInt(double value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// round(sqrt(dx^2 + dy^2)) by adding 0.5 and truncating.
inline int32_t RoundedDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const double dx = static_cast<double>(x1) - x2;
    const double dy = static_cast<double>(y1) - y2;
    return TruncToInt(std::sqrt(dx * dx + dy * dy) + 0.5);
}

enum Direction : int32_t {
    kHorizontal = 0,  // finds horizontal lines: scans columns, runs along y
    kVertical = 1     // finds vertical lines: scans rows, runs along x
};

// ---------------------------------------------------------------------------
// Run graph of a band (scan_band.cpp)
// ---------------------------------------------------------------------------
inline constexpr uint32_t kScanMask = 0x1fffffffu;     // scan coordinate bits
inline constexpr int32_t kNoMinScan = 0x1fffffff;
inline constexpr int32_t kNodePoolStep = 5000;          // nodes added at a time
inline constexpr int32_t kBandStep = 400;               // pixels between band starts
inline constexpr int32_t kBandLength = 420;             // last pixel offset in a band

// The runs of a scan line lie in consecutive places of the pool, sorted
// by start, so the neighbour of a run in its scan line's list is the next
// place, and the overlapping runs of a neighbouring scan line are the
// count places from the first.  The runs kept out of fits are marked in
// the chains' samples (see LineFinder), not here.
struct RunNode {
    uint32_t scan;      // scan coordinate (low 29 bits)
    int32_t start;      // first and last pixel along the run axis, after the
    int32_t end;        // extension across the band border
    int32_t coreStart;  // the run as found inside the band: every overlap
    int32_t coreEnd;    // test and every fit uses these
    int32_t prevCount;  // overlapping runs of the previous scan line
    int32_t prevFirst;
    int32_t nextCount;  // overlapping runs of the next scan line
    int32_t nextFirst;

    int32_t Scan() const { return static_cast<int32_t>(scan & kScanMask); }
};

struct RunComponent {
    int32_t seed;
    int32_t pixelCount;  // ink of the runs reached after the seed
    int32_t minScan;
    int32_t minCoreStart;
    int32_t maxScan;
    int32_t maxCoreEnd;
};

// One run of a scan line as it is read: first and last pixel.
struct BandRun {
    int32_t start, end;
};

// A plain record: its storage is released by ReleaseBand.
struct ScanBand {
    int32_t direction;
    int32_t left, top, right, bottom;  // inclusive band rectangle
    int32_t scanCount;                 // scan lines in the band
    int32_t firstScan;                 // coordinate of the first scan line
    GrowArray<int32_t> heads;          // first run of each scan line, -2/-1
    GrowArray<int32_t> lineRuns;       // runs of each scan line: they are stored
                                       // together, heads[k] .. heads[k] + lineRuns[k] - 1
    int32_t minScan;                   // smallest scan coordinate with runs
    GrowArray<RunNode> nodes;          // the node pool: nodes are handed out
                                       // in order and never given back within
                                       // a band, so its free list is its tail
    GrowArray<int32_t> componentOfRun;  // component of every run, once found
    GrowArray<int32_t> stack;           // component search stack
    GrowArray<RunComponent> components;
    bool componentsFound;

    int32_t RunFirst() const { return direction == kHorizontal ? top : left; }
    int32_t RunLast() const { return direction == kHorizontal ? bottom : right; }
};

void InitBand(ScanBand* band);
void ReleaseBand(ScanBand* band);

// Working storage of the band scan, kept from one band to the next.
struct BandScratch {
    GrowArray<uint64_t> words{0, 0, 0, 0, nullptr};  // the band's scan lines as bits
    GrowArray<BandRun> runs{0, 0, 0, 0, nullptr};    // the runs of one scan line
    GrowArray<uint8_t> bytes{0, 0, 0, 0, nullptr};
    // After a word-level build, scan line k of the band as an MSB-first bit
    // string from the band's first pixel along the run axis, lineWords
    // words at lines + k * lineWords, bits past the band clear; null after
    // the plain reading.  Valid until the next build.
    const uint64_t* lines = nullptr;
    int32_t lineWords = 0;
    void Release() {
        words.RemoveAll();
        runs.RemoveAll();
        bytes.RemoveAll();
        lines = nullptr;
        lineWords = 0;
    }
};

// Builds the run graph of the inclusive band rectangle of a 1-bit image.
// Returns 0, -1 (memory), -2 (depth other than 1) or -3 (band outside the
// image or inverted).  The band is emptied first, its storage reused.
// plainReading walks every pixel of every scan line; otherwise the band is
// read word by word (columns through a transposed copy), which finds
// exactly the same runs.  Without scratch the call uses storage of its own.
int32_t BuildBandGraph(const RasterImage& image, int32_t direction, int32_t left, int32_t top,
                       int32_t right, int32_t bottom, ScanBand* band, bool plainReading = false,
                       BandScratch* scratch = nullptr);

// Empties the band's lists but keeps their storage, so that one band
// record serves every band of a search without allocating afresh.
void ClearBand(ScanBand* band);

// The rectangle of one band of the area.
struct BandArea {
    int32_t left, top, right, bottom;  // inclusive
};

// Appends one record; false when out of memory.  Chains, candidates and
// components are appended by the thousand, one at a time: a long list
// grows by half, so that it is not copied over and over.
template <typename T>
inline bool PushBack(GrowArray<T>& a, const T& value) {
    if (a.count == a.capacity) {
        if (a.count == INT32_MAX) return false;
        const int32_t more = std::max<int32_t>(1, std::min<int32_t>(a.count / 2, INT32_MAX - a.count));
        if (!a.Reserve(a.count + more)) return false;
    }
    a.items[a.count++] = value;
    return true;
}

// Number of set bits.
inline int32_t Popcount64(uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<int32_t>((x * 0x0101010101010101ULL) >> 56);
}

// ---------------------------------------------------------------------------
// Chains and candidates
// ---------------------------------------------------------------------------
struct RunChain {
    int32_t firstRun, lastRun;
    int32_t prevChain, nextChain;  // -1 free, -2 (both) unavailable
    int32_t runCount;
    int32_t vFirst, vLast;
    int32_t midFirst, midLast;
    int32_t fitCount;
    double straightness;
    double thickness;
    double sumV, sumMid, sumVV, sumVMid;
};

struct RuleCandidate {
    int32_t firstChain, lastChain;
    int32_t vStart, vEnd;
    int32_t midStart, midEnd;
    int32_t fitCount;
    double straightness;
    double score;
    double angle;
    double thickness;
    double sumV, sumMid, sumVV, sumVMid;
};

inline LineFit FitOf(const RunChain& c) {
    return LineFit(c.fitCount, c.sumV, c.sumMid, c.sumVV, c.sumVMid);
}
inline LineFit FitOf(const RuleCandidate& c) {
    return LineFit(c.fitCount, c.sumV, c.sumMid, c.sumVV, c.sumVMid);
}
inline double FitAt(const RunChain& c, double v) { return FitOf(c).At(v); }
inline double FitAt(const RuleCandidate& c, double v) { return FitOf(c).At(v); }

// Coordinates of a segment along its own direction (x for horizontal
// segments, y for vertical ones) and across it.
inline int32_t StartAlong(const LineSegment& s, int32_t d) { return d == kHorizontal ? s.x1 : s.y1; }
inline int32_t EndAlong(const LineSegment& s, int32_t d) { return d == kHorizontal ? s.x2 : s.y2; }
inline int32_t StartAcross(const LineSegment& s, int32_t d) { return d == kHorizontal ? s.y1 : s.x1; }
inline int32_t EndAcross(const LineSegment& s, int32_t d) { return d == kHorizontal ? s.y2 : s.x2; }

// Length of a segment, rounded.
inline int32_t SegmentLength(const LineSegment& s) {
    return RoundedDistance(s.x1, s.y1, s.x2, s.y2);
}

// A one-chain candidate: the chain's own line.
RuleCandidate CandidateFromChain(const RunChain& chain, int32_t chainIndex);

struct FinderConfig {
    int32_t contrast;         // grey-level contrast (grey pages only, unused)
    int32_t fixedRunSize;     // size along the run axis, 0 = estimate it
    int32_t fixedScanSize;    // size along the scan axis, 0 = estimate it
    int32_t maxThickness;     // pixels
    int32_t dropShortChains;  // 1 = discard chains of 2 runs and short loose pieces
    int32_t fillGaps;         // 0 = off
    int32_t skipSkewFilter;   // 0 = apply the skew filter
    int32_t maxBridgeGap;     // scan lines
};

// Result of GapConnectivity.
struct GapLink {
    bool connected;
    int32_t widestFront;
    int32_t emptyGap;
};

// The measures ScoreCandidate stores on a candidate.
struct CandidateScore {
    double straightness, angle, score;
};

// What selection needs to know of a candidate that only its band's run
// graph can tell, worked out before the graph is released.
struct CandidateVerdict {
    CandidateScore measures;
    int8_t scored;  // 1 when measures hold the candidate's score
    int8_t text;    // TextAlongLine (with its length test): 1, 0, -1 not settled
    int8_t blob;    // a chain of it lies in a dense character-sized blob: 1, 0, -1 not settled
};

// First and last pixel of one run of a chain along the run axis, after
// the extension across the band border: what erasing the run clears.
struct RunExtent {
    int32_t start, end;
};

// Selection keeps candidates scoring above this.
inline constexpr double kSegmentMinScore = 0.8;

inline constexpr int32_t kSizeBins = 128;

class LineFinder {
public:
    LineFinder() { InitBand(&graph); }
    ~LineFinder() { Reset(); }
    LineFinder(const LineFinder&) = delete;
    LineFinder& operator=(const LineFinder&) = delete;

    int32_t direction = kHorizontal;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t sizeAlongScan = 0;  // typical character extent along the scan axis
    int32_t sizeAlongRun = 0;   // and along the run axis
    FinderConfig config{};
    // Reads every band pixel by pixel and searches the run lists instead
    // of reading bit rows; links chains by trying every scan line of a
    // search window, every chain near the line at its full join cost and
    // every gap's support, with no shortcut; scores and settles every
    // candidate of a band; and finds whole components for the blob test.
    // The results are the same, and the tests check the fast paths
    // against it.
    bool plainReading = false;

    GrowArray<BandArea> bands{0, 0, 16, 16, nullptr};
    // The run graph of the band being processed.  Once a band is done,
    // everything later steps need of its graph has been taken (see
    // SettleBand) and the record serves the next band.
    zs::frameline::ScanBand graph{};
    int32_t bandIndex = 0;  // band being processed
    int32_t bandCount = 0;  // bands of the area
    GrowArray<RunChain> chains{0, 0, 3000, 5000, nullptr};
    int32_t firstChainOfBand = 0;
    GrowArray<int32_t> chainsUpToBand{0, 0, 100, 100, nullptr};
    GrowArray<RuleCandidate> candidates{0, 0, 1000, 1000, nullptr};
    GrowArray<LineSegment> segments{0, 0, 50, 50, nullptr};
    int32_t extentAlongScan[kSizeBins] = {};
    int32_t extentAlongRun[kSizeBins] = {};

    // ---- bands and runs (line_finder.cpp) ----
    void Reset();
    int32_t Run(RasterImage* image, int32_t left, int32_t top, int32_t right, int32_t bottom);
    int32_t ScanBand(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // The band in which a chain was made.
    int32_t BandOfChain(int32_t chain) const;
    double PositionAt(const LineSegment& segment, double c) const;
    // The runs of a chain as erasing sees them, runCount of them, the run
    // of scan line vFirst + i at [i]; null for a chain that belongs to no
    // candidate kept at the end of its band (nothing can erase it).
    const RunExtent* ExtentsOf(int32_t chain) const;

    // ---- chains and the size estimate (run_chains.cpp, run_components.cpp) ----
    int32_t BuildRunChains();
    int32_t FitChain(int32_t chain);
    int32_t BuildComponents(zs::frameline::ScanBand& band);
    // The component of one run: 0, -1 (memory) or -3 (no such run).  With
    // stopBeyond, a search that finds the component wider or taller (along
    // either axis, in pixels) than that stops there and reports it so, the
    // rest of its record incomplete.
    int32_t ComponentOf(zs::frameline::ScanBand& band, int32_t run, RunComponent* result,
                        int32_t stopBeyond = INT32_MAX);
    int32_t UpdateSizeEstimate(bool lastBand);

    // ---- candidates (link_band.cpp, rule_candidates.cpp) ----
    int32_t LinkBand();
    int32_t ExtendForward(int32_t candidate);
    int32_t ExtendBackward(int32_t candidate);
    double JoinCost(int32_t candidate, int32_t chain, double bound);
    void GapSupport(int32_t candidate, int32_t chain, int32_t* count, int32_t* widestRun);

    int32_t Link(int32_t candidate, int32_t chain);
    int32_t MergeCandidates(int32_t target, const RuleCandidate& other);
    double ScoreCandidate(int32_t candidate);
    CandidateScore MeasureCandidate(int32_t candidate);
    GapLink GapConnectivity(int32_t chainA, int32_t chainB);

    // ---- segments (select_segments.cpp, segment_skew.cpp) ----
    // Scores the candidates of the band just linked that selection may
    // take, and settles their blob test, while the band's run graph is
    // there; keeps the runs of the chains erasing may reach.  0 or -1
    // (memory).
    int32_t SettleBand(bool sizesFinal);
    // The scores and blob tests were settled for candidates thinner than
    // config.maxThickness scoring above kSegmentMinScore (see SettleBand):
    // the finder selects with those limits.
    int32_t SelectSegments(int32_t minLength, double minScore, int32_t maxThickness);
    LineSegment MakeSegment(int32_t candidate) const;
    bool RejectCandidate(int32_t candidate);
    // The candidate's length test and TextAlongLine, the first way
    // RejectCandidate takes a candidate for text.
    bool TextLike(int32_t candidate) const;
    // RejectCandidate's component test over the candidate's chains: 1 a
    // chain lies in a dense character-sized blob, 0 none does, -1 memory.
    int32_t InCharacterBlob(int32_t candidate);
    bool TextAlongLine(int32_t candidate) const;
    void MergePass();
    void MergeSegments(int32_t i, int32_t j);
    void RemoveSegment(int32_t i);
    void SkewFilter(double skew);

    // ---- erasure (erase_lines.cpp) ----
    void EraseChainRuns(int32_t chain, const LineSegment& segment, bool thin);

    // Next chain of a candidate's list, or -1 at its end.  Walks along a
    // list also stop after as many steps as there are chains, so that no
    // list, however it was joined, can hold them.
    int32_t NextChainOf(int32_t chain) const;

private:
    RasterImage* image_ = nullptr;
    int32_t firstCandidateOfBand_ = 0;
    BandScratch scan_;

    // The core starts and ends of the runs of the chain being fitted.
    GrowArray<int32_t> chainRuns_{0, 0, 2048, 2048, nullptr};
    // Whether the fit sums of the band's chains may be taken in integers.
    bool exactSums_ = false;
    // The core centre of every run of every chain, in chain order, or -1
    // for a run kept out of fits.  The runs of a chain lie in consecutive
    // scan lines, so run i of chain c is at scan vFirst + i; a run's mark is
    // final once its chain is fitted, and the joins and scores read these
    // instead of the run records.
    // Like the run graph they are kept for the band being processed only.
    GrowArray<int32_t> samples_{0, 0, 1 << 16, 1 << 16, nullptr};
    GrowArray<int32_t> sampleStart_{0, 0, 5000, 3000, nullptr};  // per chain
    // The runs of the band's chains as erasing sees them, beside samples_.
    GrowArray<RunExtent> bandExtents_{0, 0, 1 << 16, 1 << 16, nullptr};
    // The runs of the chains erasing may reach, over all bands, and where
    // each chain's are (-1: none kept).
    GrowArray<RunExtent> extents_{0, 0, 1 << 14, 1 << 16, nullptr};
    GrowArray<int32_t> extentStart_{0, 0, 5000, 3000, nullptr};
    // Per candidate, what SettleBand found.
    GrowArray<CandidateVerdict> verdicts_{0, 0, 1000, 1000, nullptr};

    // Visited flags of the chain building.
    GrowArray<uint8_t> visited_{0, 0, 4096, 4096, nullptr};

    // Buckets of the band's chains, by vFirst and by vLast (from minScan)
    // and by length: bucket k holds chain[offset[k]] .. chain[offset[k + 1]
    // - 1], newest first, beside the chain's centre at the keyed end, so
    // that a search reads only the centres of the chains it passes.
    struct ChainBuckets {
        GrowArray<int32_t> offset{0, 0, 1024, 1024, nullptr};
        GrowArray<int32_t> chain{0, 0, 1024, 1024, nullptr};
        GrowArray<int32_t> mid{0, 0, 1024, 1024, nullptr};
        void Release() {
            offset.RemoveAll();
            chain.RemoveAll();
            mid.RemoveAll();
        }
    };
    ChainBuckets byFirst_, byLast_, byLength_;
    // Where the band's chains start and end, by the cell of their centre
    // there: the cells cut the run axis into stretches of kCellPixels, and
    // bit s - minScan of a cell's row (kept in scanWords_ words, the low
    // bit first) is set when a chain starts (ends) at s with its centre in
    // the cell; centres off the cells count to the first or last cell.  A
    // search reads the rows of the cells its line passes and so steps over
    // the scan lines that hold no chain near the line.
    struct ChainCells {
        GrowArray<uint64_t> bits{0, 0, 1024, 1024, nullptr};
        int32_t cells = 1;
        int32_t base = 0;  // run-axis coordinate where cell 0 starts
        static constexpr int32_t kCellPixels = 32;
        int32_t CellOf(int32_t m) const {
            const int64_t d = static_cast<int64_t>(m) - base;
            if (d < 0) return 0;
            return static_cast<int32_t>(std::min<int64_t>(d / kCellPixels, cells - 1));
        }
        int32_t CellOf(double x) const {
            if (!(x >= base)) return 0;
            if (x >= base + static_cast<double>(kCellPixels) * cells) return cells - 1;
            return static_cast<int32_t>((x - base) / kCellPixels);
        }
    };
    ChainCells startCells_, endCells_;
    int32_t scanWords_ = 0;

    // The two fronts of the gap walk: runs of one scan line each.
    GrowArray<int32_t> frontA_{0, 0, 256, 256, nullptr};
    GrowArray<int32_t> frontB_{0, 0, 256, 256, nullptr};

    // Marks and stack of single component searches, shared by the bands:
    // every search has a mark of its own, so none needs clearing.
    GrowArray<uint32_t> searchMark_{0, 0, 5000, 5000, nullptr};
    GrowArray<int32_t> searchStack_{0, 0, 5000, 5000, nullptr};
    uint32_t searchStamp_ = 0;

    // Releases the run graph and the working storage of bands.
    void ReleaseBandScratch();
    bool SearchComponent(const zs::frameline::ScanBand& band, int32_t run, RunComponent* result,
                         int32_t stopBeyond);
    int32_t StoreChain(int32_t firstRun, int32_t lastRun, int32_t runCount);
    bool TooWavy(const LineFit& fit, const int32_t* samples, int32_t n, int32_t v0, int32_t k,
                 double rough, double largest) const;
    int32_t FindCandidateOfList(int32_t chain) const;
    template <typename Key, typename Mid>
    bool BuildBuckets(ChainBuckets* buckets, int32_t keys, Key key, Mid mid);
    bool BuildCells(int32_t scanCount);
    // The cells a search along the line from scan coordinate s0 to s1 must
    // read, lo .. hi, and the scan lines there holding a chain: the next
    // at or after s (forward) or at or before s (backward), or s1 + 1
    // (s0 - 1) when none is left.
    void CellsAlong(const ChainCells& cells, const LineFit& fit, int32_t s0, int32_t s1,
                    int32_t* lo, int32_t* hi) const;
    int32_t NextScanWithChain(const ChainCells& cells, int32_t lo, int32_t hi, int32_t s,
                              int32_t s1) const;
    int32_t PrevScanWithChain(const ChainCells& cells, int32_t lo, int32_t hi, int32_t s,
                              int32_t s0) const;
    // Calls offer(chain) for every chain of bucket k whose centre lies
    // less than kMaxMidOffset from the line at scan coordinate s, newest
    // first.
    template <typename Offer>
    void NearChains(const ChainBuckets& buckets, int32_t k, const LineFit& fit, double inverse,
                    int32_t s, Offer offer);
    double FreeJoinCost(const LineFit& fit, int32_t lStart, int32_t lEnd, int32_t chain,
                        double bound) const;
    // ExtendForward (forward) or ExtendBackward of the plain reading.
    int32_t PlainExtend(int32_t candidate, bool forward);
    bool IsFree(int32_t chain) const {
        return chains[chain].prevChain == -1 && chains[chain].nextChain == -1;
    }
};

// ---------------------------------------------------------------------------
// Erasure (erase_spans.cpp, erase_lines.cpp)
// ---------------------------------------------------------------------------
struct EraseSpan {
    int32_t segment;  // index into the horizontal list, then the vertical one
    int32_t fromX, fromY, toX, toY;
    double direction;  // radians
};

struct SpanPoint {
    int32_t x, y;
    int32_t owner;  // segment index, -1 once dropped
    bool tilted;
    bool active;
};

struct Point {
    int32_t x, y;
};

// Pixels set along a digital line of slope at most 1/5, or -1.
int32_t LineInk(const RasterImage& image, int32_t direction, Point from, Point to);
// The offsets beside a stretch that its ink profile looks at, kept on the
// page: rows for a horizontal stretch, columns for a vertical one.
void ProfileOffsets(const RasterImage& image, int32_t direction, Point from, Point to,
                    int32_t* lo, int32_t* hi);
// True when the ink beside the stretch forms a thin band around it.
bool ProfileIsThin(const RasterImage& image, int32_t direction, Point from, Point to,
                   double thickness);
int32_t AllowedRunLength(double thickness);
void EraseCaps(RasterImage* image, int32_t direction, Point from, Point to, int32_t c);
// Clears pixels first..last of one scan line (a column for the horizontal
// direction, a row for the vertical one), clipped to the image.
void ClearRun(RasterImage* image, int32_t direction, int32_t scan, int32_t first, int32_t last);

// ---------------------------------------------------------------------------
// The detector (frame_line.cpp and the files above)
// ---------------------------------------------------------------------------
class CFrameLine {
public:
    CFrameLine();
    ~CFrameLine();
    CFrameLine(const CFrameLine&) = delete;
    CFrameLine& operator=(const CFrameLine&) = delete;

    // 0 on success, -1 on failure (no image, invalid area, memory).
    int32_t Detect(RasterImage* image, int32_t left, int32_t top, int32_t right, int32_t bottom);
    // 0, or -1 when the lines were erased already.
    int32_t Erase();

    double EstimateSkew();
    void JoinSegments(int32_t t);
    // 0 with the crossing point, -1 (nearly parallel) or -2 (off the segments).
    static int32_t SegmentCrossing(const LineSegment& a, const LineSegment& b, int32_t t,
                                   Point* crossing);
    int32_t BuildSpans(int32_t maxTolerance);
    void EraseStretch(int32_t segment, Point from, Point to);
    void EraseAll(LineFinder& finder);

    int32_t SegmentCount() const { return horizontal.segments.count + vertical.segments.count; }
    const LineSegment& SegmentAt(int32_t i) const {
        return i < horizontal.segments.count ? horizontal.segments[i]
                                             : vertical.segments[i - horizontal.segments.count];
    }

    RasterImage* image = nullptr;
    RasterImage scratch1;  // kept for the record, not read
    RasterImage scratch2;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    LineFinder horizontal;
    LineFinder vertical;
    FinderConfig config{};
    GrowArray<EraseSpan> spans{0, 0, 100, 100, nullptr};
    bool detected = false;
    bool erased = false;
    bool skewComputed = false;
    double pageSkew = 0.0;

private:
    void JoinList(LineFinder& finder, LineFinder& other, int32_t t);
    bool JoinPair(LineFinder& finder, LineFinder& other, const LineSegment& a,
                  const LineSegment& b, int32_t t) const;
};

}  // namespace frameline

using frameline::CFrameLine;

}  // namespace zs
