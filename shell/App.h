// The application object: creates the main window and shows it.
#pragma once

#include <wx/app.h>

class app : public wxApp {
public:
    bool OnInit() override;
    int OnExit() override;
};

wxDECLARE_APP(app);
