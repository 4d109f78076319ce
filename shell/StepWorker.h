// One thread that runs the reader's operations and the workflow steps one after the other, so that the
// window goes on answering while a step waits for the reader or for the tag.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class CStepWorker {
public:
    CStepWorker();
    ~CStepWorker(); // Finish()
    CStepWorker(const CStepWorker&) = delete;
    CStepWorker& operator=(const CStepWorker&) = delete;

    // Queues a job; jobs run in the order they were posted. Ignored once Finish has begun.
    void Post(std::function<void()> job);
    // Cuts the waits of every job posted so far: the running one returns from Wait at once and ends as soon
    // as it safely can. Jobs posted afterwards wait as usual.
    void RequestStop();
    // Sleeps `duration` unless a stop for the running job is requested; false when cut. Off the worker (the
    // connect dialog's reader calls) it sleeps the whole time.
    bool Wait(std::chrono::milliseconds duration);
    // Drops the jobs not yet started, cuts the running one's waits and returns once it has ended.
    void Finish();

private:
    struct Job {
        std::function<void()> run;
        uint64_t stopGeneration;
    };
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    uint64_t m_stopGeneration = 0;    // counts the stop requests
    uint64_t m_runningGeneration = 0; // the stop count when the running job was posted
    bool m_finishing = false;
    std::thread m_thread; // last: starts once the members above exist
};
