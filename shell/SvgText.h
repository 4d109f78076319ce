// The few facts about an SVG document that the resource registry needs beyond what nanosvg renders: its
// size, its view box and its text elements. Pure text parsing, no wx beyond the colour type.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <wx/colour.h>

namespace resources {

struct SvgBox {
    double x = 0, y = 0, width = 0, height = 0;
};

struct SvgText {
    enum class Anchor { Start, Middle, End };
    // One line: its own anchor point, for a <tspan> child or for the whole element.
    struct Line {
        double x = 0, y = 0;
        std::string content;
    };
    double x = 0, y = 0;  // baseline point in view-box units
    double fontSize = 12; // the em, in view-box units
    bool bold = false;
    bool italic = false;
    Anchor anchor = Anchor::Start;
    wxColour fill = *wxBLACK;
    std::string content;     // UTF-8, entities resolved; the lines joined by blanks
    std::vector<Line> lines; // one line without <tspan> children
};

// The root's width and height attributes (falling back to the view box).
SvgBox SvgSize(std::string_view svg);
// The root's viewBox (falling back to 0 0 width height).
SvgBox SvgViewBox(std::string_view svg);
// Every <text> element in document order. Its <tspan> children are its lines, placed by their x and y or dy
// (user units or em) from the line before; other nesting is not supported.
std::vector<SvgText> ParseSvgTexts(std::string_view svg);

} // namespace resources
