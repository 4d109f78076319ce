// The chart window draws whatever size the sizers give it: from nothing to a full screen, with no points, one
// point or many, without a wx assert (which the test main turns into a failure) and with the data drawn.
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include "ChartWindow.h"
#include "GuiTest.h"

namespace {

using namespace std::chrono_literals;

// Share of the chart's pixels drawn in a colour other than its background.
double InkShare(CChartWindow* chart) {
    const wxSize size = chart->GetClientSize();
    wxBitmap bitmap(size);
    {
        wxMemoryDC memory(bitmap);
        wxClientDC screen(chart);
        memory.Blit(0, 0, size.x, size.y, &screen, 0, 0);
    }
    const wxImage image = bitmap.ConvertToImage();
    const unsigned char* data = image.GetData();
    size_t ink = 0;
    const size_t pixels = static_cast<size_t>(size.x) * size.y;
    for (size_t i = 0; i < pixels; ++i) {
        if (data[3 * i] != data[0] || data[3 * i + 1] != data[1] || data[3 * i + 2] != data[2]) {
            ++ink;
        }
    }
    return pixels ? static_cast<double>(ink) / pixels : 0;
}

using ChartWindowTest = guitest::GuiTest;

TEST_F(ChartWindowTest, DrawsAtEverySizeWithAnyNumberOfPoints) {
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "chart", wxPoint(0, 0), wxSize(700, 500));
    CChartWindow* chart = new CChartWindow(frame, chart::XAxis::ClockTime, "no measurements yet");
    frame->Show();
    guitest::Pump(50ms);

    std::vector<chart::CSeries> series;
    series.emplace_back(chart::XAxis::ClockTime);
    chart::CSeries one(chart::XAxis::ClockTime);
    one.Add({1797152400, 23.5});
    series.push_back(one);
    chart::CSeries many(chart::XAxis::ClockTime);
    for (int i = 0; i < 2000; ++i) {
        many.Add({1797152400.0 + 30 * i, 20 + (i % 37) * 0.5});
    }
    series.push_back(many);
    chart::CSeries log(chart::XAxis::Sample);
    log.Assign({{1, -40.0}, {2, 85.0}, {3, -40.0}});
    series.push_back(log);

    for (const chart::CSeries& shown : series) {
        chart->SetSeries(shown);
        for (const wxSize size : {wxSize(0, 0), wxSize(1, 1), wxSize(30, 12), wxSize(120, 40),
                                  wxSize(640, 61), wxSize(690, 480)}) {
            SCOPED_TRACE(testing::Message()
                         << shown.Points().size() << " points at " << size.x << "x" << size.y);
            chart->SetSize(size);
            chart->Refresh();
            chart->Update();
            guitest::Pump(10ms);
        }
        // At a size with room for it, the empty text, the axes and the line all leave ink.
        EXPECT_GT(InkShare(chart), shown.Empty() ? 0.0005 : 0.005) << shown.Points().size() << " points";
    }
}

} // namespace
