// output_digest.cpp - one digest of everything the ten exports return on a
// set of drawn pages.  The 32-bit and 64-bit builds must print the same
// digest, and a change that is meant only to make the library faster must
// not change it.  With -v every page's own digest is printed as well, with
// the number of regions (both directions, mode 1) and of text lines.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "page.h"
#include "zefseg32.h"

namespace {

// Each byte is folded in by xor and then multiply, the step order of FNV-1a, so the result depends
// on the order of the values as well as on the values. Adding, dropping or moving one call changes
// the digest of every page it touches.
class Digest {
public:
    void Bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) {
            h_ ^= b[i];
            h_ *= 1099511628211ull;
        }
    }
    // Widening to 64 bits feeds eight bytes whatever the type of the argument, so the 32-bit and
    // 64-bit builds hash the same bytes.
    void Int(int64_t v) { Bytes(&v, sizeof v); }
    // The bit pattern is hashed without rounding, so a difference in the last bit of an angle
    // gives another digest, and 0.0 differs from -0.0.
    void Double(double v) { Bytes(&v, sizeof v); }
    void Float(float v) { Bytes(&v, sizeof v); }
    uint64_t value() const { return h_; }

private:
    uint64_t h_ = 1469598103934665603ull;
};

using zstest::Box;
using zstest::LayoutParamsFor;
using zstest::Page;

struct NamedPage {
    std::string name;
    Page page;
};

// The order of the pages is part of the result, because main folds their digests together in this
// order. Changing a drawing or inserting a page changes the final number.
std::vector<NamedPage> DrawPages() {
    std::vector<NamedPage> pages;
    {
        Page p(1200, 1600);
        p.TextBlock(100, 120, 30, 40, 18, 24, 6, 40);
        pages.push_back({"one-column", p});
    }
    {
        Page p(1400, 1000);
        p.TextRow(200, 60, 20, 30, 40, 10);
        p.TextBlock(80, 160, 18, 22, 16, 22, 6, 38);
        p.TextBlock(760, 160, 18, 22, 16, 22, 6, 38);
        pages.push_back({"two-columns", p});
    }
    {
        Page p(1300, 900);
        // Seven horizontal rules 110 apart and six vertical ones 220 apart make 6 by 5 cells. The
        // last horizontal rule starts at 760 and is 2 thick, which is why the vertical rules end
        // at 762.
        for (int32_t i = 0; i <= 6; ++i) p.HRule(100, 1200, 100 + i * 110, 2);
        for (int32_t i = 0; i <= 5; ++i) p.VRule(100 + i * 220, 100, 762, 2);
        for (int32_t r = 0; r < 6; ++r)
            for (int32_t c = 0; c < 5; ++c) p.TextRow(130 + c * 220, 140 + r * 110, 6, 16, 22, 6);
        pages.push_back({"table", p});
    }
    {
        Page p(1000, 1400);
        // The columns are drawn from right to left, at 850 down to 220.
        for (int32_t c = 0; c < 8; ++c) p.TextColumn(850 - c * 90, 100, 40, 26, 26, 4);
        pages.push_back({"vertical", p});
    }
    {
        Page p(1200, 1200);
        p.TextBlock(100, 100, 24, 40, 18, 24, 6, 40);
        p.FillRect({700, 700, 1100, 1100});
        pages.push_back({"skewed-picture", p.Rotated(1.5)});
    }
    {
        Page p(600, 500);
        // A fixed seed and 32-bit unsigned arithmetic, which wraps the same way everywhere, give
        // the same marks in each build. A library random generator could not promise that.
        uint32_t s = 12345;
        for (int32_t i = 0; i < 6000; ++i) {
            s = s * 1103515245u + 12345u;
            int32_t x = static_cast<int32_t>((s >> 8) % 600), y = static_cast<int32_t>((s >> 4) % 500);
            p.FillRect({x, y, x + 1 + static_cast<int32_t>(s % 4), y + 1 + static_cast<int32_t>((s >> 3) % 4)});
        }
        pages.push_back({"noise", p});
    }
    // Pages whose results rest on the library's own maths: the angles of
    // tilted rules (atan), the thickness of slanted thick rules (cos), the
    // scores of broken rules (pow), and the skew of the longest text lines
    // (atan).
    {
        Page p(1400, 1100);
        for (int32_t i = 0; i <= 5; ++i) p.HRule(120, 1280, 120 + i * 160, i % 2 == 0 ? 9 : 3);
        for (int32_t i = 0; i <= 4; ++i) p.VRule(120 + i * 290, 120, 929, i % 2 == 0 ? 10 : 3);
        for (int32_t r = 0; r < 5; ++r)
            for (int32_t c = 0; c < 4; ++c) p.TextRow(150 + c * 290, 160 + r * 160, 7, 18, 24, 7);
        pages.push_back({"tilted-table", p.Rotated(2.3)});
    }
    {
        Page p(1300, 1000);
        // Broken rules: dashes of several lengths and gaps, and thick
        // rules at a slant.
        for (int32_t i = 0; i < 4; ++i)
            for (int32_t x = 100; x < 1200; x += 40 + 13 * i) p.HRule(x, x + 28 + 9 * i, 150 + i * 90, 2 + i);
        // The slant grows from 25 in 320, about 4.5 degrees, to 75 in 320, about 13 degrees,
        // before the whole page is rotated.
        for (int32_t i = 0; i < 3; ++i) p.Line(100 + 380 * i, 560, 420 + 380 * i, 560 + 25 * (i + 1), 9);
        for (int32_t i = 0; i < 3; ++i) p.Line(200 + 400 * i, 650, 200 + 400 * i + 15 * (i + 1), 950, 8 + i);
        pages.push_back({"tilted-rules", p.Rotated(-3.1)});
    }
    {
        Page p(1500, 1300);
        p.TextBlock(120, 140, 20, 44, 18, 24, 6, 44);
        pages.push_back({"skewed-lines", p.Rotated(-1.2)});
        Page v(1300, 1300);
        for (int32_t c = 0; c < 10; ++c) v.TextColumn(1100 - c * 80, 120, 36, 24, 24, 5);
        pages.push_back({"skewed-columns", v.Rotated(0.9)});
    }
    return pages;
}

