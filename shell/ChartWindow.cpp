#include "ChartWindow.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <wx/dcbuffer.h>
#include <wx/graphics.h>
#include <wx/settings.h>

#include "Cp1252.h"

namespace {

// Room around the plot, in multiples of the font's line height.
constexpr double kGapLines = 0.4;
// A tick label needs at least this many line heights of plot between it and the next.
constexpr double kLinesPerYTick = 2.2;

wxColour Mix(const wxColour& a, const wxColour& b, double shareOfB) {
    auto channel = [shareOfB](unsigned char x, unsigned char y) {
        return static_cast<unsigned char>(std::lround(x + (y - x) * shareOfB));
    };
    return wxColour(channel(a.Red(), b.Red()), channel(a.Green(), b.Green()), channel(a.Blue(), b.Blue()));
}

// The theme's colours for the chart; the data line is a blue that stands out on the theme's background.
struct Palette {
    wxColour background, text, axis, grid, line;
};

Palette ThemePalette() {
    Palette palette;
    palette.background = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    palette.text = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    palette.axis = Mix(palette.background, palette.text, 0.6);
    palette.grid = Mix(palette.background, palette.text, 0.15);
    const bool darkBackground = palette.background.GetLuminance() < 0.5;
    palette.line = darkBackground ? wxColour(110, 180, 255) : wxColour(0, 90, 190);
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

void CChartWindow::Clear() {
    m_series.Clear();
    Refresh();
}

wxSize CChartWindow::DoGetBestClientSize() const {
    // Small enough to fit the pages' free space at the window's first size; the sizers give it the rest.
    const int line = GetCharHeight();
    return wxSize(line * 12, line * 5);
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
    gc->SetFont(font, palette.text);
    auto extent = [&gc](const wxString& text) {
        wxDouble width = 0, height = 0;
        gc->GetTextExtent(text, &width, &height);
        return wxSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
    };
    const double line = extent("0").y;
    const double gap = line * kGapLines;

    if (m_series.Empty()) {
        gc->SetFont(font, palette.axis);
        const wxString text = cp1252::ToWx(m_emptyText);
        const wxSize textSize = extent(text);
        gc->DrawText(text, (size.x - textSize.x) / 2.0, (size.y - textSize.y) / 2.0);
        return;
    }

    // The plot leaves room for half a label above (the top tick's), the tick labels left and below; the unit
    // sits in the corner below the temperature labels, the x title at the right end below the plot.
    const double top = line / 2 + gap;
    const double bottom = line + 2 * gap;
    const double plotHeight = size.y - top - bottom;
    if (line < 1 || plotHeight < line) {
        return;
    }
    const chart::Axis y = m_series.Y(std::max(1, static_cast<int>(plotHeight / (line * kLinesPerYTick))));
    const wxString unit = cp1252::ToWx("\xB0"
                                       "C");
    double labelWidth = extent(unit).x;
    for (const chart::Tick& tick : y.ticks) {
        labelWidth = std::max<double>(labelWidth, extent(cp1252::ToWx(tick.label)).x);
    }
    const double left = labelWidth + 2 * gap;
    const double right = gap + extent("00").x;
    const double plotWidth = size.x - left - right;
    if (plotWidth < line) {
        return;
    }
    const wxString xTitle = m_series.XTitle();
    const double xTitleWidth = xTitle.empty() ? 0.0 : extent(xTitle).x;
    // Room for a label as wide as the widest the axis can have, and some space between two.
    const double xLabelWidth =
        extent(m_series.Kind() == chart::XAxis::ClockTime
                   ? wxString("00:00:00")
                   : wxString('0', std::to_string(std::lround(m_series.Points().back().x)).size()))
            .x;
    const chart::Axis x = m_series.X(
        std::max(1, static_cast<int>((plotWidth - xTitleWidth) / (std::max(1.0, xLabelWidth) * 1.6))));

    auto toX = [&](double value) { return left + (value - x.range.low) / x.range.Span() * plotWidth; };
    auto toY = [&](double value) { return top + (y.range.high - value) / y.range.Span() * plotHeight; };

    // Grid and tick labels.
    gc->SetPen(wxPen(palette.grid, 1));
    for (const chart::Tick& tick : y.ticks) {
        const double py = toY(tick.value);
        gc->StrokeLine(left, py, left + plotWidth, py);
        const wxString text = cp1252::ToWx(tick.label);
        const wxSize textSize = extent(text);
        gc->DrawText(text, left - gap - textSize.x, py - textSize.y / 2.0);
    }
    const double belowPlot = top + plotHeight + gap;
    const double xTitleLeft = size.x - xTitleWidth - gap;
    for (const chart::Tick& tick : x.ticks) {
        const double px = toX(tick.value);
        gc->StrokeLine(px, top, px, top + plotHeight);
        const wxString text = cp1252::ToWx(tick.label);
        const wxSize textSize = extent(text);
        const double labelX =
            std::clamp(px - textSize.x / 2.0, 0.0, size.x - static_cast<double>(textSize.x));
        if (xTitleWidth == 0 || labelX + textSize.x + gap < xTitleLeft) {
            gc->DrawText(text, labelX, belowPlot);
        }
    }
    gc->SetFont(font, palette.axis);
    gc->DrawText(unit, left - gap - extent(unit).x, belowPlot);
    if (!xTitle.empty()) {
        gc->DrawText(xTitle, xTitleLeft, belowPlot);
    }
    gc->SetFont(font, palette.text);
    gc->SetPen(wxPen(palette.axis, 1));
    gc->SetBrush(*wxTRANSPARENT_BRUSH);
    gc->DrawRectangle(left, top, plotWidth, plotHeight);

    // The points, joined in the order they came (thinned to what the plot's pixel columns can show).
    const std::vector<chart::Point> points = m_series.DrawnPoints(static_cast<int>(plotWidth));
    wxGraphicsPath path = gc->CreatePath();
    path.MoveToPoint(toX(points.front().x), toY(points.front().celsius));
    for (const chart::Point& point : points) {
        path.AddLineToPoint(toX(point.x), toY(point.celsius));
    }
    gc->SetPen(wxPen(palette.line, 2));
    gc->StrokePath(path);
    gc->SetBrush(wxBrush(palette.line));
    gc->SetPen(*wxTRANSPARENT_PEN);
    const double dot = line / 6;
    if (points.size() * dot * 4 < plotWidth) {
        for (const chart::Point& point : points) {
            gc->DrawEllipse(toX(point.x) - dot, toY(point.celsius) - dot, 2 * dot, 2 * dot);
        }
    }

    // The newest value, on a patch of background beside its point (right of it, left when there is no room),
    // kept inside the plot.
    const chart::Point& newest = points.back();
    const double nx = toX(newest.x);
    const double ny = toY(newest.celsius);
    gc->DrawEllipse(nx - 2 * dot, ny - 2 * dot, 4 * dot, 4 * dot);
    const wxString label = cp1252::ToWx(m_series.NewestLabel());
    gc->SetFont(font.Bold(), palette.text);
    const wxSize labelSize = extent(label);
    const double boxWidth = labelSize.x + 2 * gap;
    const double boxHeight = labelSize.y + gap;
    double boxX = nx + 2 * dot + gap;
    if (boxX + boxWidth > left + plotWidth - gap) {
        boxX = nx - 2 * dot - gap - boxWidth;
    }
    boxX = std::max(boxX, left + gap);
    const double boxY =
        std::clamp(ny - boxHeight / 2, top + 1, std::max(top + 1, top + plotHeight - 1 - boxHeight));
    gc->SetBrush(wxBrush(
        wxColour(palette.background.Red(), palette.background.Green(), palette.background.Blue(), 220)));
    gc->SetPen(wxPen(palette.line, 1));
    gc->DrawRoundedRectangle(boxX, boxY, boxWidth, boxHeight, gap);
    gc->DrawText(label, boxX + gap, boxY + gap / 2);
}
