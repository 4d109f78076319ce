/*
 * Runs a program with its output captured in files and its lifetime tied to an object, and looks
 * up processes through /proc. The constructor makes a private folder, redirects the standard
 * streams and spawns the child; the reading methods then poll those files, so they work while the
 * child runs and after it ends. Wait collects the exit status once and keeps it, and that stored
 * status also tells Signal and the destructor that the pid is no longer theirs to use. The
 * destructor ends and collects a child still uncollected, then removes the folder, so output must
 * be read before that.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tooltest {

namespace {

// mkdtemp replaces the X's in the string itself, so `pattern` then holds the real path. An empty
// result means failure, which the users of the folder test for.
std::string MakeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tooltest-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    return pattern;
}

// Inherited variables named in `changes` are left out first, then those with a value are added.
// With A=0 and B=1 inherited and changes {A: "2", B: nullopt}, the result has A=2 and no B.
std::vector<std::string> MergedEnvironment(const EnvChanges& changes) {
    std::vector<std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (changes.count(name) == 0) {
            merged.push_back(text);
        }
    }
    for (const auto& [name, value] : changes) {
        if (value) {
            merged.push_back(name + "=" + *value);
        }
    }
    return merged;
}

// The pointers refer into `texts`, which must outlive them and stay unmodified. The closing null
// marks the end of the list for posix_spawnp.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// An exit with 3 gives 3; death by SIGKILL (9) gives 137, as shells report it.
int StatusOf(int waitStatus) {
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const EnvChanges& env)
    : m_folder(MakeFolder()) {
    // Leaves m_pid at -1, so Started() is false and the other methods send no signals.
    if (m_folder.empty() || argv.empty()) {
        return;
    }
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // A child that reads its input meets end of file at once instead of waiting for the terminal.
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, (m_folder + "/stdout").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, (m_folder + "/stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // 0 makes the child's own pid its group id, which is what lets the destructor signal the whole
    // group through -m_pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none, defaults;
    sigemptyset(&none);
    // Blocked and ignored signals would be inherited across the exec; an empty mask and default
    // handling make the child react to signals whatever the test process has set.
    posix_spawnattr_setsigmask(&attributes, &none);
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD}) {
        sigaddset(&defaults, s);
    }
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    // posix_spawnp wants pointers to non-const characters, so it gets copies that live until the
    // call returns.
    std::vector<std::string> args = argv;
    std::vector<std::string> environment = MergedEnvironment(env);
    std::vector<char*> argPointers = Pointers(args);
    std::vector<char*> envPointers = Pointers(environment);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, args[0].c_str(), &files, &attributes, argPointers.data(), envPointers.data()) ==
        0) {
        m_pid = pid;
    }
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
}

ChildProcess::~ChildProcess() {
    // Once a status is stored the pid has been collected and may belong to another process, so it
    // must not be signalled. Otherwise the wait after the kill keeps a zombie from staying behind.
    if (m_pid > 0 && !m_status) {
        ::kill(-m_pid, SIGKILL);
        int waitStatus = 0;
        ::waitpid(m_pid, &waitStatus, 0);
    }
    if (!m_folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
}

// Rereads the output file every 10 ms, at least once. "ab" alone keeps it waiting, "ab\nc" yields
// "ab". It does not look at whether the child has ended, so a child that finishes without a
// newline costs the full timeout.
std::optional<std::string> ChildProcess::FirstLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        const std::string output = Output();
        if (const size_t end = output.find('\n'); end != std::string::npos) {
            return output.substr(0, end);
        }
        std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

// Reaches the child alone, not its process group, and does nothing once Wait has stored a status.
void ChildProcess::Signal(int signal) {
    if (m_pid > 0 && !m_status) {
        ::kill(m_pid, signal);
    }
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
    // A collected child can't be waited for again, so later calls return the stored status; a
    // child that never started gives nullopt at once.
    if (m_pid <= 0 || m_status) {
        return m_status;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        int waitStatus = 0;
        // WNOHANG returns 0 while the child runs, so the loop can keep to its deadline.
        const pid_t done = ::waitpid(m_pid, &waitStatus, WNOHANG);
        if (done == m_pid) {
            m_status = StatusOf(waitStatus);
            return m_status;
        }
        std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

std::string ChildProcess::Output() const {
    return ReadFile(m_folder + "/stdout");
}

std::string ChildProcess::ErrorOutput() const {
    return ReadFile(m_folder + "/stderr");
}

Finished RunToEnd(const std::vector<std::string>& argv, const EnvChanges& env,
                  std::chrono::milliseconds timeout) {
    ChildProcess child(argv, env);
    Finished finished;
    if (child.Started()) {
        // -1 stands for a timeout here, and remains the status when the child did not start. After
        // a timeout the output read below is what was written so far; `child` is killed on return.
        finished.status = child.Wait(timeout).value_or(-1);
    }
    finished.output = child.Output();
    finished.errorOutput = child.ErrorOutput();
    return finished;
}

std::vector<std::pair<pid_t, std::string>> ChildrenOf(pid_t parent) {
    std::vector<std::pair<pid_t, std::string>> children;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Only all-digit names are processes; entries such as "self" are skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // /proc/PID/stat: pid (comm) state ppid ...; comm may hold blanks and parentheses.
        const std::string stat = ReadFile(entry.path().string() + "/stat");
        const size_t open = stat.find('(');
        // The last parenthesis ends the name: "42 (a) b) S 7" gives the name "a) b", state S and
        // parent 7.
        const size_t close = stat.rfind(')');
        // A process may end between the listing and the read; its text is then empty and it is
        // skipped.
        if (open == std::string::npos || close == std::string::npos) {
            continue;
        }
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent) {
            children.emplace_back(static_cast<pid_t>(std::stol(name)),
                                  stat.substr(open + 1, close - open - 1));
        }
    }
    return children;
}

bool ProcessExists(pid_t pid) {
    // A zombie has ended; only its parent has not collected it yet.
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    // The state letter follows the closing parenthesis and one blank, hence + 2. A pid without a
    // stat file reads as empty text and counts as not existing.
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

TempFolder::TempFolder() : m_path(MakeFolder()) {}

TempFolder::~TempFolder() {
    if (!m_path.empty()) {
        // With an error_code, remove_all reports file system errors there instead of throwing out
        // of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
}

// A file that can't be opened reads as an empty string, the same as an empty file; the /proc
// lookups above rely on this for processes that have gone.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace tooltest
