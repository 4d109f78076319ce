#include "ChartWindow.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <wx/dcbuffer.h>
#include <wx/graphics.h>
#include <wx/settings.h>

#include "Cp1252.h"

namespace {

wxColour Mix(const wxColour& a, const wxColour& b, double shareOfB) {
    auto channel = [shareOfB](unsigned char x, unsigned char y) {
        return static_cast<unsigned char>(std::lround(x + (y - x) * shareOfB));
    };
    return wxColour(channel(a.Red(), b.Red()), channel(a.Green(), b.Green()), channel(a.Blue(), b.Blue()));
}

// The theme's colours for the chart; the data line is a blue that stands out on the theme's background, the
// limits and the points beyond them a red.
struct Palette {
    wxColour background, text, axis, grid, line, alarm;
};

Palette ThemePalette() {
    Palette palette;
    palette.background = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    palette.text = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    palette.axis = Mix(palette.background, palette.text, 0.6);
    palette.grid = Mix(palette.background, palette.text, 0.15);
    const bool darkBackground = palette.background.GetLuminance() < 0.5;
    palette.line = darkBackground ? wxColour(110, 180, 255) : wxColour(0, 90, 190);
    palette.alarm = darkBackground ? wxColour(255, 110, 100) : wxColour(200, 30, 20);
    return palette;
}

} // namespace

CChartWindow::CChartWindow(wxWindow* parent, chart::XAxis axis, std::string emptyText)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE), m_series(axis),
      m_emptyText(std::move(emptyText)) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CChartWindow::OnPaint, this);
}

void CChartWindow::Add(chart::Point point) {
    m_series.Add(point);
    Refresh();
}

void CChartWindow::SetSeries(chart::CSeries series) {
    m_series = std::move(series);
    Refresh();
}

void CChartWindow::SetLimits(const std::optional<evaluation::Limits>& limits) {
    m_limits = limits;
    Refresh();
}

std::vector<size_t> CChartWindow::OutsidePoints() const {
    std::vector<size_t> outside;
    const std::vector<chart::Point>& points = m_series.Points();
    for (size_t i = 0; m_limits && i < points.size(); ++i) {
        if (m_limits->Outside(points[i].celsius)) {
            outside.push_back(i);
        }
    }
    return outside;
}

void CChartWindow::Clear() {
    m_series.Clear();
    Refresh();
}

chart::MeasureText CChartWindow::Measure(const wxFont& font) const {
    return [this, font](const std::string& text) {
        wxCoord width = 0, height = 0;
        GetTextExtent(cp1252::ToWx(text), &width, &height, nullptr, nullptr, &font);
        return chart::TextSize{static_cast<double>(width), static_cast<double>(height)};
    };
}

double CChartWindow::MarkRadius() const {
    return GetCharHeight() / 3.0;
}

chart::Layout CChartWindow::CurrentLayout() const {
    const wxSize size = GetClientSize();
    return chart::LayOut(m_series, size.x, size.y, Measure(GetFont()), MarkRadius());
}

wxSize CChartWindow::GetMinSize() const {
    const chart::TextSize minimum = chart::MinimumSize(m_series.Kind(), Measure(GetFont()));
    const wxSize client(static_cast<int>(std::ceil(minimum.width)),
                        static_cast<int>(std::ceil(minimum.height)));
    wxSize size = ClientToWindowSize(client);
    size.IncTo(wxWindow::GetMinSize());
    return size;
}

wxSize CChartWindow::DoGetBestClientSize() const {
    // Half as high again as the least, where the pages have the room; the sizers give it the rest.
    const chart::TextSize minimum = chart::MinimumSize(m_series.Kind(), Measure(GetFont()));
    return wxSize(static_cast<int>(std::ceil(minimum.width * 1.5)),
                  static_cast<int>(std::ceil(minimum.height * 1.5)));
}

