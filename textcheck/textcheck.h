// textcheck.h - what the text check offers paragraph assembly: profiles of
// a box and the statistics of its ink bands.
//
// A box of text projected onto one axis gives a profile: the ink of each
// row (or column).  Text lines show up in the row profile as ink bands
// separated by blank leading; characters show up the same way in the
// column profile.  The band and gap lengths, cleaned of broken lines and
// specks, say how regular the text is in each direction.
#pragma once

#include <cstdint>

#include "core/core.h"

namespace zs {

// Statistics of the ink bands of one projection of a box.
struct LineRunStats {
    int32_t refined;   // 1 when the trimmed re-measurement was adopted
    int32_t meanRun;   // mean length of the ink runs
    int32_t meanGap;   // total gap length / (runCount - 1)
    int32_t maxRun;
    int32_t minRun;
    int32_t runCount;
    double spread;     // spread of the run lengths
};

// Ink pixels of each row (column) of the box, into out[0 .. height-1]
// (out[0 .. width-1]).  Only the bytes that hold the box's pixels are read,
// so rows of (width + 7) / 8 bytes suffice.  A box that is empty across the
// projection gives zeros.
void RowProfile(const uint8_t* const* rows, const Rect& box, int32_t* out);
void ColumnProfile(const uint8_t* const* rows, const Rect& box, int32_t* out);

// Measures the ink bands of the box: horizontal projects the rows (the
// bands are text lines of horizontal text), otherwise the columns.
// 1 on success, 0 when a buffer cannot be allocated.  An empty box measures
// as all zeros.
int32_t MeasureTextLines(LineRunStats* stats, const uint8_t* const* rows, const Rect& box,
                         bool horizontal);

// --- The steps of the measurement, for CheckAutoText and the tests. ---

// Groups of similar band lengths: a band joins the first group whose mean
// lies within 5 pixels of it.
struct SizeCluster {
    int32_t sum;    // total length of the member bands, pixels
    int32_t count;  // number of member bands
    int32_t Mean() const { return sum / count; }
};

// A cluster list that releases its storage when it goes out of scope.
struct ClusterList {
    GrowArray<SizeCluster> items;
    ClusterList() { items.Init(100, 10); }
    ~ClusterList() { items.RemoveAll(); }
    ClusterList(const ClusterList&) = delete;
    ClusterList& operator=(const ClusterList&) = delete;
};

// Adds the length v; returns the index of the cluster that took it, or -1
// when the list cannot grow.
int32_t ClusterAdd(ClusterList& list, int32_t v);
// The mean of the most populous cluster whose mean is at least floor (the
// first wins a tie); false, *mean untouched, when no cluster qualifies.
bool PickCluster(const ClusterList& list, int32_t floor, int32_t* mean);

// The run list of a profile: entries alternate ink runs and gaps, starting
// and ending with an ink run; a run entry of 0 was folded into its
// neighbours.  The entries always add up to last - first + 1, so entry i
// starts at profile index first + (sum of entries before i).
struct RunList {
    int32_t* entries;  // caller's buffer of at least n entries for a profile of n
    int32_t length;    // 0 when no profile entry reaches 2 pixels, else odd
    int32_t first;     // first profile index of at least 2 pixels
    int32_t last;      // last such index
};

// Cuts the profile into ink runs (entries of 2 pixels or more) and gaps,
// then joins broken bands, folds specks into the gaps and closes small
// gaps.  False only when memory runs out.
bool SplitRuns(const int32_t* profile, int32_t n, RunList* runs);
// The statistics of a run list (refined = 0).
LineRunStats RunStats(const int32_t* entries, int32_t length);
// Whether the first band (horizontal) or the last band (vertical) is a lone
// outsize band, such as a heading above body text.  *extra receives the gap
// lengths passed over from that end to the band.  1 yes, 0 no, -1 when
// memory runs out.
int32_t LeadingOutlier(const int32_t* entries, int32_t length, bool horizontal, int32_t* extra);

// Measures a profile of n entries that has already been taken, with a
// scratch run buffer of n entries; the same result MeasureTextLines gives
// for the box the profile came from.  False only when memory runs out.
bool MeasureProfile(LineRunStats* stats, const int32_t* profile, int32_t n, int32_t* runBuffer,
                    bool horizontal);

// The verdict of CheckAutoText from the two measurements of a w x h box:
// a, the bands of its row profile, and b, of its column profile.  1 for
// horizontal text, 0 for vertical text.
int32_t DecideTextDirection(const LineRunStats& a, const LineRunStats& b, int32_t w, int32_t h);

// Both profiles of a box, kept up to date while CheckAutoText shrinks it.
struct BoxProfiles {
    Rect box;
    int32_t* rowProfile;     // box height entries
    int32_t* columnProfile;  // box width entries
    int32_t* scratch;        // max(width, height) entries
};
// Profiles the box into p (buffers already sized for it).
void TakeProfiles(const uint8_t* const* rows, const Rect& box, BoxProfiles* p);
// Moves every side of p's box inwards by `by` pixels and brings both
// profiles up to date by taking away the ink of the strips that left the
// box (the box must stay at least one pixel wide and tall).
void ShrinkProfiles(const uint8_t* const* rows, int32_t by, BoxProfiles* p);

}  // namespace zs
