// zefseg_main.cpp - the zefseg command line: subcommands, their options, and
// the checks that arguments fit together, before the batch runs.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "analysis.h"
#include "batch.h"
#include "image_io.h"
#include "messages.h"
#include "report.h"

using namespace zefseg_tool;

namespace {

// Gathers the command line into one object that main turns into a single batch run. The parser
// writes some options straight into batch and analysis, and the rest into the plain strings and
// numbers here, which Finish converts after parsing. Every subcommand binds the same fields, which
// works because main lets exactly one subcommand run. A field whose option the chosen subcommand
// lacks keeps the initial value given here, so each of these must be a value Finish can convert.
// main then settles the few defaults that differ between subcommands, calls RunBatch and, if
// asked, writes the report.
struct Cli {
    BatchOptions batch;
    AnalysisOptions analysis;
    std::string area;
    std::string direction = "both";
    std::string binarize = "otsu";
    int threshold = 0;
    std::string format = "json";
    std::string depth = "1";
    std::string prepare = "all";
    int rotate = 0;
    double angle = 0;
    std::string imageFormat = "png";
    std::vector<std::string> boxes;
    bool noLines = false;
    std::string level = "line";
    std::string ocrLayout = "zefseg";
    std::string lineForm = "whole";  // --lines
    bool report = false;     // --report: OUT/report after the batch
    std::string reportDir;   // the report subcommand's out-dir
    // hardware_concurrency may return 0 when the count is unknown, and the clamp makes that 1. A
    // machine with 16 threads gets 8. Only the report subcommand uses this value; --report after a
    // batch takes the batch's own job count.
    int reportJobs = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    // Held in millions of pixels, as --max-pixels is typed; Finish multiplies it back into a pixel
    // count.
    double maxMegapixels = static_cast<double>(kDefaultMaxPixels) / 1e6;
    double memoryMegabytes = 0;
};

const char* const kFooter =
    "Inputs: PNG, TIFF (G4 and multi-page: every page), PNM, JPEG, BMP, PDF (every page),\n"
    "or folders of them (files taken by their content); '-' reads one from standard input.\n"
    "Boxes are l,t,r,b in pixels, right and bottom exclusive.";

// The first three lines repeat kFooter word for word, so a change to the accepted inputs or to the
// box form has to be made in both texts.
const char* const kImageFooter =
    "Inputs: PNG, TIFF (G4 and multi-page: every page), PNM, JPEG, BMP, PDF (every page),\n"
    "or folders of them (files taken by their content); '-' reads one from standard input.\n"
    "Boxes are l,t,r,b in pixels, right and bottom exclusive.\n"
    "Writes the image to -o FILE (-o - : standard output, as --image-format) or into\n"
    "--out-dir, and the page's measurements as JSON on standard output (unless the image\n"
    "goes there; -v gives them as one line on stderr).";

// Options every subcommand takes: where pages come from, how they are read,
// where results go, how many run at once.
void AddCommon(CLI::App* sub, Cli& c, bool imageResult) {
    // The options bind to fields of c by reference, so c must outlive the parse.
    // capture_default_str copies a field's value into the help text at registration, so the
    // defaults must be in place before the options are added.
    sub->add_option("inputs", c.batch.inputs, "Image files or folders of them ('-': standard input)")
        ->required();
    CLI::Option* out = sub->add_option(
        "-o,--output", c.batch.output,
        imageResult ? "Image to write (.png, .tif, .pbm, .bmp, .jpg; '-': standard output; "
                      "several pages: FILE-NAME.ext)"
                    : "File to write instead of standard output");
    // Excluding the -o option makes giving both a parse error, so past the parser at most one of
    // output and outDir is set.
    sub->add_option("--out-dir", c.batch.outDir,
                    "Folder for one result per page, with an index.json of the batch")
        ->excludes(out);
    sub->add_option("--dpi", c.analysis.dpi,
                    "Resolution of the pages (default: from the file, else 300)")
        ->check(CLI::Range(1, 100000));
    CLI::Option* bin = sub->add_option("--binarize", c.binarize,
                                       "How grey and colour pages become black and white")
                           ->check(CLI::IsMember({"otsu", "sauvola"}))
                           ->capture_default_str();
    // The range starts at 1, which leaves 0 free to mean that no fixed threshold was given; Finish
    // relies on that. Excluding --binarize means a typed method is never silently overridden by a
    // threshold.
    sub->add_option("--threshold", c.threshold,
                    "Fixed grey threshold instead: darker pixels are ink")
        ->check(CLI::Range(1, 255))
        ->excludes(bin);
    sub->add_option("-j,--jobs", c.batch.jobs, "Pages analysed at once, in worker processes")
        ->check(CLI::Range(1, 512))
        ->capture_default_str();
    // A validator of its own is needed because a plain numeric conversion would let special values
    // through. The lambda returns an empty string for a good value and the error message
    // otherwise.
    sub->add_option("--timeout", c.batch.timeoutSeconds,
                    "Give up on a page after this many seconds (0: never)")
        ->check(CLI::Validator(
            [](std::string& v) -> std::string {
                double d = 0;
                try {
                    size_t used = 0;
                    d = std::stod(v, &used);
                    // stod stops at the first character it can't use, so for "10s" it returns 10
                    // with used = 2 against a size of 3. Comparing the two rejects the trailing
                    // text.
                    if (used != v.size()) return "not a number: " + v;
                } catch (const std::exception&) {
                    return "not a number: " + v;
                }
                // stod also accepts "inf" and "nan"; isfinite turns both away, and the bound keeps
                // the number of seconds to at most 10000000.
                return std::isfinite(d) && d >= 0 && d <= 1e7
                           ? std::string()
                           : "seconds from 0 to 10000000, not " + v;
            },
            "SECONDS"));
    // The upper limit of 1e6 million is 1e12 pixels, which still fits the 64-bit count Finish
    // computes from it.
    sub->add_option("--max-pixels", c.maxMegapixels,
                    "Refuse pages larger than this many million pixels, from their header "
                    "before decoding (0: no limit)")
        ->check(CLI::Range(0.0, 1e6))
        ->capture_default_str();
    sub->add_option("--memory", c.memoryMegabytes,
                    "Memory in MB the workers may take together; --jobs starts no more "
                    "workers than the pages at hand fit in (default: 4/5 of what is free)")
        ->check(CLI::Range(0.0, 1e9));
    sub->add_flag("--overwrite", c.batch.overwrite,
                  "With --out-dir: redo pages whose result from an earlier run is newer than "
                  "the input (they are skipped otherwise)");
    sub->add_flag("-r,--recursive", c.batch.recursive, "Look for images in subfolders too");
    sub->add_flag("-q,--quiet", c.batch.quiet, "No progress bar");
    sub->add_flag("-v,--verbose", c.batch.verbose,
                  "A one-line summary of each page on stderr, and each file of a folder left out");
    sub->footer(imageResult ? kImageFooter : kFooter);
}

// Only stores the text. The box is parsed in Finish, so a malformed one is reported there and not
// by the option parser.
void AddArea(CLI::App* sub, Cli& c, const char* what) {
    sub->add_option("--area", c.area, what);
}

void AddDirection(CLI::App* sub, Cli& c) {
    sub->add_option("--direction", c.direction, "Text directions to find")
        ->check(CLI::IsMember({"both", "horizontal", "vertical"}))
        ->capture_default_str();
}

// The default is named in the help text by hand, without capture_default_str, because c.format is
// shared with the ocr subcommand, whose default is another one.
void AddTextOutputs(CLI::App* sub, Cli& c) {
    sub->add_option("-f,--format", c.format,
                    "json (default), page (PAGE-XML 2019-07-15) or alto (ALTO 4.4)")
        ->check(CLI::IsMember({"json", "page", "alto"}));
    sub->add_option("--overlay", c.batch.overlay,
                    "Also draw the result over the page into this PNG "
                    "(several pages: FILE-NAME.png)");
}

// c.format still holds "json" when this runs, so capturing it would print the wrong default in the
// help. main puts "text" in its place when the option was not typed.
void AddOcrOptions(CLI::App* sub, Cli& c) {
    sub->add_option("-f,--format", c.format,
                    "text (default), json, page (PAGE-XML with TextEquiv), alto (ALTO 4.4 with "
                    "String per word) or hocr")
        ->check(CLI::IsMember({"text", "json", "page", "alto", "hocr"}));
    sub->add_option("-l,--lang", c.analysis.ocr.lang,
                    "Tesseract models, as Tesseract names them: eng, deu, Fraktur+deu, jpn "
                    "(vertical text is read with jpn_vert where installed)")
        ->capture_default_str();
    sub->add_option("--level", c.level,
                    "Hand the recogniser each text line, or each text region as one block")
        ->check(CLI::IsMember({"line", "region"}))
        ->capture_default_str();
    sub->add_option("--layout", c.ocrLayout,
                    "Read through our layout, or through Tesseract's own page segmentation "
                    "(for comparison)")
        ->check(CLI::IsMember({"zefseg", "tesseract"}))
        ->capture_default_str();
    sub->add_option("--overlay", c.batch.overlay,
                    "Also draw the layout over the page into this PNG "
                    "(several pages: FILE-NAME.png)");
}

void AddImageFormat(CLI::App* sub, Cli& c) {
    sub->add_option("--image-format", c.imageFormat,
                    "Image type of results in --out-dir or on standard output (-o -)")
        ->check(CLI::IsMember({"png", "tif", "pbm", "bmp", "jpg"}))
        ->capture_default_str();
}

void AddReport(CLI::App* sub, Cli& c) {
    sub->add_flag("--report", c.report,
                  "Also write a report to look through in a browser: OUT/report/index.html "
                  "(needs --out-dir)");
}

// No check is attached here, since the value may be a list; ParsePrepareSteps judges it in Finish.
void AddPrepare(CLI::App* sub, Cli& c) {
    sub->add_option("--prepare", c.prepare,
                    "Page preparation before the analysis: all, none, or a comma-separated "
                    "list of resample (to 300 dpi below 150 or above 1000 dpi), deskew, "
                    "borders (whiten dark scanner borders and book edges)")
        ->capture_default_str();
}

// The four allowed values are multiples of 90, so the division in Finish gives whole quarter turns
// from 0 to 3.
void AddRotate(CLI::App* sub, Cli& c) {
    sub->add_option("--rotate", c.rotate,
                    "Turn the page clockwise by this many degrees before everything else; "
                    "results are given on the image as it is")
        ->check(CLI::IsMember({0, 90, 180, 270}))
        ->capture_default_str();
}

// `use` says what the subcommand does with the lines ("", "read ").
void AddLineForm(CLI::App* sub, Cli& c, const std::string& use) {
    sub->add_option("--lines", c.lineForm,
                    "whole: " + use + "the layout's whole lines (default); pieces: AutoLineInfo's "
                    "line pieces of each region")
        ->check(CLI::IsMember({"whole", "pieces"}));
}

void AddDepth(CLI::App* sub, Cli& c) {
    sub->add_option("--depth", c.depth,
                    "Measure on the 1-bit page (the precise detector), on 8-bit grey or "
                    "24-bit colour (auto: the depth of the image)")
        ->check(CLI::IsMember({"auto", "1", "8", "24"}))
        ->capture_default_str();
}

// Turns the parsed strings into the analysis options; false after printing
// a one-line reason.
bool Finish(Cli& c, Command command) {
    AnalysisOptions& a = c.analysis;
    a.command = command;
    try {
        // An area left out leaves a.area untouched, so an empty string never reaches ParseBox.
        if (!c.area.empty()) a.area = ParseBox(c.area);
        for (const std::string& b : c.boxes) a.boxes.push_back(ParseBox(b));
        a.prepare = ParsePrepareSteps(c.prepare);
    } catch (const ToolError& e) {
        std::fprintf(stderr, "zefseg %s: %s\n", CommandName(command), Printable(e.what()).c_str());
        return false;
    }
    a.directions = c.direction == "horizontal" ? Directions::Horizontal
                   : c.direction == "vertical" ? Directions::Vertical
                                               : Directions::Both;
    // A threshold above 0 was typed by the user, and the parser has then ruled out a typed
    // --binarize, so the "otsu" still in c.binarize is just the default and can be passed over.
    if (c.threshold > 0) {
        a.binarize.method = BinarizeMethod::Fixed;
        a.binarize.threshold = c.threshold;
    } else {
        a.binarize.method = c.binarize == "sauvola" ? BinarizeMethod::Sauvola : BinarizeMethod::Otsu;
    }
    a.withLines = !c.noLines;
    a.quarterTurns = c.rotate / 90;
    a.lineForm = c.lineForm == "pieces" ? LineForm::Pieces : LineForm::Whole;
    // The option check admits only "auto", "1", "8" and "24", so stoi always gets a number. "auto"
    // becomes 0, and subcommands without --depth pass 1.
    a.skewDepth = c.depth == "auto" ? 0 : std::stoi(c.depth);
    // Any name not listed falls through to Json. A format added to an option's allowed names
    // therefore needs a branch here too, or it would quietly produce JSON.
    c.batch.format = c.format == "page"   ? OutputFormat::Page
                     : c.format == "alto" ? OutputFormat::Alto
                     : c.format == "hocr" ? OutputFormat::Hocr
                     : c.format == "text" ? OutputFormat::Text
                                          : OutputFormat::Json;
    a.ocr.level = c.level == "region" ? OcrLevel::Region : OcrLevel::Line;
    a.ocr.layout = c.ocrLayout == "tesseract" ? OcrLayout::Tesseract : OcrLayout::Zefseg;
    c.batch.imageExtension = "." + c.imageFormat;
    // Fractions of a million are allowed: 0.5 becomes 500000 pixels. A typed 0 stays 0, the value
    // the help gives for no limit.
    c.batch.maxPixels = static_cast<int64_t>(c.maxMegapixels * 1e6);
    // A megabyte counts as 1048576 bytes here, so 512 becomes 536870912. Leaving the option out
    // gives 0, the same as typing 0.
    c.batch.memoryBytes = static_cast<int64_t>(c.memoryMegabytes * 1048576.0);
    // Image subcommands must be told where the image goes, as it is not put on standard output
    // unasked. The name's extension is tested only for a single output file; "-" has no extension,
    // and with --out-dir the type comes from --image-format.
    if (WritesImage(command)) {
        if (c.batch.outDir.empty() && c.batch.output.empty()) {
            std::fprintf(stderr,
                         "zefseg %s: writes an image: give -o FILE (-o - for standard output) "
                         "or --out-dir DIR\n",
                         CommandName(command));
            return false;
        }
        if (c.batch.outDir.empty() && c.batch.output != "-" &&
            !IsWritableImageName(c.batch.output)) {
            std::fprintf(stderr,
                         "zefseg %s: %s: unknown image type (use .png, .tif, .pbm, .bmp or .jpg)\n",
                         CommandName(command), Printable(c.batch.output).c_str());
            return false;
        }
    }
    // Subcommands without --overlay leave the name empty and pass. Testing it here stops a bad
    // extension before any page is analysed.
    if (!c.batch.overlay.empty() && !IsWritableImageName(c.batch.overlay)) {
        std::fprintf(stderr, "zefseg %s: %s: unknown image type for the overlay (use .png)\n",
                     CommandName(command), Printable(c.batch.overlay).c_str());
        return false;
    }
    if (!c.batch.outDir.empty() && c.batch.output == "-") {
        std::fprintf(stderr, "zefseg %s: -o - and --out-dir exclude each other\n",
                     CommandName(command));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QuietImageLibrary();
    Cli c;
    // Takes the program name as well as the arguments, as they were typed.
    for (int i = 0; i < argc; ++i) c.batch.commandLine.emplace_back(argv[i]);

    CLI::App app{"zefseg - page-layout analysis of scanned pages (libzefseg32)", "zefseg"};
    app.set_version_flag("-V,--version", std::string("zefseg ") + ZEFSEG_TOOL_VERSION);
    // Exactly one subcommand is required. The fields shared in Cli and the search for the parsed
    // subcommand at the end of main both depend on this.
    app.require_subcommand(1);
    app.footer("Run 'zefseg SUBCOMMAND --help' for the options of each subcommand.");

    CLI::App* layout = app.add_subcommand(
        "layout", "Regions of the page (text, vertical text, tables, non-text) in reading order");
    AddCommon(layout, c, false);
    AddTextOutputs(layout, c);
    AddArea(layout, c, "Analyse only this part of the page: l,t,r,b");
    AddDirection(layout, c);
    AddPrepare(layout, c);
    AddRotate(layout, c);
    layout->add_option("--mode", c.analysis.mode,
                       "Layout mode: 2 adds the consolidation of regions into row bands "
                       "(0 and 1: the plain layout)")
        ->check(CLI::IsMember({0u, 1u, 2u}));
    layout->add_flag("--no-lines", c.noLines, "Do not find the text lines of each text region");
    AddLineForm(layout, c, "");
    AddReport(layout, c);

    // No --lines option is added here, so lineForm keeps "whole" for this subcommand.
    CLI::App* lines = app.add_subcommand("lines", "Text lines with their component boxes");
    AddCommon(lines, c, false);
    AddTextOutputs(lines, c);
    AddArea(lines, c, "Find lines only in this part of the page: l,t,r,b");
    AddDirection(lines, c);
    AddPrepare(lines, c);
    AddRotate(lines, c);
    AddReport(lines, c);

    CLI::App* ocr = app.add_subcommand(
        "ocr", "Text of the page: each line of each text region read by Tesseract, in reading "
               "order");
    AddCommon(ocr, c, false);
    AddOcrOptions(ocr, c);
    AddArea(ocr, c, "Read only this part of the page: l,t,r,b");
    AddDirection(ocr, c);
    AddPrepare(ocr, c);
    AddRotate(ocr, c);
    AddLineForm(ocr, c, "read ");
    AddReport(ocr, c);

    CLI::App* skew = app.add_subcommand("skew", "Skew angle of the page in degrees");
    AddCommon(skew, c, false);
    AddDepth(skew, c);
    AddRotate(skew, c);

    CLI::App* deskew = app.add_subcommand(
        "deskew", "Measure the skew and write the page straightened by shearing (1 bit)");
    AddCommon(deskew, c, true);
    AddDepth(deskew, c);
    // Bound to c.angle and copied into the analysis only when typed, so that an explicit 0 can be
    // told from no option at all.
    deskew->add_option("--angle", c.angle,
                       "Skew to correct in degrees instead of measuring it "
                       "(positive: lines rise to the right)");
    AddImageFormat(deskew, c);

    CLI::App* erase = app.add_subcommand(
        "erase-lines", "Write the page without its ruling lines (tables, forms, frames)");
    AddCommon(erase, c, true);
    AddArea(erase, c, "Erase only inside this part of the page: l,t,r,b");
    AddImageFormat(erase, c);

    CLI::App* check = app.add_subcommand(
        "check-text", "Tell whether the text in a box runs horizontally or vertically");
    AddCommon(check, c, false);
    // A vector option would otherwise go on taking the arguments after it as further boxes. With
    // one value per --box, "--box 0,0,10,10 page.png" leaves page.png as an input.
    check->add_option("--box", c.boxes, "The box to examine: l,t,r,b (may be repeated)")
        ->required()
        ->allow_extra_args(false);

    CLI::App* binarize = app.add_subcommand(
        "binarize", "Write the black-and-white page the analysis sees (1 bit)");
    AddCommon(binarize, c, true);
    AddImageFormat(binarize, c);
    AddRotate(binarize, c);
    // default_str changes only what the help shows. c.prepare still holds the "all" of the other
    // subcommands, so main has to set the steps to none when the option is absent.
    binarize->add_option("--prepare", c.prepare,
                         "Also prepare the page as the layout does (all, or a list of "
                         "resample, deskew, borders) and write that page")
        ->default_str("none");

    // Takes no AddCommon options, since it works on the folder of a finished batch and reads no
    // input pages.
    CLI::App* reportCmd = app.add_subcommand(
        "report", "Write OUT/report/index.html, a browsable report of a batch run with --out-dir OUT");
    reportCmd->add_option("out-dir", c.reportDir, "The --out-dir of the batch")->required();
    reportCmd->add_option("-j,--jobs", c.reportJobs, "Pages prepared at once (threads)")
        ->check(CLI::Range(1, 512))
        ->capture_default_str();
    reportCmd->add_flag("-q,--quiet", c.batch.quiet, "No closing line on stderr");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::string where;
        // At most one subcommand is listed, and none if parsing failed before one was recognised.
        // The leading space belongs to the name, so the message reads "zefseg layout: ..." or
        // plain "zefseg: ...".
        for (CLI::App* sub : app.get_subcommands()) where = std::string(" ") + sub->get_name();
        std::fprintf(stderr, "zefseg%s: %s (see zefseg%s --help)\n", where.c_str(),
                     Printable(e.what()).c_str(), where.c_str());
        return 2;
    }

    // Handled ahead of the table because this subcommand has no Command value and needs neither
    // Finish nor RunBatch.
    if (reportCmd->parsed()) {
        return report::WriteReport({c.reportDir, c.reportJobs, c.batch.quiet});
    }
    const std::pair<CLI::App*, Command> commands[] = {
        {layout, Command::Layout},     {lines, Command::Lines},
        {skew, Command::Skew},         {deskew, Command::Deskew},
        {erase, Command::EraseLines},  {check, Command::CheckText},
        {binarize, Command::Binarize}, {ocr, Command::Ocr}};
    for (const auto& [sub, command] : commands) {
        if (!sub->parsed()) continue;
        // The command is tested first because count throws for an option the subcommand does not
        // have. This must come before Finish, which converts c.format.
        if (command == Command::Ocr && !sub->count("--format")) c.format = "text";
        if (!Finish(c, command)) return 2;
        if (command == Command::Deskew && sub->count("--angle")) c.analysis.angle = c.angle;
        // Has to follow Finish, which has just filled the steps from the default "all" and would
        // overwrite an earlier setting.
        if (command == Command::Binarize && !sub->count("--prepare")) {
            c.analysis.prepare = PrepareSteps::None();
        }
        // Checked before the batch, so a long run does not end without the folder its report would
        // go into.
        if (c.report && c.batch.outDir.empty()) {
            std::fprintf(stderr, "zefseg %s: --report needs --out-dir DIR\n", CommandName(command));
            return 2;
        }
        if (command == Command::Ocr) {
            // A missing model is known before any page is read; the models
            // load here once, and every worker starts with them.
            try {
                StartRecogniser(c.analysis.ocr);
            } catch (const ToolError& e) {
                std::fprintf(stderr, "zefseg ocr: %s\n", e.what());
                return 2;
            }
        }
        int code = RunBatch(c.batch, c.analysis);
        // A batch that returns 130 gets no report. After any other result the report is written,
        // even if the batch failed, and its own failure shows in the exit code only when the batch
        // returned 0.
        if (c.report && code != 130) {
            int written = report::WriteReport({c.batch.outDir, c.batch.jobs, c.batch.quiet});
            if (written != 0 && code == 0) code = written;
        }
        return code;
    }
    // Not reached while exactly one subcommand is required and each is either in the table or
    // handled above. A new subcommand left out of the table would end here with 2.
    return 2;
}
