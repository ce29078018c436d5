// Tests of the PAGE-XML and ALTO writers on a result model with every kind of
// region, independent of what the library finds today.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include <pugixml.hpp>

#include "formats.h"
#include "tool_test_support.h"

using namespace zefseg_tool;
using tooltest::ExpectValidXml;
using tooltest::SaveText;
using tooltest::TempDir;

namespace {

// The box is left, top, right, bottom, with right and bottom one past the last pixel. `region` is
// the id of the owning region, or null for a loose line. The box also serves as the line's only
// component.
Json Line(const std::string& id, Json bbox, const char* dir, Json region) {
    return {{"id", id}, {"bbox", bbox}, {"direction", dir}, {"region", region}, {"score", 1.5},
            {"kind", "horizontal"}, {"kind_code", 4}, {"components", Json::array({bbox})}};
}

// A page with horizontal and vertical text (with lines), a table and a picture.
Json RichPage() {
    // Regions and lines point at each other: a region's "lines" holds indexes into page["lines"],
    // and each line names its region by id. A test that changes one side must change the other, or
    // the links no longer agree.
    Json page = {{"image", "scan.tif"}, {"page", 1}, {"pages", 1}, {"width", 1000},
                 {"height", 1400}, {"dpi", 300}, {"dpi_source", "file"}, {"skew_deg", 0.5},
                 {"tool", {{"name", "zefseg"}, {"version", "1.0.0"}}}};
    // Table and picture have a null direction and an empty line list, so the writers must cope
    // with both. The "order" values 0 to 3 follow the array order.
    page["regions"] = Json::array({
        {{"id", "r1"}, {"type", "text"}, {"direction", "h"}, {"kind", "HorizontalText"},
         {"bbox", {100, 100, 600, 300}}, {"order", 0}, {"lines", {0, 1}}},
        {{"id", "r2"}, {"type", "text"}, {"direction", "v"}, {"kind", "VerticalText"},
         {"bbox", {700, 100, 900, 700}}, {"order", 1}, {"lines", {2}}},
        {{"id", "r3"}, {"type", "table"}, {"direction", nullptr}, {"kind", "Table"},
         {"bbox", {100, 800, 600, 1100}}, {"order", 2}, {"lines", Json::array()}},
        {{"id", "r4"}, {"type", "image"}, {"direction", nullptr}, {"kind", "NonText"},
         {"bbox", {650, 800, 950, 1300}}, {"order", 3}, {"lines", Json::array()}},
    });
    // Indexes 0 and 1 belong to r1 and index 2 to r2, matching the lists above; reordering these
    // entries would break that.
    page["lines"] = Json::array({Line("r1_l0", {100, 100, 600, 140}, "h", "r1"),
                                 Line("r1_l1", {100, 160, 580, 200}, "h", "r1"),
                                 Line("r2_l0", {850, 100, 890, 700}, "v", "r2")});
    return page;
}

}  // namespace

TEST(PageXml, RegionsLinesAndReadingOrderFollowTheModel) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(RenderPageXml(RichPage()).c_str()));
    // A missing element gives a null node in pugixml, and reading from it yields empty values, so
    // a wrong structure shows up as failed expectations below and not as a crash.
    pugi::xml_node page = doc.child("PcGts").child("Page");
    EXPECT_STREQ(page.attribute("imageFilename").value(), "scan.tif");
    EXPECT_EQ(page.attribute("imageWidth").as_int(), 1000);
    EXPECT_EQ(page.attribute("imageXResolution").as_int(), 300);
    std::vector<std::string> order;
    for (auto ref : page.child("ReadingOrder").child("OrderedGroup").children("RegionRefIndexed")) {
        order.push_back(ref.attribute("regionRef").value());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"r1", "r2", "r3", "r4"}));
    pugi::xml_node h = page.find_child_by_attribute("TextRegion", "id", "r1");
    EXPECT_STREQ(h.attribute("readingDirection").value(), "left-to-right");
    EXPECT_EQ(std::distance(h.children("TextLine").begin(), h.children("TextLine").end()), 2);
    // Pixel corners, last column and row included.
    EXPECT_STREQ(h.child("Coords").attribute("points").value(), "100,100 599,100 599,299 100,299");
    pugi::xml_node v = page.find_child_by_attribute("TextRegion", "id", "r2");
    // Vertical text needs two settings: characters run downwards within a line, and the lines
    // follow each other from right to left.
    EXPECT_STREQ(v.attribute("readingDirection").value(), "top-to-bottom");
    EXPECT_STREQ(v.attribute("textLineOrder").value(), "right-to-left");
    EXPECT_TRUE(page.find_child_by_attribute("TableRegion", "id", "r3"));
    EXPECT_TRUE(page.find_child_by_attribute("ImageRegion", "id", "r4"));
}

