// ocr.cpp - Tesseract reading the page through the layout.
//
// Each text region is read in the layout's reading order.  At the line
// level every line of the region is handed over on its own: a horizontal
// line as a single text line, a vertical line (a column of characters) as a
// block of vertical text, read with the language's vertical model.  At the
// region level, and for a region the layout found no lines in, the whole
// region is one block; its words are then given to the layout's lines they
// overlap most (or, without lines, Tesseract's own lines of the block become
// the region's lines).
//
// The engine sees the whole page once (SetImage) and each line as a
// rectangle of it, so the boxes of the words it reports are already on the
// page's grid, and a line keeps the paper around it that the engine's own
// line padding expects.
#include "ocr.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include "image_io.h"

#if defined(__SANITIZE_ADDRESS__)
// Tesseract keeps the dictionaries of its models in a process-wide cache
// that it never frees; that is Tesseract's own memory, not a leak of ours,
// and a leak check of a program that recognised text would otherwise
// always fail.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libtesseract.so\n";
}
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace zefseg_tool {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kDebianTessdata = "/usr/share/tesseract-ocr/5/tessdata";
// A line whose short side is below this many pixels holds no letter the
// recogniser can scale to its line height; it is skipped with a note.
constexpr int32_t kMinLineSide = 3;  // pixels
// White paper set around each line or region handed to the recogniser:
// its lines are trained with a margin, and text cut tight to its ink reads
// worse (a vertical column cut at its ink loses its first characters).
constexpr int32_t kMinPaperMargin = 8;       // pixels
constexpr int32_t kPaperMarginPerInch = 15;  // a fifteenth of an inch: 20 px at 300 dpi
// Leptonica and Tesseract keep image sides below this.
constexpr int32_t kMaxLineSide = 32767;  // pixels

// Debian's package suffixes of Tesseract's script models.
const std::map<std::string, std::string>& ScriptCodes() {
    static const std::map<std::string, std::string> codes = {
        {"Arabic", "arab"},     {"Armenian", "armn"},   {"Bengali", "beng"},
        {"Canadian_Aboriginal", "cans"},                {"Cherokee", "cher"},
        {"Cyrillic", "cyrl"},   {"Devanagari", "deva"}, {"Ethiopic", "ethi"},
        {"Fraktur", "frak"},    {"Georgian", "geor"},   {"Greek", "grek"},
        {"Gujarati", "gujr"},   {"Gurmukhi", "guru"},   {"HanS", "hans"},
        {"HanS_vert", "hans-vert"},                     {"HanT", "hant"},
        {"HanT_vert", "hant-vert"},                     {"Hangul", "hang"},
        {"Hangul_vert", "hang-vert"},                   {"Hebrew", "hebr"},
        {"Japanese", "jpan"},   {"Japanese_vert", "jpan-vert"},
        {"Kannada", "knda"},    {"Khmer", "khmr"},      {"Lao", "laoo"},
        {"Latin", "latn"},      {"Malayalam", "mlym"},  {"Myanmar", "mymr"},
        {"Oriya", "orya"},      {"Sinhala", "sinh"},    {"Syriac", "syrc"},
        {"Tamil", "taml"},      {"Telugu", "telu"},     {"Thaana", "thaa"},
        {"Thai", "thai"},       {"Tibetan", "tibt"},    {"Vietnamese", "viet"}};
    return codes;
}

std::vector<std::string> SplitLanguages(const std::string& lang) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= lang.size()) {
        size_t plus = lang.find('+', start);
        if (plus == std::string::npos) plus = lang.size();
        names.push_back(lang.substr(start, plus - start));
        start = plus + 1;
    }
    return names;
}

std::string JoinLanguages(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : "+") + n;
    return out;
}

// The model file of a name: "deu", "Fraktur" or "script/Fraktur" (Debian
// puts script models beside the languages; Tesseract's own layout keeps
// them under script/).
bool ModelInstalled(const std::string& dir, const std::string& name) {
    std::error_code ec;
    return fs::is_regular_file(fs::path(dir) / (name + ".traineddata"), ec);
}

bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// What the recogniser found in one rectangle of the page.
struct WordRead {
    std::string text;
    int32_t box[4] = {0, 0, 0, 0};
    float confidence = 0;  // 0 to 100
};

