// Programs started by the tool tests: tagsim, scripts/run, cpack, the compiler. Output goes to files in a
// private folder, so that a chatty child never blocks on a full pipe; the child leads a process group of its
// own, which the destructor ends if the child is still running.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tooltest {

using namespace std::chrono_literals;

// Environment changes for a child: a value sets the variable, std::nullopt removes it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

class ChildProcess {
public:
    // Starts `argv[0]` (searched in PATH when it has no slash). Check Started().
    explicit ChildProcess(const std::vector<std::string>& argv, const EnvChanges& env = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

    // The first line of standard output, without its newline, once it is complete; nullopt after `timeout`.
    std::optional<std::string> FirstLine(std::chrono::milliseconds timeout);
    void Signal(int signal);
    // The exit status (or 128 + signal number); nullopt when the child is still running after `timeout`.
    std::optional<int> Wait(std::chrono::milliseconds timeout);

    std::string Output() const;      // standard output so far
    std::string ErrorOutput() const; // standard error so far

private:
    std::string m_folder;
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

struct Finished {
    int status = -1; // exit status, 128 + signal, or -1 when it did not end in time (it is then killed)
    std::string output;
    std::string errorOutput;
};

// Runs a command to its end.
Finished RunToEnd(const std::vector<std::string>& argv, const EnvChanges& env = {},
                  std::chrono::milliseconds timeout = 120s);

// Processes whose parent is `parent`, with their command names (as in /proc/PID/comm).
std::vector<std::pair<pid_t, std::string>> ChildrenOf(pid_t parent);
bool ProcessExists(pid_t pid);

// A new empty folder under the temporary directory, removed with its contents by the destructor.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

std::string ReadFile(const std::string& path);

} // namespace tooltest
