#include "GuiCalls.h"

#include <wx/thread.h>

void CGuiCalls::Post(std::function<void()> call) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(std::move(call));
    if (!m_flushPosted) {
        m_flushPosted = true;
        m_handler.CallAfter([this] { Flush(); });
    }
}

void CGuiCalls::Run(const std::function<void()>& call) {
    if (!wxIsMainThread()) {
        Post(call);
        return;
    }
    // Inside a queued call the call belongs to it: what was queued later waits.
    if (m_flushing == 0) {
        Flush();
    }
    call();
}

void CGuiCalls::Flush() {
    ++m_flushing;
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_calls.empty()) {
                m_flushPosted = false;
                break;
            }
            call = std::move(m_calls.front());
            m_calls.pop_front();
        }
        call();
    }
    --m_flushing;
}

void CGuiCalls::Discard() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
}

void CGuiConsoleSink::AddText(const std::string& text) {
    m_calls.Run([this, text] { m_target.AddText(text); });
}
