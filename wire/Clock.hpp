#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace wire {

// The source of the time delta of each step: the seconds since the previous step, measured on
// a monotonic clock; the first step gives 0.
class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Now = std::function<TimePoint()>;

    Clock();
    // Reads the time from `now`; lets tests drive the clock.
    explicit Clock(Now now);

    [[nodiscard]] double step();

private:
    Now m_now;
    std::optional<TimePoint> m_last;
};

} // namespace wire
