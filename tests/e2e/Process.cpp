/*
 * Starts the program under test as a child process and tracks how it ended. The constructor builds
 * every string and pointer array before forking, because after the fork the child only redirects
 * its standard streams, changes folder and calls execve. `poll`, `wait` and `stop` reap the child
 * through `waitpid` and record the result in `m_ending`. Once `m_ending` is set, the destructor
 * and `stop` skip the kill and reap, so the child is reaped at most once.
 */
#include "Process.hpp"

#include "support/EndWithParent.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace e2e {

namespace {

// Copies this process's environment into a map sorted by name, then applies the changes. For
// example, {"HOME": nothing, "LANG": "C"} drops HOME and sets LANG=C. Entries without '=' are
// skipped, and the result comes out sorted by name.
std::vector<std::string> environmentFor(Environment const& changes) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        std::string const text(*entry);
        auto const equals = text.find('=');
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (auto const& [name, value] : changes) {
        if (value)
            variables[name] = *value;
        else
            variables.erase(name);
    }
    std::vector<std::string> out;
    for (auto const& [name, value] : variables)
        out.push_back(name + "=" + value);
    return out;
}

// The pointers point into `texts`, so `texts` must outlive them and must not grow while they are
// in use. The trailing null is the terminator execve needs.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& text : texts)
        out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

// In the child: only async-signal-safe calls until exec.
void redirect(int target, char const* path, int flags) {
    // The 0644 mode only matters when O_CREAT creates the file. A failure exits with 127, the same
    // code as a failed exec, so the parent sees these cases alike.
    int const fd = ::open(path, flags, 0644);
    if (fd < 0)
        ::_exit(127);
    ::dup2(fd, target);
    ::close(fd);
}

// A signalled child reports its signal number, and any other child reports its exit status.
Ending endingOf(int status) {
    if (WIFSIGNALED(status))
        return {true, WTERMSIG(status)};
    return {false, WEXITSTATUS(status)};
}

} // namespace

ChildProcess::ChildProcess(Launch const& launch) : m_pid(-1) {
    // Everything the child needs is made before the fork.
    std::vector<std::string> arguments{launch.program.string()};
    arguments.insert(arguments.end(), launch.arguments.begin(), launch.arguments.end());
    // Allocating in the child is not async-signal-safe, so the argument and environment arrays are
    // built here.
    std::vector<std::string> environment = environmentFor(launch.environment);
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(environment);
    std::string const folder = launch.folder.string();
    std::string const output = launch.output ? launch.output->string() : "/dev/null";
    std::string const errors = launch.errors ? launch.errors->string() : "/dev/null";
    int const writeFlags = O_WRONLY | O_CREAT | O_TRUNC;
    // Taken before the fork, so the child is handed its parent's id.
    pid_t const parent = ::getpid();

    m_pid = ::fork();
    if (m_pid < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (m_pid == 0) {
        endWithParent(parent);
        redirect(STDIN_FILENO, "/dev/null", O_RDONLY);
        redirect(STDOUT_FILENO, output.c_str(), writeFlags);
        redirect(STDERR_FILENO, errors.c_str(), writeFlags);
        // Clearing FD_CLOEXEC keeps this descriptor open across execve. VirtualDisplay relies on
        // this to pass Xvfb the write end of a pipe made with O_CLOEXEC.
        if (launch.passFd)
            ::fcntl(*launch.passFd, F_SETFD, 0);
        // An empty folder keeps the parent's working folder. execve uses argv[0] as a path and
        // does no PATH search, so `program` must name the file itself.
        if (!folder.empty() && ::chdir(folder.c_str()) != 0)
            ::_exit(127);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
}

// A child with no recorded ending is killed and reaped, so it neither outlives the test nor stays
// a zombie.
ChildProcess::~ChildProcess() {
    if (!m_ending) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}

// With WNOHANG, waitpid returns 0 while the child still runs, and then nothing is recorded.
std::optional<Ending> ChildProcess::poll() {
    if (m_ending)
        return m_ending;
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
        m_ending = endingOf(status);
    return m_ending;
}

// Checks every 20 ms, so the wait can run up to about 20 ms past `limit`. It returns nothing if
// the child is still running.
std::optional<Ending> ChildProcess::wait(std::chrono::milliseconds limit) {
    auto const deadline = std::chrono::steady_clock::now() + limit;
    while (!poll() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return m_ending;
}

void ChildProcess::stop(std::chrono::milliseconds grace) {
    if (poll())
        return;
    ::kill(m_pid, SIGTERM);
    if (wait(grace))
        return;
    ::kill(m_pid, SIGKILL);
    // After SIGKILL a blocking reap is certain to end. Recording the ending stops the destructor
    // from killing again.
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_ending = endingOf(status);
}

} // namespace e2e
