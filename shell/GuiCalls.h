// Calls onto the GUI thread, in the order they were made: what the worker shows (texts, icons, console
// lines) reaches the window in the order the workflow produced it.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include <wx/event.h>

#include "ConsoleSink.h"

class CGuiCalls {
public:
    // `handler` delivers the calls; it must outlive this object or drop its pending events first (every
    // wxEvtHandler does when it is destroyed).
    explicit CGuiCalls(wxEvtHandler& handler) : m_handler(handler) {}

    // Any thread: queues `call` for the GUI thread.
    void Post(std::function<void()> call);
    // GUI thread: runs the calls queued so far, then `call`; from any other thread the same as Post.
    void Run(const std::function<void()>& call);
    // GUI thread: runs the calls queued so far.
    void Flush();
    // Forgets the calls not yet run (the window they were for is going).
    void Discard();

private:
    wxEvtHandler& m_handler;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_calls;
    bool m_flushPosted = false;
    int m_flushing = 0; // nesting depth of Flush on the GUI thread
};

// The reader console's lines, from whichever thread writes them, shown by `target` on the GUI thread in order
// with everything else the worker shows.
class CGuiConsoleSink : public CConsoleSink {
public:
    CGuiConsoleSink(CGuiCalls& calls, CConsoleSink& target) : m_calls(calls), m_target(target) {}

    void AddText(const std::string& text) override;

private:
    CGuiCalls& m_calls;
    CConsoleSink& m_target;
};
