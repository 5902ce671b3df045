#pragma once

#include "support/DisplayHold.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

// A test that opens the real window; it needs an X display (scripts/test starts one) and is
// skipped without one.
class WindowTest : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display";
        m_display = std::make_unique<DisplayHold>();
        ASSERT_TRUE(m_display->connected()) << "cannot connect to the X display";
    }

private:
    std::unique_ptr<DisplayHold> m_display;
};
