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
    double x = 0, y = 0; // baseline point in view-box units
    double fontSize = 12;
    bool bold = false;
    bool italic = false;
    Anchor anchor = Anchor::Start;
    wxColour fill = *wxBLACK;
    std::string content; // UTF-8, entities resolved
};

// The root's width and height attributes (falling back to the view box).
SvgBox SvgSize(std::string_view svg);
// The root's viewBox (falling back to 0 0 width height).
SvgBox SvgViewBox(std::string_view svg);
// Every <text> element in document order; nested <tspan> elements are not supported.
std::vector<SvgText> ParseSvgTexts(std::string_view svg);

} // namespace resources