TEST(PageXml, ValidatesAgainstTheSchema) {
    TempDir dir;
    ExpectValidXml(SaveText(dir, "rich.page.xml", RenderPageXml(RichPage())),
                "pagecontent-2019-07-15.xsd");
    // A page on which nothing was found must still give a valid document. Both lists are emptied
    // together, so no line is left naming a region that is gone.
    Json empty = RichPage();
    empty["regions"] = Json::array();
    empty["lines"] = Json::array();
    ExpectValidXml(SaveText(dir, "empty.page.xml", RenderPageXml(empty)),
                   "pagecontent-2019-07-15.xsd");
}

TEST(PageXml, LooseLinesGetARegionPerDirection) {
    Json page = RichPage();
    page["regions"] = Json::array();
    // With no regions and a null region in each line, the writer has to make the enclosing regions
    // itself: two horizontal lines and one vertical line should end up in two regions.
    page["lines"] = Json::array({Line("l_l0", {10, 10, 200, 40}, "h", nullptr),
                                 Line("l_l1", {10, 60, 220, 90}, "h", nullptr),
                                 Line("l_l2", {500, 10, 530, 400}, "v", nullptr)});
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(RenderPageXml(page).c_str()));
    pugi::xml_node p = doc.child("PcGts").child("Page");
    pugi::xml_node h = p.find_child_by_attribute("TextRegion", "id", "lines_h");
    pugi::xml_node v = p.find_child_by_attribute("TextRegion", "id", "lines_v");
    EXPECT_EQ(std::distance(h.children("TextLine").begin(), h.children("TextLine").end()), 2);
    EXPECT_EQ(std::distance(v.children("TextLine").begin(), v.children("TextLine").end()), 1);
    // The made-up region encloses its lines: left 10, top 10, right max(200, 220) = 220 and bottom
    // max(40, 90) = 90. The corners name the last pixel inside, hence 219 and 89.
    EXPECT_STREQ(h.child("Coords").attribute("points").value(), "10,10 219,10 219,89 10,89");
    TempDir dir;
    ExpectValidXml(SaveText(dir, "lines.page.xml", RenderPageXml(page)),
                   "pagecontent-2019-07-15.xsd");
}

TEST(Alto, BlocksOfEveryKindInReadingOrder) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(RenderAlto({RichPage()}).c_str()));
    pugi::xml_node alto = doc.child("alto");
    EXPECT_STREQ(alto.child("Description").child_value("MeasurementUnit"), "pixel");
    pugi::xml_node space = alto.child("Layout").child("Page").child("PrintSpace");
    std::vector<std::string> kinds;
    // Collects the element names in document order, so this checks both the element chosen for
    // each kind of region and the sequence of the blocks.
    for (auto n : space.children()) kinds.push_back(n.name());
    EXPECT_EQ(kinds, (std::vector<std::string>{"TextBlock", "TextBlock", "ComposedBlock",
                                                "Illustration"}));
    pugi::xml_node first = space.first_child();
    EXPECT_EQ(first.attribute("HPOS").as_int(), 100);
    // Width is the plain difference 600 - 100 = 500, without the minus one that the PAGE corner
    // points need.
    EXPECT_EQ(first.attribute("WIDTH").as_int(), 500);
    EXPECT_EQ(std::distance(first.children("TextLine").begin(), first.children("TextLine").end()),
              2);
    EXPECT_STREQ(space.child("ComposedBlock").attribute("TYPE").value(), "table");
    std::vector<std::string> refs;
    for (auto r : alto.child("ReadingOrder").child("OrderedGroup").children("ElementRef")) {
        refs.push_back(r.attribute("REF").value());
    }
    // The ids carry a page prefix because pages in one document may use the same region ids, as
    // the two-page test below does with r1 to r4.
    EXPECT_EQ(refs, (std::vector<std::string>{"p1_r1", "p1_r2", "p1_r3", "p1_r4"}));
}

TEST(Alto, SeveralPagesInOneDocumentValidate) {
    // The copy differs only in its page number, so each region and line id occurs twice in the
    // input; the schema check fails if the written ids collide.
    Json second = RichPage();
    second["page"] = 2;
    std::string text = RenderAlto({RichPage(), second});
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(text.c_str()));
    pugi::xml_node layout = doc.child("alto").child("Layout");
    EXPECT_EQ(std::distance(layout.children("Page").begin(), layout.children("Page").end()), 2);
    TempDir dir;
    ExpectValidXml(SaveText(dir, "two.alto.xml", text), "alto-4-4.xsd");
    Json empty = RichPage();
    empty["regions"] = Json::array();
    empty["lines"] = Json::array();
    ExpectValidXml(SaveText(dir, "empty.alto.xml", RenderAlto({empty})), "alto-4-4.xsd");
}

