// Time from starting a program to its first window mapped on the X display, seen from X: the harness
// watches the root window for a mapped child, starts the program, stops the clock at the map and ends the
// program. Prints the seconds. With --rest SECONDS it then leaves the program alone for a second to settle
// and SECONDS more, and prints the CPU seconds the program used in those SECONDS after the start-up time.
//
//   startup_time [--rest SECONDS] PROGRAM [ARGS...]     (DISPLAY must name a running X server)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// User and system CPU seconds of process `pid` so far, from /proc; negative when it cannot be read.
double CpuSeconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t end = stat.rfind(')'); // the command name may hold spaces
    if (end == std::string::npos) {
        return -1;
    }
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14) {
            utime = std::strtoull(field.c_str(), nullptr, 10);
        } else if (index == 15) {
            stime = std::strtoull(field.c_str(), nullptr, 10);
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

} // namespace

int main(int argc, char** argv) {
    int restSeconds = 0;
    if (argc > 2 && std::strcmp(argv[1], "--rest") == 0) {
        restSeconds = std::atoi(argv[2]);
        argv += 2;
        argc -= 2;
    }
    if (argc < 2 || restSeconds < 0) {
        std::fprintf(stderr, "usage: startup_time [--rest SECONDS] PROGRAM [ARGS...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    if (child < 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[1]);
        return 1;
    }
    constexpr int kLimitMs = 30000;
    bool mapped = false;
    while (!mapped) {
        while (!mapped && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            mapped = event.type == MapNotify;
        }
        if (mapped) {
            break;
        }
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count();
        if (waited > kLimitMs || waitpid(child, nullptr, WNOHANG) == child) {
            break;
        }
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        poll(&p, 1, 10);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double restCpu = -1;
    if (mapped && restSeconds > 0) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double before = CpuSeconds(child);
        std::this_thread::sleep_for(std::chrono::seconds(restSeconds));
        const double after = CpuSeconds(child);
        if (before >= 0 && after >= 0) {
            restCpu = after - before;
        }
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    XCloseDisplay(display);
    if (!mapped) {
        std::fprintf(stderr, "%s mapped no window\n", argv[1]);
        return 1;
    }
    if (restSeconds > 0) {
        std::printf("%.3f %.3f\n", seconds, restCpu);
    } else {
        std::printf("%.3f\n", seconds);
    }
    return 0;
}
