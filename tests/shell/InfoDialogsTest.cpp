#include <string>

#include <wx/hyperlink.h>

#include "AboutDialog.h"
#include "HistoryDialog.h"
#include "Product.h"
#include "ShellFixture.h"

namespace {

using guitest::Text;

TEST_F(MainWindowTest, AboutShowsProductVersionAndMaker) {
    CAboutDialog* about = new CAboutDialog(frame);
    EXPECT_EQ(Text(about), "About");
    EXPECT_EQ(Text(about->m_staticTextAppName), "QZL3902 Batteryless Temperature Measurement");
    EXPECT_EQ(Text(about->m_staticTextAppVersion), std::string("Version ") + PRODUCT_VERSION);
    EXPECT_EQ(Text(about->m_staticTextCompany), "Orvane GmbH");
    EXPECT_NE(Text(about->m_staticTextAddress).find("Musterstadt"), std::string::npos);
    EXPECT_NE(Text(about->m_staticTextPhone).find("+49"), std::string::npos);
    EXPECT_TRUE(guitest::Shows(about->m_bitmapLogo, "BMP_ORVANE_LOGO"));
    EXPECT_EQ(about->m_bitmapLogo->GetBitmap().GetSize(), wxSize(326, 144));

    const std::string tip = guitest::ToolTip(about->m_bitmapLogo);
    EXPECT_EQ(std::count(tip.begin(), tip.end(), '\n'), 2) << tip;
    EXPECT_EQ(Text(about->m_hyperlink), "www.orvane.example");
    const std::string url = about->m_hyperlink->GetURL().ToStdString();
    EXPECT_EQ(url.rfind("https://www.orvane.example/", 0), 0u) << url;
    EXPECT_NE(guitest::ToolTip(about->m_hyperlink).find(".example"), std::string::npos);
    EXPECT_EQ(about->m_hyperlink->GetNormalColour().GetAsString(wxC2S_HTML_SYNTAX), "#0000FF");
    EXPECT_EQ(about->m_hyperlink->GetHoverColour().GetAsString(wxC2S_HTML_SYNTAX), "#FF0000");
    EXPECT_EQ(about->m_hyperlink->GetVisitedColour().GetAsString(wxC2S_HTML_SYNTAX), "#8080FF");
    EXPECT_EQ(about->m_staticTextAppName->GetForegroundColour(), wxColour(0, 0, 255));
    about->Destroy();
}

struct Ending {
    const char* name;
    bool byOk;
    int result;
};

TEST_F(MainWindowTest, InfoDialogsEndWithOkOrCloseBox) {
    for (const Ending& ending : {Ending{"OK", true, wxID_OK}, Ending{"close box", false, wxID_CANCEL}}) {
        SCOPED_TRACE(ending.name);
        {
            CAboutDialog* about = new CAboutDialog(frame);
            guitest::OnNextModal([&](wxDialog&) {
                ending.byOk ? guitest::Click(about->m_buttonOK) : guitest::CloseWindow(about);
            });
            EXPECT_EQ(about->ShowModal(), ending.result);
            about->Destroy();
        }
        {
            CHistoryDialog* history = new CHistoryDialog(frame);
            guitest::OnNextModal([&](wxDialog&) {
                ending.byOk ? guitest::Click(history->m_buttonOK) : guitest::CloseWindow(history);
            });
            EXPECT_EQ(history->ShowModal(), ending.result);
            history->Destroy();
        }
    }
}

const char kHistory[] = "QZL3902 Batteryless Temperature Measurement - History\n"
                        "\n"
                        "Tested Reader\n"
                        "\n"
                        "  FEIG MRU200\n"
                        "  HARTING Ha-VIS with QRD500V1.13 port\n"
                        "  Tervik QRD500V1.3\n"
                        "\n"
                        "Tested Reader DLL\n"
                        "\n"
                        "  FEIG FEISC 05.07.07\n"
                        "  FEIG FECOM 02.08.04\n"
                        "  FEIG FEUSB 03.03.05\n"
                        "\n"
                        "Version v1.2\n"
                        "\n"
                        "  Added FEIG Reader COM & USB support\n"
                        "  Added low level Reader functions\n"
                        "  Added inventory scan (single Tag only)\n"
                        "  Added read monitor functions\n"
                        "  Added Tarnet protocol for Tervik/Harting Reader COM via USB support\n"
                        "\n"
                        "...on development...\n";

TEST_F(MainWindowTest, HistoryShowsItsTextOnceFromTheTopWithItsStyles) {
    for (int open = 0; open < 2; ++open) {
        CHistoryDialog* history = new CHistoryDialog(frame);
        EXPECT_EQ(Text(history), "History");
        EXPECT_EQ(Text(history->m_textCtrlHistory), kHistory);
        EXPECT_EQ(history->m_textCtrlHistory->GetInsertionPoint(), 0);

        struct StyleCase {
            const char* at;
            wxColour colour;
            int points;
            wxFontWeight weight;
            bool underlined;
        };
        const std::string text = kHistory;
        for (const StyleCase& c : {StyleCase{"QZL3902", *wxBLUE, 12, wxFONTWEIGHT_BOLD, true},
                                   StyleCase{"Tested Reader DLL", *wxBLACK, 10, wxFONTWEIGHT_BOLD, true},
                                   StyleCase{"FEIG FECOM", *wxBLACK, 10, wxFONTWEIGHT_NORMAL, false},
                                   StyleCase{"...on", *wxBLACK, 10, wxFONTWEIGHT_NORMAL, false}}) {
            SCOPED_TRACE(c.at);
            wxTextAttr style;
            ASSERT_TRUE(history->m_textCtrlHistory->GetStyle(static_cast<long>(text.find(c.at)) + 1, style));
            EXPECT_EQ(style.GetTextColour(), c.colour);
            EXPECT_EQ(style.GetFont().GetPointSize(), c.points);
            EXPECT_EQ(style.GetFont().GetWeight(), c.weight);
            EXPECT_EQ(style.GetFont().GetUnderlined(), c.underlined);
            EXPECT_EQ(style.GetFont().GetFamily(), wxFONTFAMILY_TELETYPE);
        }
        history->Destroy();
    }
}

} // namespace