struct Counts {
    int32_t regions = 0, lines = 0;
};

// Runs six layouts, each mode with each option, and hashes the status, the region count, the
// regions and the skew angle of each.
void DigestLayout(Digest& d, const Page& page, Counts& counts) {
    for (uint32_t mode : {1u, 2u})
        for (int32_t option : {0, 1, 2}) {
            std::vector<LayoutRegion> regions(512);
            LayoutParams lp = LayoutParamsFor(page, regions, mode);
            lp.options = &option;
            d.Int(AutoLayout(&lp));
            d.Int(lp.regionCount);
            // The counts serve the verbose print and do not enter the digest from here; the region
            // count itself was hashed above.
            if (mode == 1 && option == 0) counts.regions = lp.regionCount;
            for (int32_t i = 0; i < lp.regionCount; ++i) {
                const LayoutRegion& r = regions[static_cast<size_t>(i)];
                d.Int(r.left);
                d.Int(r.top);
                d.Int(r.right);
                d.Int(r.bottom);
                d.Int(r.kind);
            }
            // The call takes no argument, so what it answers rests on the calls made before it. It
            // has to stay directly behind its AutoLayout.
            d.Double(AutoDetectSkewAngle());
        }
    // The loop leaves off with option 2. One more run with option 0 follows, so that the exports
    // digested next do not come straight after a run with 2; its status is not hashed.
    int32_t both = 0;
    LayoutParams reset{};
    reset.width = page.width();
    reset.height = page.height();
    reset.bitsPerPixel = 1;
    reset.rows = page.rows();
    reset.options = &both;
    AutoLayout(&reset);
}

// AutoLineInfo has to run first, because the count, info and block queries below take no page and
// read what it found.
void DigestLines(Digest& d, const Page& page, Counts& counts) {
    d.Int(AutoLineInfo(page.rows(), page.width(), page.height(), 0, 0, page.width(),
                       page.height(), 300));
    d.Double(AutoDetectSkewAngle());
    const int32_t n = GetTextLineCount();
    d.Int(n);
    counts.lines = n;
    for (int32_t i = 0; i < n; ++i) {
        // The outputs are cleared for each line, so that a query which writes nothing still hashes
        // defined values and not those of the line before.
        ZefsegRect box{};
        float score = 0;
        uint8_t kind = 0;
        int32_t count = 0;
        d.Int(GetTextLineInfo(i, &box, &score, &kind));
        d.Bytes(&box, sizeof box);
        d.Float(score);
        d.Int(kind);
        // Asked twice: without a buffer to learn the count, then with one to get the boxes.
        d.Int(GetTextLineBlock(i, nullptr, &count));
        // One spare element keeps data() a real pointer when the count is 0; the spare is not
        // hashed.
        std::vector<ZefsegRect> boxes(static_cast<size_t>(count) + 1);
        d.Int(GetTextLineBlock(i, boxes.data(), &count));
        // The boxes are hashed as raw memory, so both builds need the same layout of ZefsegRect.
        d.Bytes(boxes.data(), sizeof(ZefsegRect) * static_cast<size_t>(count));
    }
}

