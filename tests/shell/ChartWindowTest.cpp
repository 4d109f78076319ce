// The chart window draws whatever size the sizers give it: from nothing to a full screen, with no points, one
// point or many, without a wx assert (which the test main turns into a failure) and with the data drawn.
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include "../workflows/ChartLayoutChecks.h"
#include "ChartWindow.h"
#include "GuiTest.h"
#include "ShellFixture.h"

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
        // At a size with room for it, the empty text, the axes and the line all leave ink. The server draws
        // when it gets to it, which on a busy machine can be after a short pump.
        const double least = shown.Empty() ? 0.0005 : 0.005;
        guitest::WaitUntil([&] { return InkShare(chart) > least; }, 2s);
        EXPECT_GT(InkShare(chart), least) << shown.Points().size() << " points";
        // A strip too low for a plot still shows a line of text: the empty text or the newest value.
        chart->SetSize(640, 30);
        chart->Refresh();
        chart->Update();
        guitest::WaitUntil([&] { return InkShare(chart) > 0.002; }, 2s);
        EXPECT_FALSE(chart->CurrentLayout().HasPlot());
        EXPECT_GT(InkShare(chart), 0.002) << shown.Points().size() << " points in a strip";
    }
}

// The layout the window draws, in its real font: labels apart, inside the window and off the plot, and three
// temperature ticks at least.
void ExpectReadable(const CChartWindow* chart) {
    const chart::Layout layout = chart->CurrentLayout();
    const wxSize size = chart->GetClientSize();
    ExpectLabelsApart(layout, size.x, size.y);
    EXPECT_GE(layout.yLabels.size(), 3u);
}

// In a page's sizer below rows of fixed height, the chart keeps its least size; there and larger, in the
// real font, every tick keeps its label and no label touches another or the plot.
TEST_F(ChartWindowTest, KeepsItsLeastSizeWithItsLabelsApart) {
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "chart", wxPoint(0, 0), wxSize(640, 300));
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    constexpr int kRowsAbove = 240;
    sizer->Add(0, kRowsAbove);
    CChartWindow* chart = new CChartWindow(frame, chart::XAxis::ClockTime, "no measurements yet");
    chart->SetFont(wxFont(8, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Arial"));
    sizer->Add(chart, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();

    chart::CSeries session(chart::XAxis::ClockTime);
    for (int i = 0; i < 7; ++i) {
        session.Add({1797152400.0 + 2 * i + (i > 3 ? 78 : 0), 22.5 + i * 0.5});
    }
    chart::CSeries samples(chart::XAxis::Sample);
    chart::CSeries minutes(chart::XAxis::Minutes);
    for (int i = 1; i <= 150; ++i) {
        samples.Add({static_cast<double>(i), 20.0 + (i % 40) * 0.1});
        minutes.Add({5.0 + 15 * i, -20.0 + (i % 40) * 2.5});
    }
    for (const chart::CSeries& shown : {session, samples, minutes}) {
        chart->SetSeries(shown);
        const wxSize least = chart->GetMinSize();
        SCOPED_TRACE(testing::Message()
                     << "x title \"" << shown.XTitle() << "\", least " << least.x << "x" << least.y);
        EXPECT_GE(sizer->CalcMin().y, kRowsAbove + least.y);
        const int fitting = sizer->ComputeFittingClientSize(frame).y;
        for (const int height : {fitting, fitting + 250}) {
            frame->SetClientSize(640, height);
            frame->Layout();
            guitest::Pump(20ms);
            EXPECT_GE(chart->GetSize().y, least.y);
            ExpectReadable(chart);
        }
    }
}

// The main window at its default size gives both charts at least their least size, inside their pages.
TEST_F(MainWindowTest, ChartsKeepTheirLeastSizeInTheDefaultWindow) {
    chart::CSeries session(chart::XAxis::ClockTime);
    for (int i = 0; i < 7; ++i) {
        session.Add({1797152400.0 + 2 * i + (i > 3 ? 78 : 0), 22.5 + i * 0.5});
    }
    frame->m_chartMeasurements->SetSeries(session);
    // The statistics beside the chart, at their longest: with errors against a reference and limits.
    frame->m_textCtrlReference->ChangeValue("23.0");
    frame->m_textCtrlLowerLimit->ChangeValue("22.8");
    frame->m_textCtrlUpperLimit->ChangeValue("24.0");
    for (const chart::Point& point : session.Points()) {
        frame->m_sessionReadings.push_back({point.x, point.celsius, point.celsius - 23.0});
    }
    frame->ShowEvaluations();
    chart::CSeries log(chart::XAxis::Sample);
    for (int i = 1; i <= 150; ++i) {
        log.Add({static_cast<double>(i), 20.0 + (i % 40) * 0.1});
    }
    frame->m_chartLog->SetSeries(log);
    for (const int page : {1, 2}) {
        // GTK gives a page's fields their whole height some time after the page first shows.
        frame->m_notebook->SetSelection(page);
        guitest::Pump(500ms);
        CChartWindow* chart = page == 1 ? frame->m_chartMeasurements : frame->m_chartLog;
        SCOPED_TRACE(chart->Series().XTitle());
        const wxSize least = chart->GetMinSize();
        EXPECT_GE(chart->GetSize().x, least.x);
        EXPECT_GE(chart->GetSize().y, least.y);
        const wxRect inPage(chart->GetParent()->GetClientSize());
        EXPECT_TRUE(inPage.Contains(chart->GetRect()))
            << "page " << inPage.width << "x" << inPage.height << ", chart at " << chart->GetRect().x << ","
            << chart->GetRect().y << " " << chart->GetSize().x << "x" << chart->GetSize().y;
        ExpectReadable(chart);
    }
}

} // namespace
