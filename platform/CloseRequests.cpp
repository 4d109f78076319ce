#include "CloseRequests.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "EndSignals.h"

namespace platform {

namespace {

// The signal handler only writes the signal's number into this pipe; a thread of its own reads it.
int g_pipe[2] = {-1, -1};
std::atomic<bool> g_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler may touch only lock-free atomics");

void OnSignal(int number) {
    // Async-signal-safe calls only: the program is closing already, so a second request ends it now.
    if (g_requested.exchange(true)) {
        _exit(128 + number);
    }
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = write(g_pipe[1], &byte, 1);
    errno = saved;
}

const char* NameOf(int number) {
    for (const EndSignal& signal : kEndSignals) {
        if (signal.number == number) {
            return signal.name;
        }
    }
    return "a signal";
}

} // namespace

bool CatchCloseRequests(std::function<void(const std::string& what)> onRequest) {
    if (g_pipe[0] >= 0 || pipe2(g_pipe, O_CLOEXEC) != 0) {
        return false;
    }
    // The handler must never block on a full pipe; one byte is ever written.
    fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
    std::thread([fd = g_pipe[0], onRequest = std::move(onRequest)] {
        for (;;) {
            unsigned char number = 0;
            const ssize_t got = read(fd, &number, 1);
            if (got == 1) {
                onRequest(NameOf(number));
            } else if (got == 0 || errno != EINTR) {
                return;
            }
        }
    }).detach();
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // The other threads' calls go on after the handler instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    bool caught = true;
    for (const EndSignal& signal : kEndSignals) {
        // A signal the program was started to ignore (nohup, a background job of a script) stays ignored.
        struct sigaction previous {};
        if (sigaction(signal.number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
            continue;
        }
        caught = sigaction(signal.number, &action, nullptr) == 0 && caught;
    }
    return caught;
}

} // namespace platform
