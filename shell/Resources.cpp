#include "Resources.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/module.h>

#include "EmbeddedSvg.h"
#include "SvgText.h"

namespace resources {

namespace {

const EmbeddedSvg* Find(std::string_view name) {
    for (const EmbeddedSvg& file : EmbeddedSvgs()) {
        if (file.name == name) {
            return &file;
        }
    }
    return nullptr;
}

// Draws the text elements of an SVG over its shapes. nanosvg, which renders the shapes, skips text.
class TextOverlayBundle : public wxBitmapBundleImpl {
public:
    TextOverlayBundle(std::string_view svg, const wxSize& defaultSize)
        : m_svg(svg), m_defaultSize(defaultSize), m_texts(ParseSvgTexts(svg)), m_viewBox(SvgViewBox(svg)),
          m_shapes(wxBitmapBundle::FromSVG(m_svg.c_str(), defaultSize)) {}

    wxSize GetDefaultSize() const override { return m_defaultSize; }

    wxSize GetPreferredBitmapSizeAtScale(double scale) const override {
        return wxSize(wxRound(m_defaultSize.x * scale), wxRound(m_defaultSize.y * scale));
    }

    wxBitmap GetBitmap(const wxSize& size) override {
        auto cached = m_cache.find({size.x, size.y});
        if (cached != m_cache.end()) {
            return cached->second;
        }
        wxBitmap bitmap = m_shapes.GetBitmap(size);
        if (bitmap.IsOk() && !m_texts.empty() && m_viewBox.width > 0 && m_viewBox.height > 0) {
            // A bitmap drawn for a high-DPI screen carries its scale, and a DC on it would count in logical
            // pixels; the texts are placed in the bitmap's own pixels.
            const double scale = bitmap.GetScaleFactor();
            bitmap.SetScaleFactor(1.0);
            DrawTexts(bitmap, size);
            bitmap.SetScaleFactor(scale);
        }
        m_cache[{size.x, size.y}] = bitmap;
        return bitmap;
    }

private:
    void DrawTexts(wxBitmap& bitmap, const wxSize& size) const {
        wxMemoryDC dc(bitmap);
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
        if (!gc) {
            return;
        }
        gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
        const double scaleX = size.x / m_viewBox.width;
        const double scaleY = size.y / m_viewBox.height;
        for (const SvgText& text : m_texts) {
            if (!(text.fontSize > 0)) {
                continue;
            }
            // The font's em is the text's font-size, as SVG has it. Text on a bitmap is laid out at 96 pixels
            // per inch, whatever the screen.
            wxFont font(wxFontInfo().FaceName("Arial").Bold(text.bold).Italic(text.italic));
            font.SetFractionalPointSize(text.fontSize * scaleY * 72.0 / 96.0);
            gc->SetFont(font, text.fill);
            for (const SvgText::Line& line : text.lines) {
                const wxString label = wxString::FromUTF8(line.content.data(), line.content.size());
                double width = 0, height = 0, descent = 0, leading = 0;
                gc->GetTextExtent(label, &width, &height, &descent, &leading);
                double left = (line.x - m_viewBox.x) * scaleX;
                if (text.anchor == SvgText::Anchor::Middle) {
                    left -= width / 2;
                } else if (text.anchor == SvgText::Anchor::End) {
                    left -= width;
                }
                const double baseline = (line.y - m_viewBox.y) * scaleY;
                gc->DrawText(label, left, baseline - (height - descent));
            }
        }
    }

    std::string m_svg;
    wxSize m_defaultSize;
    std::vector<SvgText> m_texts;
    SvgBox m_viewBox;
    wxBitmapBundle m_shapes;
    std::map<std::pair<int, int>, wxBitmap> m_cache;
};

// Bundles and the application's icons, made once per name and size: every window asks for the same ones.
struct RenderCache {
    std::map<std::pair<std::string, std::pair<int, int>>, wxBitmapBundle, std::less<>> bundles;
    std::optional<wxIconBundle> appIcons;
};
RenderCache* g_cache = nullptr;

RenderCache& Cache() {
    if (g_cache == nullptr) {
        g_cache = new RenderCache;
    }
    return *g_cache;
}

// Lets the rendered pictures go while the toolkit still runs.
class RenderCacheModule : public wxModule {
public:
    bool OnInit() override { return true; }
    void OnExit() override {
        delete g_cache;
        g_cache = nullptr;
    }

private:
    wxDECLARE_DYNAMIC_CLASS(RenderCacheModule);
};
wxIMPLEMENT_DYNAMIC_CLASS(RenderCacheModule, wxModule);

} // namespace

std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const EmbeddedSvg& file : EmbeddedSvgs()) {
        names.emplace_back(file.name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool Exists(std::string_view name) {
    return Find(name) != nullptr;
}

wxSize NaturalSize(std::string_view name) {
    const EmbeddedSvg* file = Find(name);
    if (!file) {
        return wxDefaultSize;
    }
    const SvgBox box = SvgSize(file->svg);
    return wxSize(wxRound(box.width), wxRound(box.height));
}

wxBitmapBundle Bundle(std::string_view name, const wxSize& size) {
    const EmbeddedSvg* file = Find(name);
    if (!file) {
        return wxBitmapBundle();
    }
    auto& bundles = Cache().bundles;
    const auto key = std::make_pair(std::string(name), std::make_pair(size.x, size.y));
    auto cached = bundles.find(key);
    if (cached == bundles.end()) {
        cached = bundles.emplace(key, wxBitmapBundle::FromImpl(new TextOverlayBundle(file->svg, size))).first;
    }
    return cached->second;
}

wxBitmapBundle Bundle(std::string_view name) {
    return Bundle(name, NaturalSize(name));
}

wxBitmap Bitmap(std::string_view name, const wxSize& size) {
    const wxBitmapBundle bundle = Bundle(name, size);
    return bundle.IsOk() ? bundle.GetBitmap(size) : wxBitmap();
}

wxIcon Icon(std::string_view name, const wxSize& size) {
    const wxBitmap bitmap = Bitmap(name, size);
    wxIcon icon;
    if (bitmap.IsOk()) {
        icon.CopyFromBitmap(bitmap);
    }
    return icon;
}

wxIconBundle AppIcons() {
    std::optional<wxIconBundle>& icons = Cache().appIcons;
    if (!icons) {
        icons.emplace();
        for (int edge : {16, 24, 32, 48, 64, 128, 256}) {
            icons->AddIcon(Icon("APPICON", wxSize(edge, edge)));
        }
    }
    return *icons;
}

} // namespace resources
