#pragma once

#include "support/EndWithParent.hpp"

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// An X server of the test's own (Xvfb on a display number it picks itself), for tests that send
// keys and pointer input: on the shared test display they would reach other tests' windows. The
// server stops when the scope ends, or with the test program. `name()` is empty when Xvfb could
// not be started.
class PrivateDisplay {
public:
    PrivateDisplay() {
        int channel[2];
        if (pipe(channel) != 0)
            return;
        pid_t const parent = getpid();
        m_server = fork();
        if (m_server == 0) {
            endWithParent(parent);
            close(channel[0]);
            std::string const fd = std::to_string(channel[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(channel[1]);
        // The server writes its display number and a new line once it accepts connections,
        // perhaps in more than one piece.
        std::string number;
        char next = 0;
        while (read(channel[0], &next, 1) == 1 && next != '\n')
            number += next;
        close(channel[0]);
        if (next == '\n' && !number.empty())
            m_name = ":" + number;
    }
    PrivateDisplay(PrivateDisplay const&) = delete;
    PrivateDisplay& operator=(PrivateDisplay const&) = delete;
    ~PrivateDisplay() {
        if (m_server > 0) {
            kill(m_server, SIGTERM);
            waitpid(m_server, nullptr, 0);
        }
    }

    [[nodiscard]] std::string const& name() const { return m_name; }

private:
    pid_t m_server = -1;
    std::string m_name;
};
