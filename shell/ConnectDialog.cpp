#include "ConnectDialog.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "CReader.h"
#include "Cp1252.h"
#include "ReaderConnection.h"
#include "Resources.h"
#include "Settings.h"

using workflows::ComScanSteps;
using workflows::kUsbScanSteps;

namespace {

// Read as strtol does with base 10: leading blanks and a sign, digits up to the first other character, 0 when
// there is none.
long AddressFieldValue(const wxTextCtrl* field) {
    const std::string text = cp1252::FromWx(field->GetValue());
    return std::strtol(text.c_str(), nullptr, 10);
}

} // namespace

CConnectDialog::CConnectDialog(wxWindow* parent, CReader* reader, RememberedSettings* remembered)
    : wxConnectDialog(parent), m_reader(reader), m_remembered(remembered) {
    SetIcons(resources::AppIcons());

    m_timerScan = new wxTimer(this);
    Bind(wxEVT_TIMER, &CConnectDialog::OnTimer, this);

    m_comStep = 0;
    m_usbStep = 0;
    m_step = 0;
    m_gaugeScan->SetValue(0);

    m_buttonOK->Enable(false);
    m_buttonScan->Enable(true);
    ShowState("Press Scan", "ICO_CONNECT_SEARCH");

    SelectMaker(CReader::BackendFeig);
    for (const MakerCheckBox& maker : m_makerBoxes) {
        maker.box->Enable(maker.backend->makerBox.offered);
    }

    m_textCtrlDeviceAddr->ChangeValue(wxString::Format("%03d", workflows::kDefaultDeviceAddress));
    m_textCtrlPcAddr->ChangeValue(wxString::Format("%03d", workflows::kDefaultPcAddress));
    ApplyRemembered();

    m_gaugeScan->SetRange(ComScanSteps(*m_reader) + kUsbScanSteps);
}

void CConnectDialog::ApplyRemembered() {
    if (m_remembered == nullptr) {
        return;
    }
    for (const MakerCheckBox& maker : m_makerBoxes) {
        if (maker.backend->makerBox.offered && m_remembered->maker == maker.backend->makerBox.label) {
            SelectMaker(maker.backend->number);
        }
    }
    if (m_remembered->deviceAddress) {
        m_textCtrlDeviceAddr->ChangeValue(wxString::Format("%03d", *m_remembered->deviceAddress));
    }
    if (m_remembered->pcAddress) {
        m_textCtrlPcAddr->ChangeValue(wxString::Format("%03d", *m_remembered->pcAddress));
    }
}

void CConnectDialog::Remember() {
    if (m_remembered == nullptr) {
        return;
    }
    for (const MakerCheckBox& maker : m_makerBoxes) {
        if (maker.backend->makerBox.offered && maker.box->IsChecked()) {
            m_remembered->maker = maker.backend->makerBox.label;
        }
    }
    // Addresses the bus cannot carry are not kept; the last good ones stay.
    const std::pair<wxTextCtrl*, std::optional<int> RememberedSettings::*> addresses[] = {
        {m_textCtrlDeviceAddr, &RememberedSettings::deviceAddress},
        {m_textCtrlPcAddr, &RememberedSettings::pcAddress}};
    for (const auto& [field, remembered] : addresses) {
        const long value = AddressFieldValue(field);
        if (workflows::BusAddressProblem("", value).empty()) {
            m_remembered->*remembered = static_cast<int>(value);
        }
    }
}

CConnectDialog::~CConnectDialog() {
    Unbind(wxEVT_TIMER, &CConnectDialog::OnTimer, this);
    delete m_timerScan;
}

void CConnectDialog::SelectMaker(int backend) {
    for (const MakerCheckBox& maker : m_makerBoxes) {
        maker.box->SetValue(maker.backend->number == backend);
    }
    m_reader->SelectScan(backend);

    // Only the bus readers take addresses.
    const ReaderBackend* row = FindBackend(backend);
    const bool busReader = row != nullptr && row->takesBusAddresses;
    for (wxTextCtrl* field : {m_textCtrlDeviceAddr, m_textCtrlPcAddr}) {
        field->SetEditable(busReader);
        field->SetBackgroundColour(wxColour(busReader ? "WHITE" : "GREY"));
        field->Refresh();
    }
}

