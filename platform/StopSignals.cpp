#include "StopSignals.h"

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <utility>

namespace platform {

namespace {

struct Stop {
    std::mutex mutex;
    std::condition_variable changed;
    StopRequest request;
};

Stop& TheStop() {
    static Stop* stop = new Stop; // outlives the detached signal thread
    return *stop;
}

// What ends the run, with the exit status a shell gives a program that such a signal ended.
struct CaughtSignal {
    int number;
    const char* name;
};
constexpr CaughtSignal kCaught[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};

} // namespace

void CatchStopRequests() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    sigset_t signals;
    sigemptyset(&signals);
    for (const CaughtSignal& caught : kCaught) {
        sigaddset(&signals, caught.number);
    }
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals] {
        int number = 0;
        while (sigwait(&signals, &number) == 0) {
            if (StopRequested()) {
                std::_Exit(128 + number);
            }
            for (const CaughtSignal& caught : kCaught) {
                if (caught.number == number) {
                    RequestStop(128 + number, caught.name);
                }
            }
        }
    }).detach();
}

void RequestStop(int exitStatus, std::string what) {
    Stop& stop = TheStop();
    {
        const std::lock_guard<std::mutex> lock(stop.mutex);
        if (stop.request.exitStatus != 0) {
            return;
        }
        stop.request = {exitStatus, std::move(what)};
    }
    stop.changed.notify_all();
}

bool StopRequested() {
    return TakenStopRequest().exitStatus != 0;
}

StopRequest TakenStopRequest() {
    Stop& stop = TheStop();
    const std::lock_guard<std::mutex> lock(stop.mutex);
    return stop.request;
}

bool WaitUnlessStopped(std::chrono::milliseconds duration) {
    Stop& stop = TheStop();
    std::unique_lock<std::mutex> lock(stop.mutex);
    return !stop.changed.wait_for(lock, duration, [&stop] { return stop.request.exitStatus != 0; });
}

} // namespace platform
