// measure_text_lines.cpp - the statistics of the ink bands of a box.
//
// The box is projected onto one axis (rows for horizontal text lines,
// columns for characters or vertical lines), cut into bands and cleaned up
// (split_runs.cpp), and the bands are summed up: their mean, extremes,
// count, the mean gap between them and their spread, the standard
// deviation of their lengths divided once more by their number.  Regular
// text gives a small spread along the direction across its lines.
//
// One band often spoils this: a heading above body text, or a tall initial
// at the end of a column.  When the band at the leading end of the profile
// (the top for rows, the right-hand end for columns, where vertical text
// starts) stands alone in the largest size cluster and is less than four
// times the typical band, the box is measured again without it, and that
// second result is kept when it is regular and close to the first.
#include "textcheck/textcheck.h"

#include <cmath>
#include <cstdlib>

namespace zs {
namespace {

// The trimmed measurement is kept only when its longest band is this close
// to its mean band.
constexpr int32_t kRefinedMaxToMean = 3;  // pixels
// A leading band is an outlier only below this many typical bands.
constexpr int32_t kOutlierTypicalFactor = 4;

// Where the trimmed re-measurement cuts the box.  The outlier lies at the
// start of a row profile (the top of the box) and at the end of a column
// profile (the right of the box).  The cut leaves out everything from that
// end of the profile up to and including the outlier: the blank entries
// before the first ink, the gaps passed over to reach the band, and the
// band itself, taken as long as the longest band (it is the single member
// of the largest size cluster, so it is the longest band but for the rare
// case of a cluster whose mean trails a longer member; then the cut goes a
// few pixels further into the blank gap after it).  Only the edge on the
// outlier's side moves: the rows measurement moves the top down, the
// columns measurement moves the right edge left, so the sub-box is
// profiled along the same axis with the same extent across it and its
// profile is exactly that slice of the box's profile.  Returns the number
// of profile entries cut away from that end.
int32_t OutlierReach(const RunList& runs, int32_t n, int32_t extra, int32_t maxRun,
                     bool horizontal) {
    const int32_t blankBefore = horizontal ? runs.first : n - 1 - runs.last;
    return blankBefore + extra + maxRun;
}

bool AdoptRefined(const LineRunStats& s, const LineRunStats& stats) {
    const int32_t smaller = s.meanRun < stats.meanRun ? s.meanRun : stats.meanRun;
    return std::abs(s.maxRun - s.meanRun) <= kRefinedMaxToMean &&
           std::abs(s.meanRun - stats.meanRun) < smaller / 2;
}

}  // namespace

LineRunStats RunStats(const int32_t* entries, int32_t length) {
    LineRunStats st{};
    int32_t n = 0;
    int64_t sum = 0, squares = 0, gaps = 0;  // 64 bits: squares of long bands overflow
    int32_t maxRun = 0, minRun = 0;
    for (int32_t i = 0; i < length; ++i) {
        const int32_t v = entries[i];
        if (i % 2 == 1) {
            gaps += v;
            continue;
        }
        if (v == 0) continue;
        if (n == 0 || v > maxRun) maxRun = v;
        if (n == 0 || v < minRun) minRun = v;
        ++n;
        sum += v;
        squares += static_cast<int64_t>(v) * v;
    }
    if (n == 0) {
        st.meanGap = static_cast<int32_t>(gaps);
        return st;
    }
    st.maxRun = maxRun;
    st.minRun = minRun;
    st.runCount = n;
    if (n == 1) {
        st.meanRun = static_cast<int32_t>(sum);
        return st;
    }
    st.meanRun = static_cast<int32_t>(sum / n);
    st.meanGap = static_cast<int32_t>(gaps / (n - 1));
    const int64_t scatter = squares - sum * sum / n;
    const float root = static_cast<float>(std::sqrt(static_cast<double>(scatter)));
    st.spread = static_cast<double>(root / static_cast<float>(n));
    return st;
}

int32_t LeadingOutlier(const int32_t* entries, int32_t length, bool horizontal, int32_t* extra) {
    *extra = 0;
    // Cluster the bands, remembering which cluster the end band went to:
    // the first band clustered (rows) or the last (columns).
    ClusterList clusters;
    int32_t endCluster = -1;
    int32_t endIndex = -1;
    for (int32_t k = 0; k < length; k += 2) {
        if (entries[k] == 0) continue;
        const int32_t c = ClusterAdd(clusters, entries[k]);
        if (c < 0) return -1;
        if (endIndex < 0 || !horizontal) {
            endCluster = c;
            endIndex = k;
        }
    }
    const GrowArray<SizeCluster>& a = clusters.items;
    if (a.count <= 1) return 0;

    int32_t typical = 0;
    if (!PickCluster(clusters, Layout().len10, &typical)) PickCluster(clusters, 0, &typical);
    int32_t biggest = 0;
    for (int32_t i = 1; i < a.count; ++i)
        if (a[i].Mean() > a[biggest].Mean()) biggest = i;
    const int32_t biggestMean = a[biggest].Mean();
    if (a[biggest].count != 1 || endCluster != biggest ||
        static_cast<int64_t>(biggestMean) >= static_cast<int64_t>(kOutlierTypicalFactor) * typical)
        return 0;

    // The gaps between the end of the list and the band, over folded bands.
    if (horizontal) {
        for (int32_t i = 1; i < endIndex; i += 2) *extra += entries[i];
    } else {
        for (int32_t i = endIndex + 1; i < length; i += 2) *extra += entries[i];
    }
    return 1;
}

bool MeasureProfile(LineRunStats* stats, const int32_t* profile, int32_t n, int32_t* runBuffer,
                    bool horizontal) {
    RunList runs{runBuffer, 0, -1, -1};
    if (!SplitRuns(profile, n, &runs)) return false;
    LineRunStats st = RunStats(runs.entries, runs.length);
    if (st.runCount > 1) {
        int32_t extra = 0;
        const int32_t outlier = LeadingOutlier(runs.entries, runs.length, horizontal, &extra);
        if (outlier < 0) return false;
        const int32_t d = outlier == 1 ? OutlierReach(runs, n, extra, st.maxRun, horizontal) : n;
        if (d < n) {
            // The run buffer is free again: the first list is summed up.
            const int32_t* sub = horizontal ? profile + d : profile;
            RunList second{runBuffer, 0, -1, -1};
            if (!SplitRuns(sub, n - d, &second)) return false;
            LineRunStats s = RunStats(second.entries, second.length);
            if (AdoptRefined(s, st)) {
                s.refined = 1;
                st = s;
            }
        }
    }
    *stats = st;
    return true;
}

int32_t MeasureTextLines(LineRunStats* stats, const uint8_t* const* rows, const Rect& box,
                         bool horizontal) {
    const int32_t n = horizontal ? box.Height() : box.Width();
    if (n <= 0 || box.Width() <= 0 || box.Height() <= 0) {
        *stats = LineRunStats{};
        return 1;
    }
    int32_t* profile = ZsAllocArray<int32_t>(static_cast<size_t>(n));
    int32_t* runBuffer = ZsAllocArray<int32_t>(static_cast<size_t>(n));
    bool ok = profile != nullptr && runBuffer != nullptr;
    if (ok) {
        if (horizontal)
            RowProfile(rows, box, profile);
        else
            ColumnProfile(rows, box, profile);
        ok = MeasureProfile(stats, profile, n, runBuffer, horizontal);
    }
    ZsFree(runBuffer);
    ZsFree(profile);
    return ok ? 1 : 0;
}

}  // namespace zs
