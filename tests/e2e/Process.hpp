#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace e2e {

// How a child process ended.
struct Ending {
    bool signalled; // killed by a signal (a crash or an abort) rather than exiting
    int code;       // the exit status, or the signal's number
};

// The environment of this process with some variables replaced: a value sets one, nothing
// removes it.
using Environment = std::map<std::string, std::optional<std::string>>;

// What to start: the program, its arguments, its working folder and its environment.
struct Launch {
    std::filesystem::path program{};
    std::vector<std::string> arguments{};
    std::filesystem::path folder{};
    Environment environment{};
    std::optional<std::filesystem::path> output{}; // standard output; otherwise /dev/null
    std::optional<std::filesystem::path> errors{}; // standard error; otherwise /dev/null
    std::optional<int> passFd{};                   // a descriptor the child keeps open
};

// A child process, stopped (SIGKILL) and reaped when the scope ends if it is still running,
// and sent SIGTERM by the system if the thread that started it ends first (the test program
// crashed or was killed). Standard input is /dev/null.
class ChildProcess {
public:
    explicit ChildProcess(Launch const& launch);
    ChildProcess(ChildProcess const&) = delete;
    ChildProcess& operator=(ChildProcess const&) = delete;
    ~ChildProcess();

    [[nodiscard]] pid_t pid() const { return m_pid; }
    // The ending once the process has ended, without waiting.
    [[nodiscard]] std::optional<Ending> poll();
    // Waits up to `limit` for the end.
    [[nodiscard]] std::optional<Ending> wait(std::chrono::milliseconds limit);
    // SIGTERM, then SIGKILL if it has not ended within `grace`.
    void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

private:
    pid_t m_pid;
    std::optional<Ending> m_ending;
};

} // namespace e2e
