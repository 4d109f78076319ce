// A temperature chart: axes with their ticks, the points joined by lines where no pause lies between them and
// the newest value labelled, drawn with wxGraphicsContext where the chart model's layout puts them. Colours
// come from the system theme and sizes from the font, so the chart reads in light and dark themes and on 1x
// and 2x screens; it redraws at every size it is given.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <wx/window.h>

#include "ChartModel.h"
#include "SensorEvaluation.h"

class CChartWindow : public wxWindow {
public:
    // `emptyText` (8-bit) is shown while there are no points.
    CChartWindow(wxWindow* parent, chart::XAxis axis, std::string emptyText);

    void Add(chart::Point point);
    void SetSeries(chart::CSeries series);
    void Clear();
    const chart::CSeries& Series() const { return m_series; }
    // Limits to draw as lines; the points outside them are marked. Empty: none.
    void SetLimits(const std::optional<evaluation::Limits>& limits);
    // The indices of the points marked as outside the limits.
    std::vector<size_t> OutsidePoints() const;

    // Where the plot and the labels go at the window's present size and font.
    chart::Layout CurrentLayout() const;
    // Room for the plot with three temperature ticks and all labels, in the window's font; the sizers keep
    // the window at least this size.
    wxSize GetMinSize() const override;

protected:
    wxSize DoGetBestClientSize() const override;

private:
    void OnPaint(wxPaintEvent& event);
    chart::MeasureText Measure(const wxFont& font) const;
    // The radius of the newest point's mark, the largest drawn on a point.
    double MarkRadius() const;

    chart::CSeries m_series;
    std::string m_emptyText;
    std::optional<evaluation::Limits> m_limits;
};
