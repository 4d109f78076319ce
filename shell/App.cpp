#include "App.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <mutex>
#include <vector>

#include <wx/dialog.h>
#include <wx/log.h>
#include <wx/modalhook.h>

#include "CloseRequests.h"

wxIMPLEMENT_APP(app);

// The modal dialogs that run now, innermost last. A close request must not destroy the window below a
// dialog's own event loop: the handler that opened the dialog still runs.
class CModalDialogs : public wxModalDialogHook {
public:
    explicit CModalDialogs(std::function<void()> ended) : m_ended(std::move(ended)) {}

    wxDialog* Innermost() const { return m_open.empty() ? nullptr : m_open.back(); }

protected:
    int Enter(wxDialog* dialog) override {
        m_open.push_back(dialog);
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override {
        m_open.erase(std::remove(m_open.begin(), m_open.end(), dialog), m_open.end());
        m_ended();
    }

private:
    std::function<void()> m_ended;
    std::vector<wxDialog*> m_open;
};

namespace {

// The application while it takes close requests; the requests come on a thread of their own.
std::mutex g_liveMutex;
app* g_live = nullptr;

} // namespace

app::app() = default;

app::~app() = default;

bool app::OnInit() {
    wxLogDebug("Application Started");
    CMainFrame* frame = new CMainFrame(nullptr);
    frame->Show(true);
    m_frame = frame;

    // A dialog that ends lets a pending close go on once its handler has returned.
    m_dialogs = std::make_unique<CModalDialogs>([this] {
        if (m_closeRequested) {
            CallAfter([this] { CloseWhenNoDialogRuns(); });
        }
    });
    m_dialogs->Register();
    Bind(wxEVT_QUERY_END_SESSION, &app::OnQueryEndSession, this);
    Bind(wxEVT_END_SESSION, &app::OnEndSession, this);
    {
        const std::lock_guard<std::mutex> lock(g_liveMutex);
        g_live = this;
    }
    platform::CatchCloseRequests([](const std::string& what) {
        const std::lock_guard<std::mutex> lock(g_liveMutex);
        if (g_live != nullptr) {
            g_live->CallAfter([what] { wxGetApp().TakeCloseRequest(what); });
        }
    });
    return true;
}

int app::OnExit() {
    {
        const std::lock_guard<std::mutex> lock(g_liveMutex);
        g_live = nullptr;
    }
    if (m_dialogs) {
        m_dialogs->Unregister();
    }
    return 0;
}

void app::TakeCloseRequest(const std::string& what) {
    std::fprintf(stderr, "tagmeter: %s: closing the window\n", what.c_str());
    m_closeRequested = true;
    CloseWhenNoDialogRuns();
}

void app::CloseWhenNoDialogRuns() {
    if (!m_closeRequested || !m_frame) {
        return;
    }
    if (wxDialog* dialog = m_dialogs->Innermost()) {
        // Ended as its close box ends it; one the system runs itself (a message box) waits for its answer.
        if (dialog->IsModal()) {
            dialog->Close();
        }
        return;
    }
    m_frame->CloseAsExit();
}

void app::OnQueryEndSession(wxCloseEvent&) {
    // No veto: the end of the session stops a running step itself.
}

void app::OnEndSession(wxCloseEvent&) {
    // The system ends the process once this returns: the window closes now, the step stopped, the field
    // switched off and the settings kept first.
    if (m_frame) {
        m_frame->Close(true);
    }
}
