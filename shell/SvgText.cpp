#include "SvgText.h"

#include <cstdlib>
#include <optional>

namespace resources {

namespace {

// The opening tag of the root <svg> element.
std::string_view RootTag(std::string_view svg) {
    const size_t start = svg.find("<svg");
    if (start == std::string_view::npos) {
        return {};
    }
    const size_t end = svg.find('>', start);
    return svg.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

std::optional<std::string> Attribute(std::string_view tag, std::string_view name) {
    size_t pos = 0;
    while ((pos = tag.find(name, pos)) != std::string_view::npos) {
        const bool wordStart =
            pos > 0 && (tag[pos - 1] == ' ' || tag[pos - 1] == '\n' || tag[pos - 1] == '\t');
        const size_t eq = pos + name.size();
        if (wordStart && eq + 1 < tag.size() && tag[eq] == '=' &&
            (tag[eq + 1] == '"' || tag[eq + 1] == '\'')) {
            const char quote = tag[eq + 1];
            const size_t close = tag.find(quote, eq + 2);
            if (close == std::string_view::npos) {
                return std::nullopt;
            }
            return std::string(tag.substr(eq + 2, close - eq - 2));
        }
        pos = eq;
    }
    return std::nullopt;
}

double Number(const std::optional<std::string>& text, double fallback) {
    if (!text) {
        return fallback;
    }
    char* end = nullptr;
    const double value = std::strtod(text->c_str(), &end);
    return end == text->c_str() ? fallback : value;
}

// Entities that the drawings use: the five XML ones and numeric references.
std::string ResolveEntities(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const size_t semi = text.find(';', i);
        if (semi == std::string_view::npos) {
            out += text.substr(i);
            break;
        }
        const std::string_view entity = text.substr(i + 1, semi - i - 1);
        unsigned long code = 0;
        if (entity == "amp") {
            code = '&';
        } else if (entity == "lt") {
            code = '<';
        } else if (entity == "gt") {
            code = '>';
        } else if (entity == "quot") {
            code = '"';
        } else if (entity == "apos") {
            code = '\'';
        } else if (entity.size() > 1 && entity[0] == '#') {
            const std::string digits(entity.substr(entity[1] == 'x' ? 2 : 1));
            code = std::strtoul(digits.c_str(), nullptr, entity[1] == 'x' ? 16 : 10);
        }
        if (code == 0 || code > 0x10FFFF) {
            out += text.substr(i, semi - i + 1);
        } else if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
        i = semi;
    }
    return out;
}

// A length in user units, or in em of `fontSize` with the suffix "em".
double Length(const std::optional<std::string>& text, double fontSize, double fallback) {
    const double value = Number(text, fallback);
    return text && text->size() > 2 && text->compare(text->size() - 2, 2, "em") == 0 ? value * fontSize
                                                                                     : value;
}

// The lines of a <text> element's `body`: each <tspan> child one, placed from the one before; without any,
// the whole body at the element's point.
std::vector<SvgText::Line> Lines(std::string_view body, const SvgText& text) {
    std::vector<SvgText::Line> lines;
    SvgText::Line previous{text.x, text.y, {}};
    size_t pos = 0;
    while ((pos = body.find("<tspan", pos)) != std::string_view::npos) {
        const size_t tagEnd = body.find('>', pos);
        const size_t close = tagEnd == std::string_view::npos ? tagEnd : body.find("</tspan>", tagEnd);
        if (close == std::string_view::npos) {
            break;
        }
        const std::string_view tag = body.substr(pos, tagEnd - pos);
        SvgText::Line line;
        line.x = Number(Attribute(tag, "x"), previous.x);
        line.y = Number(Attribute(tag, "y"), previous.y) + Length(Attribute(tag, "dy"), text.fontSize, 0);
        line.content = ResolveEntities(body.substr(tagEnd + 1, close - tagEnd - 1));
        lines.push_back(line);
        previous = line;
        pos = close + 8;
    }
    if (lines.empty() && body.find('<') == std::string_view::npos) {
        lines.push_back({text.x, text.y, ResolveEntities(body)});
    }
    return lines;
}

} // namespace

SvgBox SvgViewBox(std::string_view svg) {
    const std::string_view root = RootTag(svg);
    SvgBox box;
    if (const auto viewBox = Attribute(root, "viewBox")) {
        const char* p = viewBox->c_str();
        char* end = nullptr;
        double values[4] = {};
        for (double& value : values) {
            value = std::strtod(p, &end);
            p = end;
            while (*p == ',' || *p == ' ') {
                ++p;
            }
        }
        box = {values[0], values[1], values[2], values[3]};
    }
    if (box.width <= 0 || box.height <= 0) {
        box = {0, 0, Number(Attribute(root, "width"), 0), Number(Attribute(root, "height"), 0)};
    }
    return box;
}

SvgBox SvgSize(std::string_view svg) {
    const std::string_view root = RootTag(svg);
    const SvgBox viewBox = SvgViewBox(svg);
    return {0, 0, Number(Attribute(root, "width"), viewBox.width),
            Number(Attribute(root, "height"), viewBox.height)};
}

std::vector<SvgText> ParseSvgTexts(std::string_view svg) {
    std::vector<SvgText> texts;
    size_t pos = 0;
    while ((pos = svg.find("<text", pos)) != std::string_view::npos) {
        const size_t tagEnd = svg.find('>', pos);
        if (tagEnd == std::string_view::npos) {
            break;
        }
        const size_t close = svg.find("</text>", tagEnd);
        if (close == std::string_view::npos) {
            break;
        }
        const std::string_view tag = svg.substr(pos, tagEnd - pos);
        SvgText text;
        text.x = Number(Attribute(tag, "x"), 0);
        text.y = Number(Attribute(tag, "y"), 0);
        text.fontSize = Number(Attribute(tag, "font-size"), 12);
        const auto weight = Attribute(tag, "font-weight");
        text.bold = weight && (*weight == "bold" || Number(weight, 400) >= 600);
        const auto style = Attribute(tag, "font-style");
        text.italic = style && *style == "italic";
        if (const auto anchor = Attribute(tag, "text-anchor")) {
            text.anchor = *anchor == "middle" ? SvgText::Anchor::Middle
                          : *anchor == "end"  ? SvgText::Anchor::End
                                              : SvgText::Anchor::Start;
        }
        if (const auto fill = Attribute(tag, "fill")) {
            const wxColour colour(wxString::FromUTF8(fill->c_str()));
            if (colour.IsOk()) {
                text.fill = colour;
            }
        }
        const std::string_view body = svg.substr(tagEnd + 1, close - tagEnd - 1);
        text.lines = Lines(body, text);
        for (const SvgText::Line& line : text.lines) {
            text.content += (text.content.empty() ? "" : " ") + line.content;
        }
        texts.push_back(std::move(text));
        pos = close + 7;
    }
    return texts;
}

} // namespace resources
