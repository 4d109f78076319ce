#include "App.h"

#include <wx/log.h>

#include "MainFrame.h"

wxIMPLEMENT_APP(app);

bool app::OnInit() {
    wxLogDebug("Application Started");
    CMainFrame* frame = new CMainFrame(nullptr);
    frame->Show(true);
    return true;
}

int app::OnExit() {
    return 0;
}
