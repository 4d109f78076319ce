// A window program has a console only when it was given one (started from a console program that shares its
// own, or by AllocConsole); then Ctrl-C, Ctrl-Break and the console's close reach it through the console's
// control handler, on a thread the system starts for it. Logoff and shutdown come to a window program as
// window messages, which the toolkit turns into its end-session events.
#include "CloseRequests.h"

#include <atomic>
#include <cstdlib>

#include "ConsoleEvents.h"

namespace platform {

namespace {

std::function<void(const std::string&)>* g_onRequest = nullptr; // lives as long as the process
std::atomic<bool> g_requested{false};

BOOL WINAPI OnControl(DWORD event) {
    for (const ConsoleEvent& caught : kConsoleEvents) {
        if (caught.event != event) {
            continue;
        }
        if (g_requested.exchange(true)) {
            std::_Exit(caught.exitStatus);
        }
        (*g_onRequest)(caught.name);
        if (EndsTheProcess(event)) {
            ::Sleep(kEndingWaitMs);
        }
        return TRUE;
    }
    return FALSE;
}

} // namespace

bool CatchCloseRequests(std::function<void(const std::string& what)> onRequest) {
    if (g_onRequest != nullptr) {
        return false;
    }
    g_onRequest = new std::function<void(const std::string&)>(std::move(onRequest));
    return ::SetConsoleCtrlHandler(OnControl, TRUE) != 0;
}

} // namespace platform
