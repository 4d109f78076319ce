#include "StopSignals.h"

#include <csignal>
#include <cstdlib>
#include <pthread.h>
#include <thread>

#include "EndSignals.h"

namespace platform {

void CatchStopRequests() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    sigset_t signals;
    sigemptyset(&signals);
    for (const EndSignal& caught : kEndSignals) {
        sigaddset(&signals, caught.number);
    }
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals] {
        int number = 0;
        while (sigwait(&signals, &number) == 0) {
            if (StopRequested()) {
                std::_Exit(128 + number);
            }
            // The run ends with the exit status a shell gives a program that such a signal ended.
            for (const EndSignal& caught : kEndSignals) {
                if (caught.number == number) {
                    RequestStop(128 + number, caught.name);
                }
            }
        }
    }).detach();
}

} // namespace platform
