/*
 * Checks the pictures embedded as SVG and the code that reads sizes and texts out of them. The
 * Resources tests render through two routes, a bitmap bundle and a direct bitmap, and judge the
 * result by counting pixels: InkShare tells whether something was drawn, ChangedShare how far two
 * drawings differ. Comparing a picture with the same SVG drawn by wxWidgets alone isolates its
 * texts, which that renderer leaves out. The SvgTexts tests give short SVG strings to the parser
 * and need no window.
 */
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/image.h>

#include "EmbeddedSvg.h"
#include "GuiTest.h"
#include "Resources.h"
#include "SvgText.h"

namespace {

struct NamedPicture {
    const char* name;
    wxSize natural;
};

// The order counts, because the registry's names are compared with this table as a whole list. The
// entries are sorted by name, so a new picture has to be added at its sorted place, with its
// natural size.
const NamedPicture kPictures[] = {
    {"APPICON", {32, 32}},
    {"BMP_FLOWCHART", {555, 58}},
    {"BMP_ORVANE_LOGO", {326, 144}},
    {"ICO_ABOUT", {32, 32}},
    {"ICO_CLEAR", {16, 16}},
    {"ICO_CONNECT_FAIL", {128, 128}},
    {"ICO_CONNECT_FOUND", {128, 128}},
    {"ICO_CONNECT_OFF", {32, 32}},
    {"ICO_CONNECT_ON", {32, 32}},
    {"ICO_CONNECT_SEARCH", {128, 128}},
    {"ICO_CONSOLE_OFF", {32, 32}},
    {"ICO_CONSOLE_ON", {32, 32}},
    {"ICO_EXIT", {32, 32}},
    {"ICO_INVENTORY_FAIL", {32, 32}},
    {"ICO_INVENTORY_FOUND", {32, 32}},
    {"ICO_INVENTORY_SEARCH", {32, 32}},
    {"ICO_PAUSE", {16, 16}},
    {"ICO_SAVE", {16, 16}},
};

// Share of pixels that are neither transparent nor background white: a drawing that rendered nothing (or
// only its background) has none.
double InkShare(const wxBitmap& bitmap) {
    const wxImage image = bitmap.ConvertToImage();
    // Widened before multiplying, so that the product is not computed in int.
    const size_t pixels = static_cast<size_t>(image.GetWidth()) * image.GetHeight();
    size_t ink = 0;
    for (size_t i = 0; i < pixels; ++i) {
        // wxImage keeps three colour bytes per pixel and the alpha values in a separate array with
        // one byte per pixel, hence 3 * i here and plain i for the alpha.
        const unsigned char* rgb = image.GetData() + 3 * i;
        // HasAlpha comes first because an image without alpha has no such array to read. Alpha
        // runs from 0 to 255, so values up to 15 count as transparent.
        const bool transparent = image.HasAlpha() && image.GetAlpha()[i] < 16;
        // All three channels must exceed 245: 250, 250, 250 counts as background, while 250, 250,
        // 240 is a tint and counts as ink.
        const bool white = rgb[0] > 245 && rgb[1] > 245 && rgb[2] > 245;
        if (!transparent && !white) {
            ++ink;
        }
    }
    // An empty image yields 0 instead of a division by zero.
    return pixels ? static_cast<double>(ink) / pixels : 0.0;
}

// Share of pixels whose colour differs between two pictures of the same size.
double ChangedShare(const wxBitmap& a, const wxBitmap& b) {
    // Both images are indexed with the size of the first, so the caller must pass pictures of
    // equal size.
    const wxImage imageA = a.ConvertToImage();
    const wxImage imageB = b.ConvertToImage();
    const size_t pixels = static_cast<size_t>(imageA.GetWidth()) * imageA.GetHeight();
    size_t changed = 0;
    // The index moves in bytes, three per pixel, but `changed` counts pixels. A step of 40 or less
    // is tolerated: 200 against 160 is unchanged, 200 against 159 is changed.
    for (size_t i = 0; i < 3 * pixels; i += 3) {
        if (std::abs(imageA.GetData()[i] - imageB.GetData()[i]) > 40 ||
            std::abs(imageA.GetData()[i + 1] - imageB.GetData()[i + 1]) > 40) {
            ++changed;
        }
    }
    return pixels ? static_cast<double>(changed) / pixels : 0.0;
}

using Resources = guitest::GuiTest;

TEST_F(Resources, RegistryHoldsExactlyThePicturesTheWindowsUse) {
    std::vector<std::string> expected;
    for (const NamedPicture& picture : kPictures) {
        expected.emplace_back(picture.name);
    }
    EXPECT_EQ(resources::Names(), expected);
    EXPECT_FALSE(resources::Exists("ICO_MISSING"));
    // An unknown name must give an invalid object that the caller can test with IsOk.
    EXPECT_FALSE(resources::Bundle("ICO_MISSING", wxSize(32, 32)).IsOk());
    EXPECT_FALSE(resources::Bitmap("", wxSize(32, 32)).IsOk());
}

TEST_F(Resources, EveryPictureRendersAtItsOwnAndAtDoubleSize) {
    for (const NamedPicture& picture : kPictures) {
        SCOPED_TRACE(picture.name);
        EXPECT_EQ(resources::NaturalSize(picture.name), picture.natural);
        for (const int scale : {1, 2}) {
            const wxSize size = picture.natural * scale;
            const wxBitmap bitmap = resources::Bundle(picture.name).GetBitmap(size);
            ASSERT_TRUE(bitmap.IsOk());
            EXPECT_EQ(bitmap.GetSize(), size);
            // For a 32x32 icon with 1024 pixels, more than 5 percent means at least 52 inked
            // pixels.
            EXPECT_GT(InkShare(bitmap), 0.05) << "scale " << scale;
            // What a 2x screen shows is the picture drawn at that size, texts in place; only the glyphs'
            // hinting may differ.
            const double changed = ChangedShare(bitmap, resources::Bitmap(picture.name, size));
            // One percent leaves little room: at most 10 differing pixels in a 32x32 icon and 2 in
            // a 16x16 one.
            EXPECT_LT(changed, 0.01) << "scale " << scale;
        }
    }
}

TEST_F(Resources, IconsScaleToTheSizesTheWindowsAsk) {
    const wxIcon tool = resources::Icon("ICO_CONNECT_ON", wxSize(32, 32));
    EXPECT_EQ(tool.GetSize(), wxSize(32, 32));
    const wxBitmap state = resources::Bitmap("ICO_CONNECT_FOUND", wxSize(128, 128));
    EXPECT_EQ(state.GetSize(), wxSize(128, 128));
    const wxIconBundle appIcons = resources::AppIcons();
    EXPECT_GE(appIcons.GetIconCount(), 5u);
    // By default GetIcon may fall back to the system's icon size when the requested one is absent,
    // so the size of the result is checked too.
    EXPECT_EQ(appIcons.GetIcon(wxSize(48, 48)).GetSize(), wxSize(48, 48));
}

// Returns a std::string so that callers can pass c_str() to wxWidgets. An unknown name gives an
// empty string.
std::string SvgOf(const char* name) {
    for (const resources::EmbeddedSvg& file : resources::EmbeddedSvgs()) {
        if (file.name == name) {
            return std::string(file.svg);
        }
    }
    return {};
}

std::vector<std::string> TextsOf(const char* name) {
    std::vector<std::string> texts;
    for (const resources::SvgText& text : resources::ParseSvgTexts(SvgOf(name))) {
        texts.push_back(text.content);
    }
    return texts;
}

TEST_F(Resources, FlowchartCarriesTheCycleBoxTexts) {
    const std::vector<std::string> texts = TextsOf("BMP_FLOWCHART");
    for (const char* box :
         {"Start Measurement", "Start", "Time between Start and Stop", "Stop", "Read/Display Result", "End",
          "Active \u201EContinuous with\u201C", "Intervall Time"}) {
        // Whole texts are compared, so "Start Measurement" cannot stand in for the separate
        // "Start" box.
        EXPECT_NE(std::find(texts.begin(), texts.end(), box), texts.end()) << box;
    }
    // The texts are drawn: the picture with texts has more ink than its shapes alone.
    const wxBitmap drawn = resources::Bitmap("BMP_FLOWCHART", wxSize(555, 58));
    const wxBitmap shapes =
        wxBitmapBundle::FromSVG(SvgOf("BMP_FLOWCHART").c_str(), wxSize(555, 58)).GetBitmap(wxSize(555, 58));
    // The picture has 555 * 58 = 32190 pixels, so at least 644 of them must come from the texts.
    EXPECT_GT(ChangedShare(drawn, shapes), 0.02);
}

// The flowchart's labels read at its own size: capitals 9 pixels high at least, 18 on a 2x screen. Its
// font-size is the em, as in any SVG viewer, so the boxes drawn around the texts fit them.
TEST_F(Resources, FlowchartLabelsAreLegibleAtOneAndTwoTimes) {
    const std::string svg = SvgOf("BMP_FLOWCHART");
    const std::vector<resources::SvgText> texts = resources::ParseSvgTexts(svg);
    // Points into `texts`, which is const and outlives the pointer.
    const resources::SvgText* start = nullptr;
    for (const resources::SvgText& text : texts) {
        EXPECT_GE(text.fontSize, 13) << text.content;
        if (text.content == "Start") {
            start = &text;
        }
    }
    ASSERT_NE(start, nullptr);
    ASSERT_EQ(start->lines.size(), 1u);
    for (const int scale : {1, 2}) {
        const wxSize size = resources::NaturalSize("BMP_FLOWCHART") * scale;
        const wxImage drawn = resources::Bitmap("BMP_FLOWCHART", size).ConvertToImage();
        const wxImage shapes = wxBitmapBundle::FromSVG(svg.c_str(), size).GetBitmap(size).ConvertToImage();
        // The highest row above the baseline where the drawing with its texts differs from the shapes alone.
        const int baseline = static_cast<int>(start->lines[0].y * scale);
        // The line's x is taken as the middle of the word, and the search below covers 14 units to
        // each side of it. Multiplying by the scale turns SVG units into pixels of the enlarged
        // drawing.
        const int centre = static_cast<int>(start->lines[0].x * scale);
        // Equal to the baseline means that nothing has been found yet. If no row differs, the
        // height comes out as 0 and the lower bound below fails.
        int top = baseline;
        // Starts 13 units above the baseline, two more than the upper bound allows, so letters
        // that are too tall are measured as such and not cut off at the limit.
        for (int y = std::max(0, baseline - 13 * scale); y < baseline; ++y) {
            // The test on `top` ends the search at the first differing row. Rows run downwards, so
            // later ones, which also contain parts of letters, cannot replace the highest.
            for (int x = centre - 14 * scale; x <= centre + 14 * scale && top == baseline; ++x) {
                const size_t at = 3 * (static_cast<size_t>(y) * size.x + x);
                for (int c = 0; c < 3; ++c) {
                    if (std::abs(drawn.GetData()[at + c] - shapes.GetData()[at + c]) > 40) {
                        top = y;
                    }
                }
            }
        }
        // With the baseline at row 30 and the first difference in row 20, the height is 10, within
        // 9 to 11. At double size the range is 18 to 22.
        EXPECT_GE(baseline - top, 9 * scale) << "scale " << scale;
        EXPECT_LE(baseline - top, 11 * scale) << "scale " << scale;
    }
}

TEST_F(Resources, LogoNamesTheMakerAndAnExampleDomain) {
    const std::vector<std::string> texts = TextsOf("BMP_ORVANE_LOGO");
    EXPECT_NE(std::find(texts.begin(), texts.end(), "ORVANE"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "www.orvane.example"), texts.end());
    // The expected text has a plain ampersand because the parser decodes entities, which SVG
    // source needs for this character.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Sensor Tags & RFID Measurement"), texts.end());
}

struct TextCase {
    const char* svg;
    resources::SvgText::Anchor anchor;
    bool bold;
    double size;
    const char* content;
};

TEST(SvgTexts, ReadsPositionStyleAndEntities) {
    // Between them the cases cover both quote styles, bold given as a word or as 700, and
    // hexadecimal and decimal character references. They also fix the defaults, size 12, start
    // anchor and normal weight, and show that an unknown entity stays as written.
    const TextCase cases[] = {
        {R"(<svg width="10" height="10"><text x="3" y="4" font-size="9.5" font-weight="bold"
              text-anchor="middle">A &amp; B</text></svg>)",
         resources::SvgText::Anchor::Middle, true, 9.5, "A & B"},
        {R"(<svg width="10" height="10"><text x='3' y='4' text-anchor="end">&#x201E;q&#8220;</text></svg>)",
         resources::SvgText::Anchor::End, false, 12, "\u201Eq\u201C"},
        {R"(<svg width="10" height="10"><text x="3" y="4" font-weight="700">&lt;&unknown;&gt;</text></svg>)",
         resources::SvgText::Anchor::Start, true, 12, "<&unknown;>"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.svg);
        const auto texts = resources::ParseSvgTexts(c.svg);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].x, 3);
        EXPECT_EQ(texts[0].y, 4);
        EXPECT_EQ(texts[0].anchor, c.anchor);
        EXPECT_EQ(texts[0].bold, c.bold);
        EXPECT_EQ(texts[0].fontSize, c.size);
        EXPECT_EQ(texts[0].content, c.content);
    }
    // Lines of <tspan> children, placed by x and y or by dy from the line before (in em or user units).
    const auto lines = resources::ParseSvgTexts(
        R"(<svg><text x="40" y="15" font-size="10" text-anchor="middle"><tspan>Read/Display</tspan>
               <tspan dy="1.4em">Result</tspan><tspan x="7" dy="3">&amp; more</tspan></text></svg>)");
    ASSERT_EQ(lines.size(), 1u);
    // The source has no white space between the second and third <tspan>, yet the content has a
    // space there: lines are joined with one space.
    EXPECT_EQ(lines[0].content, "Read/Display Result & more");
    ASSERT_EQ(lines[0].lines.size(), 3u);
    // The first line takes the position of its <text>, 40 and 15. The second moves down 1.4 em, 14
    // units at font size 10, to 29 and returns to x 40. The third sets x to 7 and moves down 3
    // units to 32.
    const double places[][2] = {{40, 15}, {40, 29}, {7, 32}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(lines[0].lines[i].x, places[i][0]) << i;
        EXPECT_DOUBLE_EQ(lines[0].lines[i].y, places[i][1]) << i;
    }
    EXPECT_EQ(lines[0].lines[2].content, "& more");
    // Unterminated elements end the scan instead of reading past the text.
    EXPECT_TRUE(resources::ParseSvgTexts("<svg><text x=\"1\">open").empty());
    // Here the <text> itself is closed, so it is still reported, but its unfinished <tspan> gives
    // no line. In the neighbouring cases the <text> is incomplete and nothing is reported.
    EXPECT_TRUE(resources::ParseSvgTexts("<svg><text x=\"1\"><tspan>open</text>").at(0).lines.empty());
    EXPECT_TRUE(resources::ParseSvgTexts("<svg><text x=\"1").empty());
}

TEST(SvgTexts, SizeFallsBackBetweenViewBoxAndAttributes) {
    // When both are present the viewBox wins, 64x32 over 32x16. SvgSize below takes the viewBox
    // when the attributes are missing, and SvgViewBox in turn takes the attributes when there is
    // no viewBox.
    const auto box = resources::SvgViewBox(R"(<svg width="32" height="16" viewBox="0 0 64 32">)");
    EXPECT_EQ(box.width, 64);
    EXPECT_EQ(box.height, 32);
    const auto size = resources::SvgSize(R"(<svg viewBox="0 0 64 32">)");
    EXPECT_EQ(size.width, 64);
    EXPECT_EQ(size.height, 32);
    const auto noBox = resources::SvgViewBox(R"(<svg width="555" height="58">)");
    EXPECT_EQ(noBox.width, 555);
    // With neither source available the width is 0, which a caller can tell from a real size.
    EXPECT_EQ(resources::SvgSize("no svg here").width, 0);
}

} // namespace
