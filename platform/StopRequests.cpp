// The stop request of a command-line program, the same on every platform; StopSignals.cpp and
// win/StopSignals.cpp feed it from the system.
#include "StopSignals.h"

#include <condition_variable>
#include <mutex>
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

} // namespace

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
