// layout_state.cpp - the process-wide arrays, the resolution-scaled lengths,
// the character-size statistics and the release of per-call storage.
//
// The character-size statistics look at the histogram of block sizes
// (the longer side of each block).  Its peaks are the sizes of the page's
// fonts; the most common size in the plausible range is the typical
// character size, and the peaks bound the smallest and largest character
// that the later steps accept as text.
#include "core/layout_state.h"

#include <algorithm>
#include <cstdlib>

#include "core/memory.h"

namespace zs {

LayoutState::LayoutState() {
    blocks.Init(10240, 1024);
    inputRegions.Init(1024, 1024);
    lineArray.Init(1024, 1024);
    outRegions.Init(256, 256);
    hLines.Init(1024, 1024);
    vLines.Init(1024, 1024);
    paragraphs.Init(256, 256);
    looseRegions.Init(100, 100);
    textLines.Init(64, 64);
}

LayoutState::~LayoutState() {
    ReleaseCallStorage();
    ClearTextLines();
}

void ScaleThresholds(int32_t dpi) {
    if (dpi < 100 || dpi > 1000) dpi = 300;
    auto scale = [dpi](int32_t n) { return static_cast<int32_t>(dpi * n / 300.0 + 0.5); };
    LayoutState& st = Layout();
    st.len10 = scale(10);
    st.len250 = scale(250);
    st.len20 = scale(20);
    st.len40 = scale(40);
}

namespace {

// Replaces sizePeaks by `n` values; false when memory runs out.
bool SetSizePeaks(const int32_t* values, int32_t n) {
    LayoutState& st = Layout();
    ZsFree(st.sizePeaks);
    st.sizePeaks = nullptr;
    st.sizePeakCount = 0;
    st.sizePeaks = ZsAllocArray<int32_t>(static_cast<std::size_t>(std::max(n, 1)));
    if (st.sizePeaks == nullptr) return false;
    std::copy(values, values + n, st.sizePeaks);
    st.sizePeakCount = n;
    return true;
}

// The commonest size in the searched range, with the runner-up.
struct SizeMode {
    int32_t best = -1, bestCount = 0, second = -1, secondCount = 0;
};

SizeMode FindSizeMode(const int32_t* hist, int32_t from, int32_t limit) {
    SizeMode m;
    for (int32_t l = from; l < limit; ++l) {
        int32_t c = hist[l];
        if (c > m.bestCount) {
            m.second = m.best;
            m.secondCount = m.bestCount;
            m.best = l;
            m.bestCount = c;
        } else if (m.secondCount < c && c < m.bestCount) {
            m.second = l;
            m.secondCount = c;
        }
    }
    return m;
}

// The typical size from the mode: a strong second size twice the
// commonest one (the commonest being the smallest peak, e.g. punctuation
// and small letters) or a second size just above it shifts the choice.
int32_t TypicalSize(const SizeMode& m, int32_t charSizeMin) {
    if (m.best == charSizeMin && m.second != m.best && m.secondCount > m.bestCount / 2 &&
        std::abs(2 * m.best - m.second) <= 4)
        return m.second;
    if (m.best < m.second && m.second < m.best + 5 && m.secondCount > m.bestCount / 2)
        return (m.best + m.second) / 2;
    return m.best;
}

}  // namespace

bool SizeStatistics() {
    LayoutState& st = Layout();
    st.charSizeTypical = st.charSizeMax = st.charSizeMin = 0;

    int32_t maxSize = 0;
    for (const Block& b : st.blocks) maxSize = std::max(maxSize, std::max(b.Width(), b.Height()));
    ZsVector<int32_t> histStore;
    ZsVector<int32_t> markStore;
    try {
        histStore.assign(static_cast<std::size_t>(maxSize) + 1, 0);
        markStore.assign(static_cast<std::size_t>(maxSize) + 1, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    int32_t* hist = histStore.data();
    int32_t* mark = markStore.data();
    for (const Block& b : st.blocks) ++hist[std::max(b.Width(), b.Height())];
    const int32_t limit = std::min(maxSize + 1, st.len250);

    bool anySize = false;
    for (int32_t s = 0; s < limit; ++s) {
        if (hist[s] <= 0) continue;
        if (!anySize) st.charSizeMin = s;
        anySize = true;
        st.charSizeMax = s;
    }
    if (st.charSizeMin == st.charSizeMax) {
        st.charSizeTypical = st.charSizeMin;
        return SetSizePeaks(&st.charSizeMin, 1);
    }
    if (st.charSizeMax < st.len10) st.len10 = st.charSizeMax / 2;

    // Slope of the histogram: -1 falling, +1 rising.
    for (int32_t k = st.len10 + 1; k < limit - 1; ++k) {
        if (k < 1) continue;
        if (hist[k + 1] < hist[k - 1] && hist[k] <= hist[k - 1])
            mark[k] = -1;
        else if (hist[k - 1] < hist[k + 1] && hist[k] <= hist[k + 1])
            mark[k] = 1;
    }
    ZsVector<int32_t> peaks;
    try {
        for (int32_t l = 1; l < maxSize; ++l)
            if (mark[l - 1] == 1 && mark[l + 1] == -1) peaks.push_back(l);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!SetSizePeaks(peaks.data(), static_cast<int32_t>(peaks.size()))) return false;
    // Without a peak the smallest and largest size found above stand.
    if (st.sizePeakCount > 0) st.charSizeMin = st.sizePeaks[0];

    SizeMode mode = FindSizeMode(hist, st.len10 + 3, limit - 3);
    if (mode.best < 0) {
        // No size in the searched range (small print only, or small print
        // and one picture): take the commonest size below the limit.
        mode = SizeMode{};
        for (int32_t s = 0; s < limit; ++s)
            if (hist[s] > mode.bestCount) {
                mode.best = s;
                mode.bestCount = hist[s];
            }
    }
    const int32_t typical = TypicalSize(mode, st.charSizeMin);

    st.charSizeTypical = typical;
    if (typical / 2 <= st.charSizeMin) st.charSizeMin = typical / 2;
    int32_t largest = st.sizePeakCount > 0 ? st.sizePeaks[st.sizePeakCount - 1] : st.charSizeMax;
    st.charSizeMax = std::max(largest, 2 * typical);
    return true;
}

bool AllocateRegionMap() {
    LayoutState& st = Layout();
    ZsFree(st.regionMap);
    st.regionMapWidth = st.imageWidth;
    st.regionMapHeight = st.imageHeight;
    st.regionMapPainted = false;
    // Two bytes per pixel: widened, a large page overflows 32 bits here.
    std::size_t bytes = 2 * static_cast<std::size_t>(st.imageWidth) *
                        static_cast<std::size_t>(st.imageHeight);
    st.regionMap = ZsAllocZeroed<uint8_t>(bytes);
    return st.regionMap != nullptr;
}

int32_t RegionId(int32_t x, int32_t y) {
    const LayoutState& st = Layout();
    if (st.regionMap == nullptr || !st.regionMapPainted || x < 0 || y < 0 ||
        x >= st.regionMapWidth || y >= st.regionMapHeight)
        return 0;
    std::size_t w = static_cast<std::size_t>(st.regionMapWidth);
    std::size_t high = 2 * static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x);
    std::size_t low = (2 * static_cast<std::size_t>(y) + 1) * w + static_cast<std::size_t>(x);
    return 256 * st.regionMap[high] + st.regionMap[low];
}

void ReleaseLineCandidates(GrowArray<LineCandidate>& lines) {
    for (LineCandidate& c : lines) ZsFree(c.members);
    lines.RemoveAll();
}

void ReleaseCallStorage() {
    LayoutState& st = Layout();
    ZsFree(st.sizePeaks);
    st.sizePeaks = nullptr;
    st.sizePeakCount = 0;
    ZsFree(st.regionMap);
    st.regionMap = nullptr;
    st.regionMapPainted = false;
    st.blocks.RemoveAll();
    st.lineArray.RemoveAll();
    st.outRegions.RemoveAll();
    st.inputRegions.RemoveAll();
    // The working arrays of single steps are released by their steps; this
    // makes sure no path leaves them behind.
    ReleaseLineCandidates(st.hLines);
    ReleaseLineCandidates(st.vLines);
    ZsFree(st.inHLine);
    ZsFree(st.inVLine);
    st.inHLine = st.inVLine = nullptr;
    st.paragraphs.RemoveAll();
    st.looseRegions.RemoveAll();
}

void ClearTextLines() {
    LayoutState& st = Layout();
    for (TextLine& line : st.textLines) line.components.RemoveAll();
    st.textLines.RemoveAll();
}

int32_t Trace(const char* /*logPath*/, const char* /*text*/) { return 0; }

}  // namespace zs
