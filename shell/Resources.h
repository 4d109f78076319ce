// Icons and pictures of the program, drawn as SVG and compiled in, looked up by their resource names
// ("APPICON", "ICO_CONNECT_ON", "BMP_FLOWCHART", ...). Bundles render at any size, so tools and pictures stay
// sharp on high-DPI screens. Texts inside the pictures are drawn in Arial over the rendered shapes, their
// font-size the em as SVG has it, each <tspan> a line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <wx/bmpbndl.h>
#include <wx/iconbndl.h>

namespace resources {

// All resource names, in name order.
std::vector<std::string> Names();

// Whether a resource of this name exists.
bool Exists(std::string_view name);

// The size the picture was drawn for (icons: 32x32, 16x16 or 128x128; BMP_FLOWCHART 555x58; BMP_ORVANE_LOGO
// 326x144). wxDefaultSize for an unknown name.
wxSize NaturalSize(std::string_view name);

// The picture as a bundle whose default (100% scale) size is `size`; invalid for an unknown name.
wxBitmapBundle Bundle(std::string_view name, const wxSize& size);
// The same at its natural size.
wxBitmapBundle Bundle(std::string_view name);

// One rendering of exactly `size` pixels; invalid for an unknown name.
wxBitmap Bitmap(std::string_view name, const wxSize& size);
wxIcon Icon(std::string_view name, const wxSize& size);

// APPICON at the sizes window managers ask for, for SetIcons().
wxIconBundle AppIcons();

} // namespace resources
