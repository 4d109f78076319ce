#include "StopSignals.h"

#include <csignal>
#include <cstdlib>
#include <pthread.h>
#include <thread>

namespace platform {

namespace {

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

} // namespace platform
