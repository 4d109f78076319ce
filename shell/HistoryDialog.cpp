#include "HistoryDialog.h"

#include <initializer_list>

#include "Cp1252.h"
#include "Product.h"
#include "Resources.h"

namespace {

wxTextAttr HistoryStyle(const wxColour& colour, int points, wxFontWeight weight, bool underlined) {
    return wxTextAttr(colour, wxNullColour,
                      wxFont(points, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, weight, underlined));
}

void Append(wxTextCtrl* text, const wxTextAttr& style, std::initializer_list<const char*> pieces) {
    text->SetDefaultStyle(style);
    for (const char* piece : pieces) {
        text->AppendText(cp1252::ToWx(piece));
    }
}

} // namespace

CHistoryDialog::CHistoryDialog(wxWindow* parent) : wxHistoryDialog(parent) {
    SetIcons(resources::AppIcons());
    WriteHistory(m_textCtrlHistory);
}

void CHistoryDialog::WriteHistory(wxTextCtrl* text) {
    const wxTextAttr title = HistoryStyle(*wxBLUE, 12, wxFONTWEIGHT_BOLD, true);
    const wxTextAttr heading = HistoryStyle(*wxBLACK, 10, wxFONTWEIGHT_BOLD, true);
    const wxTextAttr body = HistoryStyle(*wxBLACK, 10, wxFONTWEIGHT_NORMAL, false);

    Append(text, title, {PRODUCT_TITLE, " - History\n", "\n"});
    Append(text, heading, {"Tested Reader\n", "\n"});
    Append(text, body,
           {"  FEIG MRU200\n", "  HARTING Ha-VIS with QRD500V1.13 port\n", "  Tervik QRD500V1.3\n", "\n"});
    Append(text, heading, {"Tested Reader DLL\n", "\n"});
    Append(text, body,
           {"  FEIG FEISC 05.07.07\n", "  FEIG FECOM 02.08.04\n", "  FEIG FEUSB 03.03.05\n", "\n"});
    Append(text, heading, {"Version v1.2\n", "\n"});
    Append(text, body,
           {"  Added FEIG Reader COM & USB support\n", "  Added low level Reader functions\n",
            "  Added inventory scan (single Tag only)\n", "  Added read monitor functions\n",
            "  Added Tarnet protocol for Tervik/Harting Reader COM via USB support\n", "\n"});
    Append(text, body, {"...on development...\n"});
    text->SetInsertionPoint(0);
    text->ShowPosition(0);
}

void CHistoryDialog::OnClose(wxCloseEvent&) {
    EndModal(wxID_CANCEL);
}

void CHistoryDialog::OnOK(wxCommandEvent&) {
    EndModal(wxID_OK);
}
