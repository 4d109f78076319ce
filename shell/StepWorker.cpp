#include "StepWorker.h"

CStepWorker::CStepWorker() : m_thread([this] { Run(); }) {}

CStepWorker::~CStepWorker() {
    Finish();
}

void CStepWorker::Post(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_finishing) {
            return;
        }
        m_jobs.push_back({std::move(job), m_stopGeneration});
    }
    m_changed.notify_all();
}

void CStepWorker::RequestStop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_stopGeneration;
        for (Job& job : m_jobs) {
            job.stopGeneration = ~uint64_t{0}; // queued before the request: their waits are cut too
        }
    }
    m_changed.notify_all();
}

bool CStepWorker::Wait(std::chrono::milliseconds duration) {
    if (std::this_thread::get_id() != m_thread.get_id()) {
        std::this_thread::sleep_for(duration);
        return true;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto cut = [this] { return m_stopGeneration != m_runningGeneration; };
    if (duration.count() <= 0) {
        return !cut();
    }
    return !m_changed.wait_for(lock, duration, cut);
}

void CStepWorker::Finish() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_finishing = true;
        m_jobs.clear();
        ++m_stopGeneration;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void CStepWorker::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_finishing || !m_jobs.empty(); });
        if (m_jobs.empty()) {
            return; // finishing
        }
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_runningGeneration = job.stopGeneration;
        lock.unlock();
        job.run();
        lock.lock();
    }
}
