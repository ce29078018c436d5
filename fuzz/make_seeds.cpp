// make_seeds.cpp - writes the seed corpus of every fuzz target from the
// drawn test pages: a text column, two columns, a ruled table, vertical
// columns, a skewed page and a picture, each scaled into 1024 x 1024.
// Usage: make_seeds OUTPUT_DIR (one sub-folder per target).
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "page.h"
#include "seed_writer.h"

namespace fs = std::filesystem;
using zsfuzz::SeedWriter;
using zstest::Page;

namespace {

// Draws six pages and encodes each as the sequence of values the fuzz targets read back. Pages()
// supplies the names and drawings, and main fills a new SeedWriter for each seed, repeating that
// target's reads in the same order and with the same ranges. PutPage and PutWholeBox cover the
// parts read by FuzzPage and FuzzBox, and Write stores the bytes. A changed read in a target needs
// the same change in its block here, or the seeds decode to other values.
std::vector<std::pair<std::string, Page>> Pages() {
    std::vector<std::pair<std::string, Page>> pages;
    Page a(900, 1000);
    a.TextBlock(60, 60, 20, 30, 14, 20, 5, 34);
    pages.emplace_back("column", a);
    Page b(1000, 800);
    b.TextRow(200, 30, 14, 24, 30, 8);
    b.TextBlock(40, 100, 16, 18, 12, 16, 4, 30);
    b.TextBlock(540, 100, 16, 18, 12, 16, 4, 30);
    pages.emplace_back("two-columns", b);
    Page c(1000, 700);
    for (int32_t i = 0; i <= 5; ++i) c.HRule(60, 940, 60 + i * 100, 2);
    // The last horizontal rule starts at 560 and is 2 thick, so the vertical rules run to 562 to
    // meet its far edge.
    for (int32_t i = 0; i <= 4; ++i) c.VRule(60 + i * 220, 60, 562, 2);
    for (int32_t r = 0; r < 5; ++r)
        for (int32_t k = 0; k < 4; ++k) c.TextRow(80 + k * 220, 90 + r * 100, 6, 14, 20, 5);
    pages.emplace_back("table", c);
    Page d(800, 1000);
    for (int32_t k = 0; k < 6; ++k) d.TextColumn(700 - k * 80, 60, 30, 22, 22, 4);
    pages.emplace_back("vertical", d);
    Page e(900, 900);
    e.TextBlock(60, 60, 18, 30, 14, 20, 5, 34);
    pages.emplace_back("skewed", e.Rotated(2.0));
    Page f(800, 800);
    f.TextBlock(40, 40, 10, 16, 14, 20, 5, 34);
    f.FillRect({420, 420, 760, 760});
    f.HRule(40, 760, 400, 3);
    pages.emplace_back("picture", f);
    return pages;
}

// The page as FuzzPage reads it: size, raw flag, then the row bytes.
void PutPage(SeedWriter& w, const Page& p, bool fullRows) {
    // The range has to equal the one in FuzzPage, because FuzzedDataProvider derives both the
    // bytes it consumes and the decoded value from it.
    w.Put(1, 1024, p.width());
    w.Put(1, 1024, p.height());
    w.PutBool(true);
    // A width of 900 gives 116 bytes for full rows and 113 for packed ones.
    const int32_t bytes = fullRows ? ((p.width() + 31) / 32) * 4 : (p.width() + 7) / 8;
    for (int32_t y = 0; y < p.height(); ++y)
        for (int32_t x = 0; x < bytes; ++x) w.PutByte(p.row(y)[x]);
}

// Writes left, top, right, bottom in FuzzBox's order; the closing false skips its swap, which an
// ordered box does not need.
void PutWholeBox(SeedWriter& w, const Page& p) {
    w.Put(-64, p.width() + 64, 0);
    w.Put(-64, p.height() + 64, 0);
    w.Put(-64, p.width() + 64, p.width());
    w.Put(-64, p.height() + 64, p.height());
    w.PutBool(false);
}

void Write(const fs::path& dir, const std::string& name, const SeedWriter& w) {
    // An existing folder is accepted, so a second run overwrites seeds of the same name.
    fs::create_directories(dir);
    const std::vector<uint8_t> bytes = w.Bytes();
    FILE* f = std::fopen((dir / name).c_str(), "wb");
    if (f == nullptr) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_seeds OUTPUT_DIR\n");
        return 2;
    }
    const fs::path out = argv[1];
    for (const auto& [name, page] : Pages()) {
        {
            SeedWriter w;  // fuzz_auto_layout
            w.PutBool(true);
            w.Put(-4, 300, 200);
            w.Put(0, 3, name == "table" ? 2 : 1);
            // Kind 1 makes the target pass a pointer to the option written next.
            w.Put(0, 2, 1);
            w.Put(-1, 4, name == "vertical" ? 2 : 0);
            // One round each for xDpi and yDpi; true selects the 50 to 1200 range.
            for (int i = 0; i < 2; ++i) {
                w.PutBool(true);
                w.Put(50, 1200, 300);
            }
            // False passes a null area, but the target still reads a box, so PutWholeBox must
            // follow.
            w.PutBool(false);
            PutPage(w, page, false);
            PutWholeBox(w, page);
            Write(out / "fuzz_auto_layout", name, w);
        }
        {
            SeedWriter w;  // fuzz_auto_line_info
            w.PutBool(true);
            w.Put(50, 1200, 300);
            w.Put(-3, 3, 0);
            PutPage(w, page, false);
            PutWholeBox(w, page);
            Write(out / "fuzz_auto_line_info", name, w);
        }
        // Choices 0, 1 and 2 select depths 1, 8 and 24; choice 3 would need a depth value written
        // after it.
        for (int choice = 0; choice < 3; ++choice) {
            SeedWriter w;  // fuzz_auto_detect
            w.Put(0, 3, choice);
            PutPage(w, page, false);
            Write(out / "fuzz_auto_detect", name + "-" + std::to_string(choice), w);
        }
        {
            SeedWriter w;  // fuzz_adjust_skew
            w.PutBool(false);
            // The shift grows with the page: a height of 1000 gives 34.
            w.Put(-1100, 1100, page.height() / 30 + 1);
            PutPage(w, page, false);
            Write(out / "fuzz_adjust_skew", name, w);
        }
        {
            SeedWriter w;  // fuzz_auto_erase_line
            w.PutInt32(0);
            PutPage(w, page, true);
            PutWholeBox(w, page);
            Write(out / "fuzz_auto_erase_line", name, w);
        }
        {
            SeedWriter w;  // fuzz_check_auto_text
            // True makes the target read its box with FuzzBox, whose ranges PutWholeBox matches;
            // InsideBox uses others.
            w.PutBool(true);
            PutPage(w, page, false);
            PutWholeBox(w, page);
            Write(out / "fuzz_check_auto_text", name, w);
        }
    }
    return 0;
}