struct LineRead {
    int32_t box[4] = {0, 0, 0, 0};
    std::string text;
    float confidence = 0;
    std::vector<WordRead> words;
};

struct BlockRead {
    bool accepted = true;
    std::vector<LineRead> lines;
};

std::string Trimmed(const char* text) {
    std::string s = text ? text : "";
    size_t b = s.find_first_not_of(" \n\r\t");
    size_t e = s.find_last_not_of(" \n\r\t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::string TakeText(char* text) {
    std::string s = Trimmed(text);
    delete[] text;
    return s;
}

// The word the iterator stands on.
WordRead ReadWord(const tesseract::ResultIterator& it) {
    WordRead word;
    it.BoundingBox(tesseract::RIL_WORD, &word.box[0], &word.box[1], &word.box[2], &word.box[3]);
    word.text = TakeText(it.GetUTF8Text(tesseract::RIL_WORD));
    word.confidence = it.Confidence(tesseract::RIL_WORD);
    return word;
}

// Appends `part` to `text`, after `separator` unless either is empty.
void AppendPart(std::string& text, const std::string& part, const char* separator) {
    if (part.empty()) return;
    if (!text.empty()) text += separator;
    text += part;
}

Json BoxJson(const int32_t (&b)[4]) { return Json::array({b[0], b[1], b[2], b[3]}); }

double Fraction(float confidence) {
    double f = std::clamp(static_cast<double>(confidence) / 100.0, 0.0, 1.0);
    return std::round(f * 10000.0) / 10000.0;
}

// Scripts written without spaces between words (Han, kana, Hangul
// syllables): the recogniser's word boxes there join without a space.
bool IsSpacelessScript(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

char32_t FirstCodePoint(const std::string& s) {
    if (s.empty()) return 0;
    auto c = static_cast<unsigned char>(s[0]);
    if (c < 0x80) return c;
    int n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    char32_t v = c & (0x3F >> n);
    for (int i = 1; i <= n && i < static_cast<int>(s.size()); ++i) {
        v = (v << 6) | (static_cast<unsigned char>(s[static_cast<size_t>(i)]) & 0x3F);
    }
    return v;
}

char32_t LastCodePoint(const std::string& s) {
    size_t i = s.size();
    while (i > 0 && (static_cast<unsigned char>(s[i - 1]) & 0xC0) == 0x80) --i;
    return i > 0 ? FirstCodePoint(s.substr(i - 1)) : 0;
}

std::string JoinWords(const Json& words) {
    std::string text;
    for (const Json& w : words) {
        std::string t = w.value("text", "");
        if (t.empty()) continue;
        bool space = !text.empty() && !(IsSpacelessScript(LastCodePoint(text)) &&
                                        IsSpacelessScript(FirstCodePoint(t)));
        text += (space ? " " : "") + t;
    }
    return text;
}

// One engine per language set, loaded on first use and kept for the life
// of the process.
class Engines {
public:
    tesseract::TessBaseAPI& Get(const std::string& lang) {
        auto it = engines_.find(lang);
        if (it != engines_.end()) return *it->second;
        auto api = std::make_unique<tesseract::TessBaseAPI>();
        // The engine's chatter ("Estimating resolution", "Empty page") is no
        // message for the user: notes of ours say what went wrong.
        api->SetVariable("debug_file", "/dev/null");
        std::string dir = TessdataDir();
        if (api->Init(dir.c_str(), lang.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
            throw ToolError("Tesseract could not load the models " + lang + " from " + dir);
        }
        api->SetVariable("debug_file", "/dev/null");
        return *engines_.emplace(lang, std::move(api)).first->second;
    }

private:
    std::map<std::string, std::unique_ptr<tesseract::TessBaseAPI>> engines_;
};

Engines& TheEngines() {
    static Engines engines;
    return engines;
}

// Reads rectangles of one page: each is cut out of the page and set on
// white paper, so that the recogniser sees nothing of the neighbouring
// lines and has the margin around the text it is trained with.
class PageReader {
public:
    PageReader(Pix* image, Pix* ink, int dpi)
        : image_(image), ink_(ink), dpi_(dpi > 0 ? dpi : 300) {}
    ~PageReader() {
        for (tesseract::TessBaseAPI* api : used_) api->Clear();
    }
    PageReader(const PageReader&) = delete;
    PageReader& operator=(const PageReader&) = delete;

    BlockRead Read(const std::string& lang, const int32_t (&box)[4], tesseract::PageSegMode mode) {
        tesseract::TessBaseAPI& api = TheEngines().Get(lang);
        used_.insert(&api);
        auto t0 = Clock::now();
        BlockRead block;
        const int32_t pad = std::max(kMinPaperMargin, dpi_ / kPaperMarginPerInch);
        PixPtr crop = CropOnPaper(box, pad);
        if (!crop) {
            block.accepted = false;
            return block;
        }
        if (Blank(crop.get())) return block;
        api.SetImage(crop.get());
        api.SetSourceResolution(dpi_);
        api.SetPageSegMode(mode);
        if (api.Recognize(nullptr) != 0) {
            block.accepted = false;
        } else {
            block.lines = Collect(api);
            // On the page, and inside the box handed over: the paper around
            // it is ours, and the recogniser's boxes of vertical text reach
            // into it.
            const int32_t dx = box[0] - pad, dy = box[1] - pad;
            for (LineRead& line : block.lines) {
                Place(line.box, dx, dy, box);
                for (WordRead& w : line.words) Place(w.box, dx, dy, box);
            }
        }
        seconds_ += std::chrono::duration<double>(Clock::now() - t0).count();
        return block;
    }

    double Seconds() const { return seconds_; }

    static std::vector<LineRead> Collect(tesseract::TessBaseAPI& api) {
        std::vector<LineRead> lines;
        std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
        if (!it) return lines;
        do {
            if (it->Empty(tesseract::RIL_WORD)) continue;
            if (lines.empty() || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
                LineRead line;
                it->BoundingBox(tesseract::RIL_TEXTLINE, &line.box[0], &line.box[1],
                                &line.box[2], &line.box[3]);
                line.text = TakeText(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
                line.confidence = it->Confidence(tesseract::RIL_TEXTLINE);
                lines.push_back(std::move(line));
            }
            WordRead word = ReadWord(*it);
            if (!word.text.empty()) lines.back().words.push_back(std::move(word));
        } while (it->Next(tesseract::RIL_WORD));
        return lines;
    }

private:
    static void Place(int32_t (&b)[4], int32_t dx, int32_t dy, const int32_t (&within)[4]) {
        b[0] = std::clamp(b[0] + dx, within[0], within[2] - 1);
        b[2] = std::clamp(b[2] + dx, b[0] + 1, within[2]);
        b[1] = std::clamp(b[1] + dy, within[1], within[3] - 1);
        b[3] = std::clamp(b[3] + dy, b[1] + 1, within[3]);
    }

    // True when the part of the page holds no ink: the recogniser reads
    // letters into blank paper.
    static bool Blank(Pix* part) {
        PixPtr bits(pixGetDepth(part) == 1 ? pixClone(part) : pixConvertTo1(part, 128));
        l_int32 empty = 1;
        return !bits || (pixZero(bits.get(), &empty) == 0 && empty);
    }

    PixPtr CropOnPaper(const int32_t (&box)[4], int32_t pad) const {
        BOX* b = boxCreate(box[0], box[1], box[2] - box[0], box[3] - box[1]);
        PixPtr part(pixClipRectangle(image_, b, nullptr));
        PixPtr inkPart(part && ink_ && pixGetDepth(part.get()) > 1
                           ? pixClipRectangle(ink_, b, nullptr)
                           : nullptr);
        boxDestroy(&b);
        if (!part) return nullptr;
        l_uint32 white = 0;
        pixGetBlackOrWhiteVal(part.get(), L_GET_WHITE_VAL, &white);
        if (inkPart) {
            // Grey strokes on white paper: the page's own binarisation says
            // where the ink is (with a pixel of its grey edge), the rest
            // becomes white, so that the recogniser's threshold, taken from
            // this part alone, cannot read paper or show-through as ink.
            PixPtr grown(pixDilateBrick(nullptr, inkPart.get(), 3, 3));
            if (grown && pixGetWidth(grown.get()) == pixGetWidth(part.get()) &&
                pixGetHeight(grown.get()) == pixGetHeight(part.get())) {
                pixInvert(grown.get(), grown.get());
                pixSetMasked(part.get(), grown.get(), white);
            }
        }
        return PixPtr(pixAddBorderGeneral(part.get(), pad, pad, pad, pad, white));
    }

    Pix* image_;
    Pix* ink_;  // the page's 1-bit ink on the same grid, or null
    int dpi_;
    std::set<tesseract::TessBaseAPI*> used_;
    double seconds_ = 0;
};

Json WordJson(const WordRead& w) {
    return {{"text", w.text}, {"bbox", BoxJson(w.box)}, {"confidence", Fraction(w.confidence)}};
}

Json WordsJson(const std::vector<WordRead>& words) {
    Json out = Json::array();
    for (const WordRead& w : words) out.push_back(WordJson(w));
    return out;
}

// Confidence of a run of words: their mean, each counted by its length.
double MeanConfidence(const Json& words) {
    double sum = 0, weight = 0;
    for (const Json& w : words) {
        double n = static_cast<double>(std::max<size_t>(1, w.value("text", "").size()));
        sum += w.value("confidence", 0.0) * n;
        weight += n;
    }
    return weight > 0 ? std::round(sum / weight * 10000.0) / 10000.0 : 0.0;
}

void ReadBox(const Json& bbox, int32_t (&box)[4]) {
    for (size_t k = 0; k < 4; ++k) box[k] = bbox.at(k).get<int32_t>();
}

// The box clipped to the image; empty when nothing of it is left.
bool ClipToImage(int32_t (&box)[4], Pix* image) {
    const int32_t w = pixGetWidth(image), h = pixGetHeight(image);
    box[0] = std::clamp(box[0], 0, w);
    box[2] = std::clamp(box[2], 0, w);
    box[1] = std::clamp(box[1], 0, h);
    box[3] = std::clamp(box[3], 0, h);
    return box[2] > box[0] && box[3] > box[1];
}

// Why a box is no line image for the recogniser; empty when it is one.
std::string RejectReason(const int32_t (&box)[4]) {
    const int32_t w = box[2] - box[0], h = box[3] - box[1];
    if (std::min(w, h) < kMinLineSide) {
        return "skipped: " + std::to_string(w) + " x " + std::to_string(h) +
               " px is too small for the recogniser";
    }
    if (std::max(w, h) > kMaxLineSide) {
        return "skipped: " + std::to_string(w) + " x " + std::to_string(h) +
               " px is too large for the recogniser";
    }
    return "";
}

void PutText(Json& item, const Json& words, std::string text) {
    item["text"] = std::move(text);
    item["confidence"] = MeanConfidence(words);
    item["words"] = words;
}

// Area of the overlap of two boxes.
int64_t Overlap(const int32_t (&a)[4], const Json& b) {
    int64_t w = std::min(a[2], b.at(2).get<int32_t>()) - std::max(a[0], b.at(0).get<int32_t>());
    int64_t h = std::min(a[3], b.at(3).get<int32_t>()) - std::max(a[1], b.at(1).get<int32_t>());
    return w > 0 && h > 0 ? w * h : 0;
}

double CentreDistance(const int32_t (&a)[4], const Json& b) {
    double dx = (a[0] + a[2]) / 2.0 - (b.at(0).get<int32_t>() + b.at(2).get<int32_t>()) / 2.0;
    double dy = (a[1] + a[3]) / 2.0 - (b.at(1).get<int32_t>() + b.at(3).get<int32_t>()) / 2.0;
    return std::hypot(dx, dy);
}

class Recognition {
public:
    Recognition(Json& page, Pix* image, Pix* ink, int dpi, const OcrOptions& options)
        : page_(page), image_(image), options_(options), reader_(image, ink, dpi),
          langs_(ResolveLanguages(options.lang)) {}

    void Run() {
        auto t0 = Clock::now();
        if (!page_.contains("lines") || !page_["lines"].is_array()) page_["lines"] = Json::array();
        if (!page_.contains("regions") || !page_["regions"].is_array()) {
            page_["regions"] = Json::array();
        }
        for (Json& region : page_["regions"]) {
            if (region.value("type", "") != "text") continue;
            const bool vertical = region.value("direction", Json()) == "v";
            const Json& lines = region.value("lines", Json::array());
            if (options_.level == OcrLevel::Line && !lines.empty()) {
                ReadLines(region, vertical);
            } else {
                ReadRegion(region, vertical);
            }
        }
        const double total = std::chrono::duration<double>(Clock::now() - t0).count();
        Json ocr;
        ocr["engine"] = "tesseract";
        ocr["engine_version"] = tesseract::TessBaseAPI::Version();
        ocr["lang"] = langs_.horizontal;
        ocr["vertical_lang"] = langs_.vertical;
        ocr["level"] = options_.level == OcrLevel::Line ? "line" : "region";
        ocr["layout"] = "zefseg";
        ocr["notes"] = std::move(notes_);
        ocr["seconds"] = {{"recognition", Rounded(reader_.Seconds())},
                          {"glue", Rounded(total - reader_.Seconds())}};
        page_["ocr"] = std::move(ocr);
        page_["text"] = PageText(page_);
    }

private:
    static double Rounded(double s) { return std::round(s * 10000.0) / 10000.0; }

    const std::string& LangFor(bool vertical) const {
        return vertical ? langs_.vertical : langs_.horizontal;
    }

    void Note(const Json& item, const std::string& text) {
        notes_.push_back({{"id", item.value("id", "")}, {"note", text}});
    }

    // Every line on its own; the region's text is its lines' in order.
    void ReadLines(Json& region, bool vertical) {
        Json& lines = page_["lines"];
        std::string text;
        Json all = Json::array();
        for (const Json& index : region["lines"]) {
            Json& line = lines.at(index.get<size_t>());
            int32_t box[4];
            ReadBox(line.at("bbox"), box);
            std::string reason = ClipToImage(box, image_) ? RejectReason(box)
                                                          : "skipped: the line lies off the page";
            Json words = Json::array();
            std::string lineText;
            if (reason.empty()) {
                const bool lineVertical = line.value("direction", vertical ? "v" : "h") == "v";
                BlockRead read = reader_.Read(LangFor(lineVertical), box,
                                              lineVertical ? tesseract::PSM_SINGLE_BLOCK_VERT_TEXT
                                                           : tesseract::PSM_SINGLE_LINE);
                if (!read.accepted) reason = "skipped: the recogniser rejected the line image";
                for (const LineRead& l : read.lines) {
                    for (Json& w : WordsJson(l.words)) words.push_back(std::move(w));
                }
                lineText = JoinWords(words);
            }
            PutText(line, words, lineText);
            if (!reason.empty()) {
                line["note"] = reason;
                Note(line, reason);
            }
            AppendPart(text, lineText, "\n");
            for (const Json& w : words) all.push_back(w);
        }
        region["text"] = text;
        region["confidence"] = MeanConfidence(all);
    }

    // The region as one block.  Its words go to the layout's lines; where
    // the layout has none, the recogniser's lines become the region's.
    void ReadRegion(Json& region, bool vertical) {
        int32_t box[4];
        ReadBox(region.at("bbox"), box);
        std::string reason = ClipToImage(box, image_) ? RejectReason(box)
                                                      : "skipped: the region lies off the page";
        BlockRead read;
        if (reason.empty()) {
            read = reader_.Read(LangFor(vertical), box,
                                vertical ? tesseract::PSM_SINGLE_BLOCK_VERT_TEXT
                                         : tesseract::PSM_SINGLE_BLOCK);
            if (!read.accepted) reason = "skipped: the recogniser rejected the region image";
        }
        Json& lines = page_["lines"];
        Json all = Json::array();
        std::string text;
        for (const LineRead& l : read.lines) {
            for (Json& w : WordsJson(l.words)) all.push_back(std::move(w));
        }
        if (region.value("lines", Json::array()).empty()) {
            Json indices = Json::array();
            for (const LineRead& l : read.lines) {
                Json words = WordsJson(l.words);
                std::string lineText = JoinWords(words);
                if (lineText.empty()) continue;
                Json line;
                line["id"] = region.value("id", "") + "_l" + std::to_string(indices.size());
                line["bbox"] = BoxJson(l.box);
                line["direction"] = vertical ? "v" : "h";
                line["region"] = region.value("id", "");
                line["source"] = "recogniser";
                PutText(line, words, lineText);
                AppendPart(text, lineText, "\n");
                indices.push_back(lines.size());
                lines.push_back(std::move(line));
            }
            region["lines"] = std::move(indices);
        } else {
            std::vector<Json> wordsOf(region["lines"].size(), Json::array());
            for (const Json& w : all) {
                int32_t wb[4];
                ReadBox(w.at("bbox"), wb);
                size_t best = 0;
                int64_t bestOverlap = -1;
                double bestDistance = 0;
                for (size_t k = 0; k < wordsOf.size(); ++k) {
                    const Json& lb = lines.at(region["lines"][k].get<size_t>()).at("bbox");
                    int64_t o = Overlap(wb, lb);
                    double d = CentreDistance(wb, lb);
                    if (o > bestOverlap || (o == bestOverlap && o == 0 && d < bestDistance)) {
                        best = k;
                        bestOverlap = o;
                        bestDistance = d;
                    }
                }
                wordsOf[best].push_back(w);
            }
            for (size_t k = 0; k < wordsOf.size(); ++k) {
                Json& line = lines.at(region["lines"][k].get<size_t>());
                PutText(line, wordsOf[k], JoinWords(wordsOf[k]));
            }
            // The region reads as the recogniser read the block: its lines
            // may cut the layout's pieces of a line differently.
            for (const LineRead& l : read.lines) {
                AppendPart(text, JoinWords(WordsJson(l.words)), "\n");
            }
        }
        if (!reason.empty()) {
            region["note"] = reason;
            Note(region, reason);
        }
        region["text"] = text;
        region["confidence"] = MeanConfidence(all);
    }

    Json& page_;
    Pix* image_;
    const OcrOptions& options_;
    PageReader reader_;
    OcrLanguages langs_;
    Json notes_ = Json::array();
};

const char* BlockTypeName(tesseract::PolyBlockType type) {
    switch (type) {
        case tesseract::PT_FLOWING_TEXT: return "flowing-text";
        case tesseract::PT_HEADING_TEXT: return "heading-text";
        case tesseract::PT_PULLOUT_TEXT: return "pullout-text";
        case tesseract::PT_EQUATION: return "equation";
        case tesseract::PT_INLINE_EQUATION: return "inline-equation";
        case tesseract::PT_TABLE: return "table";
        case tesseract::PT_VERTICAL_TEXT: return "vertical-text";
        case tesseract::PT_CAPTION_TEXT: return "caption-text";
        case tesseract::PT_FLOWING_IMAGE: return "flowing-image";
        case tesseract::PT_HEADING_IMAGE: return "heading-image";
        case tesseract::PT_PULLOUT_IMAGE: return "pullout-image";
        case tesseract::PT_HORZ_LINE: return "horizontal-line";
        case tesseract::PT_VERT_LINE: return "vertical-line";
        case tesseract::PT_NOISE: return "noise";
        default: return "unknown";
    }
}

}  // namespace

std::string TessdataDir() {
    const char* env = std::getenv("TESSDATA_PREFIX");
    return env && *env ? std::string(env) : std::string(kDebianTessdata);
}

std::string ModelPackage(const std::string& model) {
    std::string name = model;
    if (name.rfind("script/", 0) == 0) name = name.substr(7);
    auto script = ScriptCodes().find(name);
    if (script != ScriptCodes().end()) return "tesseract-ocr-script-" + script->second;
    std::string suffix;
    for (char c : name) {
        suffix += c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return "tesseract-ocr-" + suffix;
}

OcrLanguages ResolveLanguages(const std::string& lang) {
    const std::string dir = TessdataDir();
    std::vector<std::string> names = SplitLanguages(lang);
    std::vector<std::string> missing;
    for (const std::string& n : names) {
        if (n.empty()) throw ToolError("--lang \"" + lang + "\" has an empty language name");
        if (n.find_first_of("/\\.") != std::string::npos && n.rfind("script/", 0) != 0) {
            throw ToolError("--lang \"" + lang + "\": \"" + n + "\" is not a model name");
        }
        if (!ModelInstalled(dir, n)) missing.push_back(n);
    }
    if (!missing.empty()) {
        std::string packages, models;
        for (const std::string& m : missing) {
            if (!packages.empty()) {
                packages += ' ';
                models += ", ";
            }
            packages += ModelPackage(m);
            models += m;
        }
        throw ToolError("no Tesseract model for " + models + " in " + dir +
                        ": install the Debian package" + (missing.size() > 1 ? "s " : " ") +
                        packages + " (apt-get install " + packages + ")");
    }
    OcrLanguages langs;
    langs.horizontal = JoinLanguages(names);
    // Vertical text is read by the vertical models alone where the list has
    // any: a horizontal model (eng beside jpn) only misreads a column.
    std::vector<std::string> vertical, page = names;
    for (const std::string& n : names) {
        std::string v = EndsWith(n, "_vert")                  ? n
                        : ModelInstalled(dir, n + "_vert") ? n + "_vert"
                                                           : std::string();
        if (v.empty()) continue;
        if (std::find(vertical.begin(), vertical.end(), v) == vertical.end()) vertical.push_back(v);
        if (std::find(page.begin(), page.end(), v) == page.end()) page.push_back(v);
    }
    langs.vertical = vertical.empty() ? langs.horizontal : JoinLanguages(vertical);
    langs.page = JoinLanguages(page);
    return langs;
}

void StartRecogniser(const OcrOptions& options) {
    OcrLanguages langs = ResolveLanguages(options.lang);
    if (options.layout == OcrLayout::Tesseract) {
        TheEngines().Get(langs.page);
        return;
    }
    TheEngines().Get(langs.horizontal);
    TheEngines().Get(langs.vertical);
}

void RecognisePage(Json& page, Pix* image, int dpi, const OcrOptions& options, Pix* ink) {
    Recognition(page, image, ink, dpi, options).Run();
}

void RecogniseWithOwnLayout(Json& page, Pix* image, int dpi, const OcrOptions& options) {
    OcrLanguages langs = ResolveLanguages(options.lang);
    tesseract::TessBaseAPI& api = TheEngines().Get(langs.page);
    auto t0 = Clock::now();
    api.SetImage(image);
    api.SetSourceResolution(dpi);
    api.SetPageSegMode(tesseract::PSM_AUTO);
    Json regions = Json::array();
    Json lines = Json::array();
    Json notes = Json::array();
    if (api.Recognize(nullptr) != 0) {
        notes.push_back({{"id", ""}, {"note", "the recogniser rejected the page image"}});
    } else {
        // Blocks first (every kind, in the engine's reading order), then the
        // words of the text blocks, matched to their block by its box.
        std::map<std::vector<int32_t>, size_t> blockOf;
        std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
        if (it) {
            do {
                tesseract::PolyBlockType type = it->BlockType();
                int32_t b[4];
                if (!it->BoundingBox(tesseract::RIL_BLOCK, &b[0], &b[1], &b[2], &b[3])) continue;
                const bool text = PTIsTextType(type);
                const char* kind = text                  ? "text"
                                   : type == tesseract::PT_TABLE ? "table"
                                   : PTIsImageType(type) ? "image"
                                                         : nullptr;
                if (!kind) continue;  // rules and noise
                Json reg;
                reg["id"] = "r" + std::to_string(regions.size() + 1);
                reg["type"] = kind;
                // The direction the engine read the block in: on a page of
                // mostly vertical columns it turns the whole page a quarter,
                // and the block types then name the turned page's directions.
                tesseract::Orientation orientation;
                tesseract::WritingDirection writing;
                tesseract::TextlineOrder lineOrder;
                float deskew = 0;
                it->Orientation(&orientation, &writing, &lineOrder, &deskew);
                reg["direction"] =
                    text ? Json(writing == tesseract::WRITING_DIRECTION_TOP_TO_BOTTOM ? "v" : "h")
                         : Json(nullptr);
                reg["kind"] = BlockTypeName(type);
                reg["bbox"] = BoxJson(b);
                reg["order"] = regions.size();
                reg["lines"] = Json::array();
                blockOf.emplace(std::vector<int32_t>(b, b + 4), regions.size());
                regions.push_back(std::move(reg));
            } while (it->Next(tesseract::RIL_BLOCK));
        }
        it.reset(api.GetIterator());
        if (it) {
            size_t current = regions.size();
            do {
                if (it->Empty(tesseract::RIL_WORD)) continue;
                if (it->IsAtBeginningOf(tesseract::RIL_BLOCK) || current == regions.size()) {
                    int32_t b[4];
                    it->BoundingBox(tesseract::RIL_BLOCK, &b[0], &b[1], &b[2], &b[3]);
                    auto found = blockOf.find(std::vector<int32_t>(b, b + 4));
                    current = found == blockOf.end() ? regions.size() : found->second;
                }
                if (current == regions.size() || regions[current]["type"] != "text") continue;
                Json& reg = regions[current];
                if (reg["lines"].empty() || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
                    int32_t b[4];
                    it->BoundingBox(tesseract::RIL_TEXTLINE, &b[0], &b[1], &b[2], &b[3]);
                    Json line;
                    line["id"] = reg["id"].get<std::string>() + "_l" +
                                 std::to_string(reg["lines"].size());
                    line["bbox"] = BoxJson(b);
                    line["direction"] = reg["direction"];
                    line["region"] = reg["id"];
                    line["words"] = Json::array();
                    reg["lines"].push_back(lines.size());
                    lines.push_back(std::move(line));
                }
                WordRead w = ReadWord(*it);
                if (w.text.empty()) continue;
                lines[reg["lines"].back().get<size_t>()]["words"].push_back(WordJson(w));
            } while (it->Next(tesseract::RIL_WORD));
        }
        for (Json& reg : regions) {
            if (reg["type"] != "text") continue;
            std::string text;
            Json all = Json::array();
            for (const Json& index : reg["lines"]) {
                Json& line = lines[index.get<size_t>()];
                Json words = line["words"];
                PutText(line, words, JoinWords(words));
                AppendPart(text, line["text"].get_ref<const std::string&>(), "\n");
                for (const Json& w : words) all.push_back(w);
            }
            reg["text"] = text;
            reg["confidence"] = MeanConfidence(all);
        }
    }
    api.Clear();
    double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    page["regions"] = std::move(regions);
    page["lines"] = std::move(lines);
    Json ocr;
    ocr["engine"] = "tesseract";
    ocr["engine_version"] = tesseract::TessBaseAPI::Version();
    ocr["lang"] = langs.page;
    ocr["vertical_lang"] = langs.page;
    ocr["level"] = "page";
    ocr["layout"] = "tesseract";
    ocr["notes"] = std::move(notes);
    ocr["seconds"] = {{"recognition", std::round(seconds * 10000.0) / 10000.0}, {"glue", 0.0}};
    page["ocr"] = std::move(ocr);
    page["text"] = PageText(page);
}

std::string PageText(const Json& page) {
    const Json& lines = page.value("lines", Json::array());
    // Lines that continue a row of another region, by the line they continue.
    std::map<std::string, std::vector<size_t>> continuations;
    std::set<size_t> continuing;
    std::set<std::string> ids;
    for (const Json& line : lines) ids.insert(line.value("id", ""));
    for (size_t i = 0; i < lines.size(); ++i) {
        const Json& c = lines[i].value("continues", Json());
        if (!c.is_string() || !ids.count(c.get<std::string>()) ||
            c.get<std::string>() == lines[i].value("id", "")) {
            continue;
        }
        continuations[c.get<std::string>()].push_back(i);
        continuing.insert(i);
    }
    // A line's text with the rest of its row after it.
    std::set<size_t> done;
    auto row = [&](auto&& self, size_t i) -> std::string {
        if (!done.insert(i).second) return "";
        std::string t = lines[i].value("text", "");
        auto next = continuations.find(lines[i].value("id", ""));
        if (next == continuations.end()) return t;
        for (size_t k : next->second) {
            AppendPart(t, self(self, k), " ");
        }
        return t;
    };
    std::string out;
    for (const Json& region : page.value("regions", Json::array())) {
        if (region.value("type", "") != "text") continue;
        const Json& indices = region.value("lines", Json::array());
        bool split = false;
        for (const Json& index : indices) {
            const size_t i = index.get<size_t>();
            split = split || continuing.count(i) > 0 ||
                    (i < lines.size() && continuations.count(lines[i].value("id", "")) > 0);
        }
        std::string t;
        if (!split) {
            t = region.value("text", "");
        } else {
            for (const Json& index : indices) {
                const size_t i = index.get<size_t>();
                if (i >= lines.size() || continuing.count(i) > 0) continue;
                AppendPart(t, row(row, i), "\n");
            }
        }
        AppendPart(out, t, "\n\n");
    }
    return out;
}

}  // namespace zefseg_tool
