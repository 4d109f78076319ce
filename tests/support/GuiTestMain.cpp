// main() of the GUI tests: wx without a window manager, asserts as test failures.
#include <cstdio>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

namespace {

class GuiTestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

void AssertAsTestFailure(const wxString& file, int line, const wxString& function, const wxString& condition,
                         const wxString& message) {
    ADD_FAILURE_AT(file.utf8_str(), line) << "wx assert in " << function.utf8_str() << ": "
                                          << condition.utf8_str() << " " << message.utf8_str();
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    wxApp::SetInstance(new GuiTestApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "cannot start wx: these tests need a display (run them under xvfb-run -a)\n");
        return 1;
    }
    wxSetAssertHandler(AssertAsTestFailure);
    // Keep wx log messages on stderr instead of in message boxes.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
