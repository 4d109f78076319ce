/*
 * Runs child programs for the Wine tests and manages the Wine prefix they run in. RunProgram is
 * the base: it forks a command, gathers stdout and stderr as one list of lines, and returns that
 * list with the exit status, which the prefix methods and the line lookups then read. Make must
 * come first, since it puts WINEPREFIX into this process's own environment, from which each later
 * child inherits it. MapPort follows, then Run, and StopServer ends the prefix's server.
 */
#include "WineSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace winetest {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string ProgramRun::Value(const std::string& key) const {
    for (const auto& line : lines) {
        // The space belongs to the match, so "version" does not find a line "versions 2", while
        // "listening " with nothing after it gives an empty value.
        if (line.rfind(key + " ", 0) == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return "<none>";
}

std::vector<std::string> ProgramRun::Values(const std::string& key) const {
    std::vector<std::string> values;
    for (const auto& line : lines) {
        if (line.rfind(key + " ", 0) == 0) {
            values.push_back(line.substr(key.size() + 1));
        }
    }
    return values;
}

std::string ProgramRun::Text() const {
    std::string text;
    for (const auto& line : lines) {
        text += line + "\n";
    }
    return text;
}

// Blocks until the command ends or the limit passes. onLine is called on this thread between
// reads, so a slow callback delays reading and uses up the limit.
ProgramRun RunProgram(const std::vector<std::string>& command, const std::string& folder,
                      const std::function<void(const std::string&)>& onLine, std::chrono::seconds limit) {
    ProgramRun run;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return run;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        // Wine's tools ask on standard input when in doubt; nobody answers here.
        const int nothing = ::open("/dev/null", O_RDONLY);
        ::dup2(nothing, STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(out[1], STDERR_FILENO);
        if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
            ::_exit(126);
        }
        // The pointers borrow from command, which the forked child has its own copy of. execv does
        // not search PATH, so the first part must be a path.
        std::vector<char*> argv;
        for (const auto& part : command) {
            argv.push_back(const_cast<char*>(part.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    if (child < 0) {
        ::close(out[0]);
        return run;
    }
    // Wine's own background processes may keep the pipe open after the program ended: the program's end,
    // not the pipe's, ends the run.
    const auto deadline = Clock::now() + limit;
    std::string pending;
    int status = 0;
    bool ended = false;
    bool drained = false;
    while (!drained && Clock::now() < deadline) {
        // Once the child is reaped, waitpid must not be called again: it would return -1 and the
        // end would be lost, hence the latch.
        ended = ended || ::waitpid(child, &status, WNOHANG) == child;
        pollfd p{out[0], POLLIN, 0};
        char chunk[512];
        // While the child runs, poll waits up to 100 ms; after its end it only takes what is
        // already in the pipe, and the first empty look finishes the loop.
        const ssize_t n = ::poll(&p, 1, ended ? 0 : 100) > 0 ? ::read(out[0], chunk, sizeof chunk) : 0;
        if (n <= 0) {
            drained = ended;
            continue;
        }
        pending.append(chunk, static_cast<size_t>(n));
        // A read may stop inside a line: "ab\ncd" yields "ab" and keeps "cd" until its line end
        // arrives.
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            run.lines.push_back(line);
            if (onLine) {
                onLine(line);
            }
        }
    }
    ::close(out[0]);
    // Reached only at the limit. The status keeps its initial value, as it does for a child ended
    // by a signal.
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        run.lines.push_back("(ended after " + std::to_string(limit.count()) + " s)");
    } else if (WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    }
    return run;
}

std::string WinePrefix::Server() const {
    return (fs::path(m_wine).parent_path() / "wineserver").string();
}

std::string WinePrefix::Make() {
    if (m_wine.empty() || !fs::exists(m_wine)) {
        return "no wine64 loader at '" + m_wine + "'";
    }
    ::setenv("WINEPREFIX", m_folder.c_str(), 1);
    ::setenv("WINEDEBUG", "-all", 1);
    ::setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1); // no Mono or Gecko installer
    // Needs WINEPREFIX set above to reach the right server, and comes before the folder is removed
    // from under it.
    StopServer();                                       // one left from an earlier run of this prefix
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
    const ProgramRun boot = RunProgram({m_wine, "wineboot", "-i"}, "", {}, 120s);
    if (boot.status != 0) {
        return "wineboot -i failed:\n" + boot.Text();
    }
    return "";
}

std::string WinePrefix::MapPort(int com, const std::string& device) {
    const ProgramRun mapped = RunProgram({m_wine, "reg", "add", "HKLM\\Software\\Wine\\Ports", "/v",
                                          "COM" + std::to_string(com), "/t", "REG_SZ", "/d", device, "/f"},
                                         "");
    if (mapped.status != 0) {
        return "reg add failed:\n" + mapped.Text();
    }
    // The port mapping is read when the Wine server starts.
    StopServer();
    // With -p the server stays up when no client is connected, so it lasts from one program to the
    // next.
    const ProgramRun server = RunProgram({Server(), "-p"}, "");
    if (server.status != 0) {
        return "wineserver -p failed:\n" + server.Text();
    }
    return "";
}

void WinePrefix::StopServer() const {
    // -k tells the server to end and -w waits until it has, so a following start cannot meet the
    // old one.
    RunProgram({Server(), "-k"}, "");
    RunProgram({Server(), "-w"}, "");
}

namespace {

// Wine's client lost its server while the program was being set up, before any of the program's own code ran.
bool LostWineBeforeStarting(const ProgramRun& run) {
    if (run.status <= 0 || run.lines.empty()) {
        return false;
    }
    // One line of any other kind means the program may have begun its work, and a second run could
    // repeat its effects.
    for (const auto& line : run.lines) {
        if (line.rfind("wine client error:", 0) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

ProgramRun WinePrefix::Run(const std::vector<std::string>& command, const std::string& folder,
                           const std::function<void(const std::string&)>& onLine,
                           std::chrono::seconds limit) const {
    std::vector<std::string> full{m_wine};
    full.insert(full.end(), command.begin(), command.end());
    ProgramRun run = RunProgram(full, folder, onLine, limit);
    if (LostWineBeforeStarting(run)) {
        // Not a fault of the program: once more, and say so.
        std::fprintf(stderr, "Wine lost its server before the program started:\n%s(run again)\n",
                     run.Text().c_str());
        // The limit starts afresh, and onLine sees the lines of both runs.
        run = RunProgram(full, folder, onLine, limit);
    }
    return run;
}

} // namespace winetest
