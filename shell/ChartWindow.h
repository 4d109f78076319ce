// A temperature chart: axes with their ticks, the points joined by lines and the newest value labelled, drawn
// with wxGraphicsContext from the chart model. Colours come from the system theme and sizes from the font, so
// the chart reads in light and dark themes and on 1x and 2x screens; it redraws at every size it is given.
#pragma once

#include <string>

#include <wx/window.h>

#include "ChartModel.h"

class CChartWindow : public wxWindow {
public:
    // `emptyText` (8-bit) is shown while there are no points.
    CChartWindow(wxWindow* parent, chart::XAxis axis, std::string emptyText);

    void Add(chart::Point point);
    void SetSeries(chart::CSeries series);
    void Clear();
    const chart::CSeries& Series() const { return m_series; }

protected:
    wxSize DoGetBestClientSize() const override;

private:
    void OnPaint(wxPaintEvent& event);

    chart::CSeries m_series;
    std::string m_emptyText;
};
