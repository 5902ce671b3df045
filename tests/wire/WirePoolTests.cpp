// Built by every variant, the clang fuzz build too: each compiler announces the address
// sanitizer in its own way, and the wire pool must hear both.
#include "wire/Wire.hpp"

#include <gtest/gtest.h>

// Defined only when the address sanitizer's run time is linked in.
extern "C" int __asan_address_is_poisoned(void const volatile* address) __attribute__((weak));

namespace {

bool addressSanitizerRuns() {
    return &__asan_address_is_poisoned != nullptr;
}

// The pool hands a released block out again at once; under the address sanitizer every block
// comes from the heap, which keeps a released block out of use so that a wire used after its
// release is caught.
TEST(WirePool, RecyclesBlocksOnlyWithoutTheAddressSanitizer) {
    using wire::detail::BlockPool;
    void* const released = BlockPool::take(100);
    BlockPool::give(released, 100);
    void* const next = BlockPool::take(100);
    EXPECT_EQ(next == released, !addressSanitizerRuns());
    BlockPool::give(next, 100);
}

} // namespace
