/*
 * Turns successive readings of a time source into per-step seconds, keeping only the last reading.
 */
#include "wire/Clock.hpp"

#include <utility>

namespace wire {

Clock::Clock() : Clock(std::chrono::steady_clock::now) {}

Clock::Clock(Now now) : m_now(std::move(now)) {}

double Clock::step() {
    TimePoint const now = m_now();
    // The first call has no earlier reading, so it yields 0.
    double const delta = m_last ? std::chrono::duration<double>(now - *m_last).count() : 0.0;
    m_last = now;
    return delta;
}

} // namespace wire
