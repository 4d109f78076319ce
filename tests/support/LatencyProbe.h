// Measures how long the GUI thread takes to answer: a thread of its own posts a stamped call to the event
// loop every 50 ms and keeps how long each waited, whatever else the program's threads do meanwhile.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <wx/app.h>

#include "GuiTest.h"

namespace guitest {

inline constexpr std::chrono::milliseconds kProbePeriod{50};
// What a window that never freezes answers within, also on a machine loaded by other work.
inline constexpr std::chrono::milliseconds kMaxAnswerTime{200};

class LatencyProbe {
public:
    LatencyProbe()
        : m_thread([this] {
              while (!m_stop) {
                  const auto sent = std::chrono::steady_clock::now();
                  ++m_sent;
                  wxTheApp->CallAfter([this, sent] { Answered(std::chrono::steady_clock::now() - sent); });
                  std::this_thread::sleep_for(kProbePeriod);
              }
          }) {}

    ~LatencyProbe() { Stop(); }

    // Stops probing and waits until every probe sent has been answered.
    void Stop() {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
        EXPECT_TRUE(WaitUntil([&] { return Answers() == m_sent; }, std::chrono::seconds(2)))
            << "probes left unanswered";
    }

    int Answers() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_answers;
    }

    std::chrono::milliseconds Slowest() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::chrono::duration_cast<std::chrono::milliseconds>(m_slowest);
    }

private:
    void Answered(std::chrono::steady_clock::duration took) {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_answers;
        m_slowest = std::max(m_slowest, took);
    }

    std::atomic<bool> m_stop{false};
    std::atomic<int> m_sent{0};
    std::mutex m_mutex;
    int m_answers = 0;
    std::chrono::steady_clock::duration m_slowest{};
    std::thread m_thread; // last: starts once the members above exist
};

} // namespace guitest
