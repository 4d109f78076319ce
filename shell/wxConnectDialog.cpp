#include "wxConnectDialog.h"

#include <algorithm>

#include <wx/sizer.h>

#include "Backend.h"
#include "Resources.h"

namespace {

wxFont Arial(int points, wxFontWeight weight) {
    return wxFont(points, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, weight, false, "Arial");
}

// A bus address field wide enough for three digits ("063") in its own font. GTK entries add padding and a
// frame around the text, so a fixed 32 pixels would cut the last digit; their real size is known only once
// the entry is realized, so the field widens then and the dialog fits itself to it again.
wxTextCtrl* NewAddressField(wxDialog* dialog) {
    wxTextCtrl* field = new wxTextCtrl(dialog, wxID_ANY);
    auto fitThreeDigits = [field] {
        const wxSize needed = field->GetSizeFromTextSize(field->GetTextExtent("000"));
        if (field->GetMinSize().x >= needed.x) {
            return false;
        }
        field->SetMinSize(wxSize(needed.x, -1));
        return true;
    };
    fitThreeDigits();
    field->Bind(wxEVT_CREATE, [field, dialog, fitThreeDigits](wxWindowCreateEvent& event) {
        event.Skip();
        if (event.GetWindow() == field && fitThreeDigits() && dialog->GetSizer()) {
            dialog->GetSizer()->SetSizeHints(dialog);
        }
    });
    return field;
}

} // namespace

wxConnectDialog::wxConnectDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                                 const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style) {
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    const int normalPoints = wxNORMAL_FONT->GetPointSize();
    SetFont(Arial(normalPoints, wxFONTWEIGHT_NORMAL));

    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);

    m_bitmapState =
        new wxStaticBitmap(this, wxID_ANY, resources::Bundle("ICO_CONNECT_SEARCH", wxSize(128, 128)));
    sizer->Add(m_bitmapState, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);

    m_textCtrlState = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                     wxSUNKEN_BORDER | wxTE_RICH | wxTE_CENTER | wxTE_READONLY);
    m_textCtrlState->SetFont(Arial(12, wxFONTWEIGHT_BOLD));
    sizer->Add(m_textCtrlState, 1, wxALL | wxEXPAND, 5);

    m_gaugeScan = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxSize(-1, 20), wxGA_HORIZONTAL);
    m_gaugeScan->SetValue(0);
    sizer->Add(m_gaugeScan, 0, wxALL | wxEXPAND, 5);

    wxBoxSizer* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    m_buttonScan = new wxButton(this, wxID_ANY, "Scan", wxDefaultPosition, wxSize(-1, 40));
    m_buttonScan->SetFont(Arial(12, wxFONTWEIGHT_BOLD));
    buttonRow->Add(m_buttonScan, 1, wxALL, 5);
    m_buttonOK = new wxButton(this, wxID_ANY, "OK", wxDefaultPosition, wxSize(-1, 40));
    m_buttonOK->SetFont(Arial(12, wxFONTWEIGHT_BOLD));
    buttonRow->Add(m_buttonOK, 1, wxALL, 5);
    sizer->Add(buttonRow, 0, wxEXPAND, 5);

    wxGridSizer* makers = new wxGridSizer(0, 3, 0, 0);
    for (const ReaderBackend* backend : ReaderBackends()) {
        if (backend->makerBox.label != nullptr) {
            m_makerBoxes.push_back({backend, nullptr});
        }
    }
    std::stable_sort(m_makerBoxes.begin(), m_makerBoxes.end(), [](const auto& a, const auto& b) {
        return a.backend->makerBox.cell < b.backend->makerBox.cell;
    });
    for (MakerCheckBox& maker : m_makerBoxes) {
        maker.box = new wxCheckBox(this, wxID_ANY, maker.backend->makerBox.label);
        makers->Add(maker.box, 0, wxALL, 5);
    }
    sizer->Add(makers, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);

    wxBoxSizer* addressRow = new wxBoxSizer(wxHORIZONTAL);
    addressRow->SetMinSize(wxSize(-1, 10));
    addressRow->Add(10, 0, 0, 0, 5);
    m_staticTextDeviceAddr = new wxStaticText(this, wxID_ANY, "Device addr.");
    m_staticTextDeviceAddr->SetFont(Arial(normalPoints, wxFONTWEIGHT_BOLD));
    m_staticTextDeviceAddr->SetToolTip("Tarnet address of the connected device");
    addressRow->Add(m_staticTextDeviceAddr, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_textCtrlDeviceAddr = NewAddressField(this);
    m_textCtrlDeviceAddr->SetToolTip("Tarnet address of the connected device");
    addressRow->Add(m_textCtrlDeviceAddr, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    addressRow->Add(10, 0, 0, 0, 5);
    m_staticTextPcAddr = new wxStaticText(this, wxID_ANY, "PC addr.");
    m_staticTextPcAddr->SetFont(Arial(normalPoints, wxFONTWEIGHT_BOLD));
    m_staticTextPcAddr->SetToolTip("Tarnet address of this PC");
    addressRow->Add(m_staticTextPcAddr, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_textCtrlPcAddr = NewAddressField(this);
    m_textCtrlPcAddr->SetToolTip("Tarnet address of this PC");
    addressRow->Add(m_textCtrlPcAddr, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    addressRow->Add(20, 0, 1, wxEXPAND, 5);
    sizer->Add(addressRow, 0, wxEXPAND, 5);

    SetSizer(sizer);
    Layout();
    sizer->Fit(this);
    Centre(wxBOTH);

    ConnectHandlers(true);
}

wxCheckBox* wxConnectDialog::MakerBoxOf(int backend) const {
    for (const MakerCheckBox& maker : m_makerBoxes) {
        if (maker.backend->number == backend) {
            return maker.box;
        }
    }
    return nullptr;
}

wxConnectDialog::~wxConnectDialog() {
    ConnectHandlers(false);
}

void wxConnectDialog::ConnectHandlers(bool bind) {
    auto link = [bind](wxEvtHandler* source, const auto& type, auto handler, wxConnectDialog* sink) {
        if (bind) {
            source->Bind(type, handler, sink);
        } else {
            source->Unbind(type, handler, sink);
        }
    };
    link(this, wxEVT_CLOSE_WINDOW, &wxConnectDialog::OnClose, this);
    link(m_buttonScan, wxEVT_BUTTON, &wxConnectDialog::OnScan, this);
    link(m_buttonOK, wxEVT_BUTTON, &wxConnectDialog::OnOK, this);
    for (const MakerCheckBox& maker : m_makerBoxes) {
        link(maker.box, wxEVT_CHECKBOX, &wxConnectDialog::OnCheckMaker, this);
    }
}
