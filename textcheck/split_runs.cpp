// split_runs.cpp - cutting a profile into ink bands and cleaning them up.
//
// A profile entry of 2 pixels or more is ink; 0 or 1 is blank (a lone
// pixel is noise, not text).  The stretches of ink and blank entries from
// the first to the last ink entry form the run list.  The band lengths are
// then grouped into clusters of similar length, and the most populous
// cluster of bands at least len10 long gives the typical band b, the height
// of a normal text line (or width of a character).  Three passes clean the
// list against b:
//  1. joining: a line broken into pieces (a line of small type whose
//     ascenders leave a blank row, say) is joined when its pieces and gaps
//     add up to within 3 pixels of b;
//  2. small runs: bands shorter than max(len10, b / 10) - specks, dots,
//     underline fragments - are folded with their gaps into the gap before;
//  3. gap closing: bands separated by gaps under max(4, b / 15) are closed
//     into one when the whole comes within 3 pixels of b.
// Every pass keeps the total of the entries, so a band's position on the
// page can always be recovered from the entries before it.
#include "textcheck/textcheck.h"

namespace zs {
namespace {

// A profile entry must reach this many pixels to count as ink.
constexpr int32_t kInkEntry = 2;          // pixels
// A band joins a cluster whose mean lies within this distance.
constexpr int32_t kClusterReach = 5;      // pixels
// Pieces joined into one band must come this close to the typical band.
constexpr int32_t kJoinTolerance = 3;     // pixels
// Smallest gap that keeps two bands apart when closing gaps.
constexpr int32_t kMinSplittingGap = 4;   // pixels

void ZeroEntries(int32_t* e, int32_t from, int32_t to) {
    for (int32_t i = from; i <= to; ++i) e[i] = 0;
}

// The typical band length b of the ink runs; false when memory runs out.
// *single is set when every band falls into one cluster.
bool TypicalRun(const int32_t* e, int32_t length, int32_t* b, bool* single) {
    ClusterList clusters;
    for (int32_t k = 0; k < length; k += 2)
        if (ClusterAdd(clusters, e[k]) < 0) return false;
    *single = clusters.items.count == 1;
    if (*single) return true;
    if (!PickCluster(clusters, Layout().len10, b)) PickCluster(clusters, 0, b);
    return true;
}

// Pass 1: pieces of a broken band whose total comes within 3 of b.
void JoinBrokenBands(int32_t* e, int32_t j, int32_t b) {
    for (int32_t k = 0; k < j - 1; k += 2) {
        int32_t c = e[k];
        for (int32_t m = k + 2; m <= j; m += 2) {
            c += e[m - 1] + e[m];
            if (c >= b + kJoinTolerance) break;
            if (c > b - kJoinTolerance) {
                e[k] = c;
                ZeroEntries(e, k + 1, m);
                k = m;
                break;
            }
        }
    }
}

// Pass 2: bands shorter than t go, with the gaps after them, into the gap
// before them (into the first gap when the list starts with them).
void FoldSmallRuns(int32_t* e, int32_t length, int32_t j, int32_t t) {
    for (int32_t l = 0; l < length; l += 2) {
        int32_t c = l == 0 ? 0 : e[l - 1];
        int32_t m = l;
        while (m < length && e[m] < t) {
            c += e[m];
            if (m != j) c += e[m + 1];
            m += 2;
        }
        if (m == l) continue;
        ZeroEntries(e, l, (m < length ? m : length) - 1);
        e[l == 0 ? 1 : l - 1] = c;
        l = m;
    }
}

// Pass 3: bands split by gaps under u, closed when the whole is within 3
// of b.
void CloseSmallGaps(int32_t* e, int32_t j, int32_t b, int32_t u) {
    for (int32_t k = 0; k < j; k += 2) {
        int32_t c = e[k];
        int32_t m = k;
        while (m < j - 1 && e[m + 1] < u) {
            m += 2;
            c += e[m - 1] + e[m];
        }
        if (m != k && (c - b <= kJoinTolerance && b - c <= kJoinTolerance)) {
            e[k] = c;
            ZeroEntries(e, k + 1, m);
            k = m;
        }
    }
}

}  // namespace

int32_t ClusterAdd(ClusterList& list, int32_t v) {
    GrowArray<SizeCluster>& a = list.items;
    for (int32_t i = 0; i < a.count; ++i) {
        const int32_t m = a[i].Mean();
        if (m - kClusterReach <= v && v <= m + kClusterReach) {
            a[i].sum += v;
            a[i].count += 1;
            return i;
        }
    }
    return a.Append(SizeCluster{v, 1});
}

bool PickCluster(const ClusterList& list, int32_t floor, int32_t* mean) {
    const GrowArray<SizeCluster>& a = list.items;
    int32_t best = -1;
    for (int32_t i = 0; i < a.count; ++i) {
        if (a[i].Mean() < floor) continue;
        if (best < 0 || a[i].count > a[best].count) best = i;
    }
    if (best < 0) return false;
    *mean = a[best].Mean();
    return true;
}

bool SplitRuns(const int32_t* profile, int32_t n, RunList* runs) {
    int32_t* e = runs->entries;
    runs->length = 0;
    runs->first = runs->last = -1;
    int32_t first = 0;
    while (first < n && profile[first] < kInkEntry) ++first;
    if (first == n) return true;
    int32_t last = n - 1;
    while (profile[last] < kInkEntry) --last;
    runs->first = first;
    runs->last = last;

    // Alternate ink and blank stretches; both ends are ink.
    int32_t length = 0;
    bool ink = true;
    int32_t stretch = 0;
    for (int32_t i = first; i <= last; ++i) {
        if ((profile[i] >= kInkEntry) == ink) {
            ++stretch;
            continue;
        }
        e[length++] = stretch;
        ink = !ink;
        stretch = 1;
    }
    e[length++] = stretch;
    runs->length = length;
    if (length == 1) return true;

    int32_t b = 0;
    bool single = false;
    if (!TypicalRun(e, length, &b, &single)) return false;
    if (single) return true;

    const int32_t j = length - 1;  // the last ink run
    JoinBrokenBands(e, j, b);
    const int32_t len10 = Layout().len10;
    FoldSmallRuns(e, length, j, len10 > b / 10 ? len10 : b / 10);
    CloseSmallGaps(e, j, b, kMinSplittingGap > b / 15 ? kMinSplittingGap : b / 15);
    return true;
}

}  // namespace zs