TEST(JsonOutput, OnePagePrettySeveralPagesOneLineEach) {
    std::string one = RenderJson({RichPage()});
    // Reading "width" straight from the parsed value shows that a single page is written as an
    // object, not wrapped in an array.
    EXPECT_EQ(Json::parse(one)["width"], 1000);
    std::string two = RenderJson({RichPage(), RichPage()});
    // Each page ends with one newline, so two pages give exactly two; indented output would
    // contain more.
    EXPECT_EQ(std::count(two.begin(), two.end(), '\n'), 2);
}

// The XML names its image so that the name resolves from the XML's folder,
// with the page of a multi-page file.
TEST(ImageReference, RelativeToTheXmlFileWithThePageOfAMultiPageFile) {
    // An empty path or "-" keeps the image name as given. Otherwise it is made relative to the
    // XML's folder: from /data/b/c two steps up reach /data, which gives ../../a/book.pdf.
    // "#page=" is added only when `pages` is above 1. The test creates none of these files, so the
    // result has to come from the path text alone.
    struct Case {
        const char* image;
        int page, pages;
        const char* xmlPath;
        const char* pageXml;  // PAGE imageFilename
        const char* alto;     // ALTO sourceImageInformation/fileName
    } cases[] = {
        {"scan.tif", 1, 1, "", "scan.tif", "scan.tif"},  // standard output: as typed
        {"scan.tif", 1, 1, "-", "scan.tif", "scan.tif"},
        {"in/scan.tif", 1, 1, "out/scan.page.xml", "../in/scan.tif", "../in/scan.tif"},
        {"in/scan.tif", 1, 1, "in/scan.page.xml", "scan.tif", "scan.tif"},
        {"/data/a/book.pdf", 3, 9, "/data/b/c/book-p003.xml", "../../a/book.pdf#page=3",
         "../../a/book.pdf#page=3"},
        {"./in/../in/x.png", 2, 2, "./res/x.xml", "../in/x.png#page=2", "../in/x.png#page=2"},
    };
    for (const Case& c : cases) {
        // Names the failing case in the output, since all cases share the same expectations.
        SCOPED_TRACE(std::string(c.image) + " -> " + c.xmlPath);
        Json page = RichPage();
        page["image"] = c.image;
        page["page"] = c.page;
        page["pages"] = c.pages;
        pugi::xml_document pageDoc, altoDoc;
        ASSERT_TRUE(pageDoc.load_string(RenderPageXml(page, c.xmlPath).c_str()));
        EXPECT_STREQ(pageDoc.child("PcGts").child("Page").attribute("imageFilename").value(),
                     c.pageXml);
        ASSERT_TRUE(altoDoc.load_string(RenderAlto({page}, c.xmlPath).c_str()));
        // pugixml compares element names as written and knows no namespaces, so the plain names
        // match here.
        EXPECT_STREQ(altoDoc.select_node("//sourceImageInformation/fileName").node().text().get(),
                     c.alto);
    }
    // Several pages of one file in one ALTO: the file, each page by its number.
    Json first = RichPage(), second = RichPage();
    // `first` keeps page 1 from RichPage, so the two models stand for pages 1 and 2 of the same
    // two-page file.
    first["image"] = second["image"] = "book.tif";
    first["pages"] = second["pages"] = 2;
    second["page"] = 2;
    // Gathers the image number of each page element, so the checks below can tell numbers taken
    // from the model from numbers counted by position.
    auto numbers = [](const pugi::xml_document& doc) {
        std::vector<int> n;
        for (const auto& p : doc.select_nodes("//Page")) {
            n.push_back(p.node().attribute("PHYSICAL_IMG_NR").as_int());
        }
        return n;
    };
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(RenderAlto({first, second}, "book.alto.xml").c_str()));
    // Both pages share this one file name, so it carries no "#page="; the page elements tell them
    // apart.
    EXPECT_STREQ(doc.select_node("//sourceImageInformation/fileName").node().text().get(),
                 "book.tif");
    EXPECT_EQ(numbers(doc), (std::vector<int>{1, 2}));
    // The first page failed: the second keeps its number.
    ASSERT_TRUE(doc.load_string(RenderAlto({second}, "book.alto.xml").c_str()));
    // With a single page left, the name can point at it directly. Its number 2 comes from the
    // model, as its position would give 1.
    EXPECT_STREQ(doc.select_node("//sourceImageInformation/fileName").node().text().get(),
                 "book.tif#page=2");
    EXPECT_EQ(numbers(doc), (std::vector<int>{2}));
    // Pages of several files are counted.
    Json other = RichPage();
    // `second` is page 2 of book.tif and `other` page 1 of scan.tif. Their own numbers would give
    // 2, 1, so the expected 1, 2 shows that position counts once the files differ.
    ASSERT_TRUE(doc.load_string(RenderAlto({second, other}, "mixed.alto.xml").c_str()));
    EXPECT_EQ(numbers(doc), (std::vector<int>{1, 2}));
}
