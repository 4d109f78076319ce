// A main window built as the program builds it, for the window tests.
#pragma once

#include <cstdlib>
#include <string>

#include "GuiTest.h"
#include "MainFrame.h"

class MainWindowTest : public guitest::GuiTest {
protected:
    void SetUp() override {
        // No serial port of this machine takes part unless a test names one.
        setenv("TAGMETER_COM_PORTS", ComPorts().c_str(), 1);
        frame = new CMainFrame(nullptr);
        frame->Show();
        guitest::Pump(std::chrono::milliseconds(20));
    }

    // The COM port list of the test; COM1 a path that no device has by default.
    virtual std::string ComPorts() const { return "/nonexistent/tagmeter-com1"; }

    // Whether the main window has gone (destroyed, or waiting for its deferred destruction).
    bool FrameGone() const {
        const bool listed = wxTopLevelWindows.Find(frame) != nullptr;
        return !listed || wxPendingDelete.Member(frame);
    }

    CMainFrame* frame = nullptr;
};