void CChartWindow::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const Palette palette = ThemePalette();
    dc.SetBackground(wxBrush(palette.background));
    dc.Clear();
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc) {
        return;
    }
    const wxSize size = GetClientSize();
    const wxFont font = GetFont();
    const chart::MeasureText measure = Measure(font);

    // Without points, or without room for a plot, a line of text in the middle: the empty text or the newest
    // value.
    const chart::Layout layout = CurrentLayout();
    if (!layout.HasPlot()) {
        const std::string text = m_series.Empty() ? m_emptyText : m_series.NewestLabel();
        gc->SetFont(font, palette.axis);
        const chart::TextSize textSize = measure(text);
        gc->DrawText(cp1252::ToWx(text), (size.x - textSize.width) / 2, (size.y - textSize.height) / 2);
        return;
    }
    const chart::Box& plot = layout.plot;
    auto draw = [&gc](const chart::PlacedText& label) {
        gc->DrawText(cp1252::ToWx(label.text), label.box.x, label.box.y);
    };

    // Grid lines at every tick, the labels that fit.
    gc->SetPen(wxPen(palette.grid, 1));
    for (const chart::Tick& tick : layout.y.ticks) {
        const double py = layout.ToY(tick.value);
        gc->StrokeLine(plot.x, py, plot.Right(), py);
    }
    for (const chart::Tick& tick : layout.x.ticks) {
        const double px = layout.ToX(tick.value);
        gc->StrokeLine(px, plot.y, px, plot.Bottom());
    }
    gc->SetFont(font, palette.text);
    for (const chart::PlacedText& label : layout.yLabels) {
        draw(label);
    }
    for (const chart::PlacedText& label : layout.xLabels) {
        draw(label);
    }
    gc->SetFont(font, palette.axis);
    draw(layout.unit);
    draw(layout.xTitle);
    gc->SetPen(wxPen(palette.axis, 1));
    gc->SetBrush(*wxTRANSPARENT_BRUSH);
    gc->DrawRectangle(plot.x, plot.y, plot.width, plot.height);

    // The points, joined in the order they came where no pause lies between them (thinned to what the
    // plot's pixel columns can show); a point on its own is a dot.
    const std::vector<std::vector<chart::Point>> runs = m_series.DrawnRuns(static_cast<int>(plot.width));
    size_t drawn = 0;
    for (const std::vector<chart::Point>& run : runs) {
        drawn += run.size();
    }
    const double dot = MarkRadius() / 2;
    const bool dots = drawn * dot * 4 < plot.width;
    gc->SetPen(wxPen(palette.line, 2));
    for (const std::vector<chart::Point>& run : runs) {
        if (run.size() < 2) {
            continue;
        }
        wxGraphicsPath path = gc->CreatePath();
        path.MoveToPoint(layout.ToX(run.front().x), layout.ToY(run.front().celsius));
        for (const chart::Point& point : run) {
            path.AddLineToPoint(layout.ToX(point.x), layout.ToY(point.celsius));
        }
        gc->StrokePath(path);
    }
    gc->SetBrush(wxBrush(palette.line));
    gc->SetPen(*wxTRANSPARENT_PEN);
    for (const std::vector<chart::Point>& run : runs) {
        if (dots || run.size() == 1) {
            for (const chart::Point& point : run) {
                gc->DrawEllipse(layout.ToX(point.x) - dot, layout.ToY(point.celsius) - dot, 2 * dot, 2 * dot);
            }
        }
    }

    // The limits inside the plot, dashed, and a ring around every point beyond them.
    if (m_limits) {
        gc->SetPen(wxPen(palette.alarm, 1, wxPENSTYLE_SHORT_DASH));
        for (const double limit : {m_limits->low, m_limits->high}) {
            if (limit >= layout.y.range.low && limit <= layout.y.range.high) {
                const double py = layout.ToY(limit);
                gc->StrokeLine(plot.x, py, plot.Right(), py);
            }
        }
        gc->SetPen(wxPen(palette.alarm, 2));
        gc->SetBrush(*wxTRANSPARENT_BRUSH);
        for (const size_t i : OutsidePoints()) {
            const chart::Point& point = m_series.Points()[i];
            gc->DrawEllipse(layout.ToX(point.x) - 3 * dot, layout.ToY(point.celsius) - 3 * dot, 6 * dot,
                            6 * dot);
        }
        gc->SetBrush(wxBrush(palette.line));
        gc->SetPen(*wxTRANSPARENT_PEN);
    }

    // The newest value, on a patch of background beside its point (right of it, left when there is no room),
    // kept inside the plot.
    const chart::Point& newest = m_series.Points().back();
    const double nx = layout.ToX(newest.x);
    const double ny = layout.ToY(newest.celsius);
    const double gap = layout.gap;
    gc->DrawEllipse(nx - 2 * dot, ny - 2 * dot, 4 * dot, 4 * dot);
    const std::string label = m_series.NewestLabel();
    const wxFont bold = font.Bold();
    gc->SetFont(bold, palette.text);
    const chart::TextSize labelSize = Measure(bold)(label);
    const double boxWidth = labelSize.width + 2 * gap;
    const double boxHeight = labelSize.height + gap;
    double boxX = nx + 2 * dot + gap;
    if (boxX + boxWidth > plot.Right() - gap) {
        boxX = nx - 2 * dot - gap - boxWidth;
    }
    boxX = std::max(boxX, plot.x + gap);
    const double boxY =
        std::clamp(ny - boxHeight / 2, plot.y + 1, std::max(plot.y + 1, plot.Bottom() - 1 - boxHeight));
    gc->SetBrush(wxBrush(
        wxColour(palette.background.Red(), palette.background.Green(), palette.background.Blue(), 220)));
    gc->SetPen(wxPen(palette.line, 1));
    gc->DrawRoundedRectangle(boxX, boxY, boxWidth, boxHeight, gap);
    gc->DrawText(cp1252::ToWx(label), boxX + gap, boxY + gap / 2);
}
