// The least a wx program does to show a window: the yardstick for tagmeter's start-up.
#include <wx/wx.h>

class MinimalApp : public wxApp {
public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Minimal frame");
        frame->Show();
        return true;
    }
};

wxIMPLEMENT_APP(MinimalApp);
