// The SVG files of shell/resources/, compiled in by the build.
#pragma once

#include <string_view>
#include <vector>

namespace resources {

struct EmbeddedSvg {
    std::string_view name; // file name without .svg, the resource name
    std::string_view svg;  // UTF-8 SVG text
};

const std::vector<EmbeddedSvg>& EmbeddedSvgs();

} // namespace resources