// Detects the skew of the same page at 1, 8 and 24 bits per pixel, reusing one parameter block.
// The row pointers lead into the pixel buffers, so each buffer has to stay alive until its call
// returns.
void DigestSkew(Digest& d, const Page& page) {
    SkewParams sp{};
    sp.width = page.width();
    sp.height = page.height();
    sp.bitsPerPixel = 1;
    sp.rows = page.rows();
    d.Int(AutoDetect(&sp));
    d.Double(sp.angle);
    int32_t stride = 0;
    std::vector<uint8_t> grey = page.Grey8(&stride);
    auto greyRows = zstest::RowPointers(grey, stride, page.height());
    sp.bitsPerPixel = 8;
    sp.rows = greyRows.data();
    // Cleared between depths, so that a call which leaves the angle alone does not hash the
    // previous one.
    sp.angle = 0;
    d.Int(AutoDetect(&sp));
    d.Double(sp.angle);
    std::vector<uint8_t> rgb = page.Rgb24(&stride);
    auto rgbRows = zstest::RowPointers(rgb, stride, page.height());
    sp.bitsPerPixel = 24;
    sp.rows = rgbRows.data();
    sp.angle = 0;
    d.Int(AutoDetect(&sp));
    d.Double(sp.angle);
}

void DigestImageOps(Digest& d, const Page& page) {
    // AdjustSkew and AutoEraseLine write into the rows they are given. Each works on its own copy,
    // so erasing starts from the drawn page and not from the sheared one.
    Page sheared = page;
    // The shear follows the height, 41 for 1600 rows and 13 for 500; the added 1 keeps it above
    // zero on a low page.
    ShearParams shear{page.width(), page.height(), sheared.mutableRows(), page.height() / 40 + 1};
    d.Int(AdjustSkew(&shear));
    d.Int(static_cast<int64_t>(sheared.Digest()));
    Page erased = page;
    d.Int(AutoEraseLine(erased.mutableRows(), page.width(), page.height(), 0, 0, 0,
                        page.width() - 1, page.height() - 1));
    d.Int(static_cast<int64_t>(erased.Digest()));
    // The whole page and its middle half, which for 1200 x 1600 is 300, 400 to 900, 1200.
    const Box boxes[] = {{0, 0, page.width(), page.height()},
                         {page.width() / 4, page.height() / 4, page.width() * 3 / 4,
                          page.height() * 3 / 4}};
    for (const Box& b : boxes) {
        // The result starts at -1, so a call that leaves it unwritten hashes differently from an
        // answer of 0 or 1.
        CheckTextParams ct{page.width(), page.height(), page.rows(), b.left, b.top, b.right,
                           b.bottom, -1};
        d.Int(CheckAutoText(&ct));
        d.Int(ct.result);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool verbose = argc > 1 && std::strcmp(argv[1], "-v") == 0;
    Digest all;
    for (const NamedPage& np : DrawPages()) {
        // Each page starts a digest of its own, so the verbose listing shows which page changed.
        // The page digests are then folded into the total, which is the same with or without -v.
        Digest d;
        Counts counts;
        DigestLayout(d, np.page, counts);
        DigestLines(d, np.page, counts);
        DigestSkew(d, np.page);
        DigestImageOps(d, np.page);
        all.Int(static_cast<int64_t>(d.value()));
        if (verbose)
            std::printf("%-16s %016" PRIx64 "  regions %4d  lines %4d\n", np.name.c_str(), d.value(),
                        counts.regions, counts.lines);
    }
    std::printf("%016" PRIx64 "\n", all.value());
    return 0;
}