void CConnectDialog::OnCheckMaker(wxCommandEvent& event) {
    for (const MakerCheckBox& maker : m_makerBoxes) {
        if (maker.box == event.GetEventObject()) {
            SelectMaker(maker.backend->number);
        }
    }
}

void CConnectDialog::ShowState(const wxString& text, const char* picture) {
    m_textCtrlState->ChangeValue(text);
    m_textCtrlState->SetInsertionPointEnd();
    m_bitmapState->SetBitmap(resources::Bundle(picture, wxSize(128, 128)));
}

void CConnectDialog::OnScan(wxCommandEvent&) {
    const int steps = ComScanSteps(*m_reader) + kUsbScanSteps;
    // An address the bus cannot carry is refused before anything is sent; only its low byte would go out.
    const long deviceAddress = AddressFieldValue(m_textCtrlDeviceAddr);
    const long pcAddress = AddressFieldValue(m_textCtrlPcAddr);
    for (const std::string& problem : {workflows::BusAddressProblem("Device addr.", deviceAddress),
                                       workflows::BusAddressProblem("PC addr.", pcAddress)}) {
        if (!problem.empty()) {
            m_timerScan->Stop();
            ShowState(cp1252::ToWx(problem), "ICO_CONNECT_FAIL");
            return;
        }
    }
    m_reader->SetBusAddresses(
        {.device = static_cast<int32_t>(deviceAddress), .pc = static_cast<int32_t>(pcAddress)});

    if (m_step < steps) {
        // A scan not yet run to its end goes on with its next step.
        m_reader->Disconnect();
    } else {
        m_comStep = 0;
        m_usbStep = 0;
        m_step = 0;
        m_findings.clear();
        m_gaugeScan->SetValue(0);
        m_gaugeScan->SetRange(steps);
    }
    m_buttonOK->Enable(false);
    m_buttonScan->Enable(true);
    ShowState("Searching...", "ICO_CONNECT_SEARCH");
    m_timerScan->StartOnce(SCAN_TICK_MS);
}

void CConnectDialog::ShowFound() {
    m_buttonOK->Enable(true);
    m_buttonScan->Enable(true);
    char name[2048] = {};
    m_reader->GetReaderName(name);
    ShowState(cp1252::ToWx(name), "ICO_CONNECT_FOUND");
}

void CConnectDialog::OnTimer(wxTimerEvent&) {
    const int comSteps = ComScanSteps(*m_reader);
    const int step = m_step;

    if (step >= 0 && step < comSteps) {
        const bool found = m_reader->ScanCom(++m_comStep);
        m_findings.push_back(workflows::FindingOf(*m_reader, m_comStep));
        if (found) {
            ShowFound();
        } else {
            m_timerScan->StartOnce(SCAN_TICK_MS);
        }
    }
    if (step >= comSteps && step < comSteps + kUsbScanSteps) {
        if (m_reader->ScanUsb(++m_usbStep)) {
            ShowFound();
        } else {
            m_timerScan->StartOnce(SCAN_TICK_MS);
        }
    }
    if (step < comSteps + kUsbScanSteps) {
        ++m_step;
        // A scan may run longer than the range set when it began (the maker changed); the gauge stays full.
        m_gaugeScan->SetValue(std::min(m_step, m_gaugeScan->GetRange()));
    } else {
        m_buttonOK->Enable(false);
        m_buttonScan->Enable(true);
        const std::string cause =
            workflows::ScanFailureText(m_findings, workflows::SelectedMakers(*m_reader), true);
        m_reader->Log("%s\n", cause.c_str());
        ShowState("Not Found: " + cp1252::ToWx(cause), "ICO_CONNECT_FAIL");
    }
}

void CConnectDialog::OnOK(wxCommandEvent&) {
    m_timerScan->Stop();
    Remember();
    EndModal(wxID_OK);
}

void CConnectDialog::OnClose(wxCloseEvent&) {
    // No step may connect a reader once the dialog has been left.
    m_timerScan->Stop();
    m_reader->Disconnect();
    Remember();
    EndModal(wxID_CANCEL);
}
