/*
 * Tests the wire combinators by stepping small probe wires over lists of inputs and comparing what
 * each step produced, with an empty optional standing for an inhibited step. run feeds each step's
 * successor into the next step, so stateful probes such as sumSoFar and stepCount show whether,
 * when and from what state a combinator stepped a wire. checkRows runs a table of named cases and
 * traces each name on failure. Further tests cover the context that wires of one network share,
 * errors carried by inhibitions, held wires keeping their state while storage is reused across
 * threads, and the deltas the Clock reports.
 */
#include "wire/Clock.hpp"
#include "wire/Wire.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using IntWire = wire::Wire<int, int>;
using Outputs = std::vector<std::optional<int>>;

// Steps a wire over the inputs, one step each, with the same delta.
Outputs run(IntWire w, std::vector<int> const& inputs, double dt = 0.1) {
    Outputs outputs;
    for (int input : inputs) {
        auto step = w.step(dt, input);
        auto const* out = wire::produced(step.signal);
        outputs.push_back(out ? std::optional<int>(*out) : std::nullopt);
        // Without taking the successor, every step would restart the wire, and sumSoFar would
        // output just its input each time.
        w = step.next;
    }
    return outputs;
}

// Stateful probes: a running sum of the inputs, and the number of steps taken.
IntWire sumSoFar(int sum = 0) {
    return IntWire([sum](wire::NoContext&, double, int const& input) {
        // The sum lives in the capture, and each step returns a new wire holding the new sum:
        // inputs 1, 2, 3 give 1, 3, 6.
        return wire::Step<int, int>{sum + input, sumSoFar(sum + input)};
    });
}

IntWire stepCount(int steps = 0) {
    return IntWire([steps](wire::NoContext&, double, int const&) {
        return wire::Step<int, int>{steps + 1, stepCount(steps + 1)};
    });
}

// Outputs the delta it was stepped with, in milliseconds.
IntWire deltaMs() {
    return IntWire([](wire::NoContext&, double dt, int const&) {
        // Rounds to the nearest millisecond: a delta of 0.025 gives 25.5 before the cast truncates
        // it to 25.
        return wire::Step<int, int>{static_cast<int>(dt * 1000 + 0.5), deltaMs()};
    });
}

IntWire times(int factor) {
    return wire::lift<int, int>([factor](int const& x) { return x * factor; });
}

IntWire whileBelow(int limit) {
    return wire::whileHolds<int>([limit](int const& x) { return x < limit; });
}

IntWire whileEven() {
    return wire::whileHolds<int>([](int const& x) { return x % 2 == 0; });
}

struct Row {
    char const* name;
    IntWire wire;
    std::vector<int> inputs;
    Outputs expected;
};

void checkRows(std::vector<Row> const& rows) {
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(run(row.wire, row.inputs), row.expected);
    }
}

auto const none = std::nullopt;

} // namespace

TEST(Wire, ComposeFeedsTheFirstOutputToTheSecond) {
    // In the second case the outputs 2, none, 6 show that sumSoFar skipped the input 3: had it
    // been stepped, the last output would be 9.
    checkRows({
        {"second sees the first's output",
         wire::compose(times(10), sumSoFar()),
         {1, 2, 3},
         {10, 30, 60}},
        {"second is not stepped while the first inhibits",
         wire::compose(whileEven(), sumSoFar()),
         {2, 3, 4},
         {2, none, 6}},
        {"an inhibiting second inhibits the whole",
         wire::compose(wire::identity<int>(), whileEven()),
         {1, 2},
         {none, 2}},
    });
}

TEST(Wire, AndThenSwitchesForGoodInTheStepTheFirstInhibits) {
    // whileBelow(3) inhibits at the input 3, and in that same step times(100) gives 300. The later
    // input 1 gives 100, so there is no switch back. The fresh sumSoFar starts at 5, leaving out
    // the earlier 1 and 2.
    checkRows({
        {"next is stepped at once with the same input",
         wire::andThen(whileBelow(3), times(100)),
         {1, 2, 3, 1},
         {1, 2, 300, 100}},
        {"next starts fresh at the switch",
         wire::andThen(whileBelow(3), sumSoFar()),
         {1, 2, 5, 6},
         {1, 2, 5, 11}},
        {"a first that never produces",
         wire::andThen(wire::inhibit<int, int>(), sumSoFar()),
         {7, 1},
         {7, 8}},
        {"switches chain",
         wire::andThen(whileBelow(3), wire::andThen(whileBelow(6), times(-1))),
         {1, 4, 7, 1},
         {1, 4, -7, -1}},
    });
}

TEST(Wire, AndThenHandsTheSameDeltaToTheNextWire) {
    auto const w = wire::andThen(wire::inhibit<int, int>(), deltaMs());
    // Both outputs are 25, the switching step included, so the wire taken over gets the step's
    // delta as it is.
    EXPECT_EQ(run(w, {0, 0}, 0.025), (Outputs{25, 25}));
}

TEST(Wire, AlternativeStepsALaterWireOnlyWhenTheEarlierInhibits) {
    // stepCount reaches only 1, 2, 3 at the odd inputs 1, 3, 5, the steps where the first wire
    // inhibited.
    checkRows({
        {"the first's output wins", wire::alternative(times(2), times(3)), {1, 2}, {2, 4}},
        {"the second counts only the steps it was asked",
         wire::alternative(wire::compose(whileEven(), times(10)), stepCount()),
         {2, 1, 4, 3, 5},
         {20, 1, 40, 2, 3}},
        {"both inhibit",
         wire::alternative(wire::inhibit<int, int>(), wire::inhibit<int, int>()),
         {1},
         {none}},
    });
}

TEST(Wire, DelayAndFeedbackHandValuesToTheNextStep) {
    using Pair = std::pair<int, int>;
    // Adds the input to what came back and sends the sum round again: a running sum.
    auto const adder = wire::lift<Pair, Pair>([](Pair const& p) {
        // The pair's first is the input and its second is what came back. With feedback(0, adder)
        // the inputs 1, 2, 3 give 0+1, 1+2 and 3+3.
        return Pair{p.first + p.second, p.first + p.second};
    });
    // Inhibits on a zero input.
    auto const choosy =
        wire::compose(wire::whileHolds<Pair>([](Pair const& p) { return p.first != 0; }), adder);
    // With choosy the zero input inhibits, and the 1 kept from the first step meets the input 2 to
    // give 3.
    checkRows({
        {"delay starts with its start value", wire::delay(-1), {1, 2, 3}, {-1, 1, 2}},
        {"feedback returns the value one step later",
         wire::feedback(0, adder),
         {1, 2, 3},
         {1, 3, 6}},
        {"feedback starts from its start value", wire::feedback(100, adder), {1}, {101}},
        {"an inhibition keeps the value", wire::feedback(0, choosy), {1, 0, 2}, {1, none, 3}},
    });
}

TEST(Wire, EventWires) {
    auto const even = [](int const& x) { return x % 2 == 0; };
    // risingEdge produces only in a step where the predicate holds and did not hold in the step
    // before. A predicate already holding in the first step counts as an edge.
    checkRows({
        {"once", wire::once<int>(), {5, 6, 7}, {5, none, none}},
        {"not yet", wire::notYet<int>(), {5, 6, 7}, {none, 6, 7}},
        {"while", whileEven(), {1, 2, 3, 4}, {none, 2, none, 4}},
        {"rising edge holding at the start",
         wire::risingEdge<int>(even),
         {2, 2, 1, 2, 4, 3, 4},
         {2, none, none, 2, none, none, 4}},
        {"rising edge failing at the start",
         wire::risingEdge<int>(even),
         {1, 1, 2, 2},
         {none, none, 2, none}},
    });
}

TEST(Wire, DeferredBuildsFromTheFirstStepAndStepsAtOnce) {
    // The wire built from the first input 3 is stepped with that same input: 3·3 = 9, then 9 + 3·1
    // = 12, then 12 + 3·2 = 18.
    auto const w = wire::deferred<int, int>([](wire::NoContext&, double, int const& first) {
        return wire::compose(times(first), sumSoFar());
    });
    EXPECT_EQ(run(w, {3, 1, 2}), (Outputs{9, 12, 18}));
}

namespace {

// Counts, in the network's context, how often it was stepped.
struct Counter {
    int steps = 0;
};
using CountedWire = wire::Wire<int, int, Counter>;

CountedWire counted() {
    return CountedWire([](Counter& c, double, int const& x) {
        ++c.steps;
        return wire::Step<int, int, Counter>{x, counted()};
    });
}

} // namespace

TEST(Wire, WiresShareTheirNetworksContext) {
    Counter context;
    // Each step passes through two counted wires, and both increase the one Counter. withContext
    // lets times(2), which needs no context, sit between them.
    auto const network =
        wire::compose(counted(), wire::compose(wire::withContext<Counter>(times(2)), counted()));
    auto const step = network.step(context, 0.1, 4);
    EXPECT_EQ(*wire::produced(step.signal), 8);
    EXPECT_EQ(context.steps, 2);
    (void)step.next.step(context, 0.1, 1);
    EXPECT_EQ(context.steps, 4);
}

TEST(Wire, AnInhibitionCarriesItsErrorToTheCaller) {
    auto const failing =
        wire::inhibit<int, int>(std::make_exception_ptr(std::invalid_argument("broken brick")));
    // The first wire's inhibition passes through compose together with its exception, and
    // outputOrThrow rethrows that exception.
    auto const step = wire::compose(failing, times(2)).step(0.1, 1);
    try {
        (void)wire::outputOrThrow(step.signal);
        FAIL() << "no exception";
    } catch (std::invalid_argument const& e) {
        EXPECT_STREQ(e.what(), "broken brick");
    }

    // An inhibition without an exception makes outputOrThrow throw EmptyInhibition.
    auto const plain = wire::inhibit<int, int>().step(0.1, 1);
    try {
        (void)wire::outputOrThrow(plain.signal);
        FAIL() << "no exception";
    } catch (wire::EmptyInhibition const& e) {
        EXPECT_STREQ(e.what(), "empty inhibition signal");
    }
    EXPECT_EQ(wire::outputOrThrow(times(2).step(0.1, 4).signal), 8);
}

// A wire that remembers every input it was stepped with, so that its storage grows with its
// history: each successor needs a block of another size.
IntWire history(std::vector<int> seen = {}) {
    // Each step copies the vector and adds to it, so each successor's capture is one element
    // larger than the one before.
    return IntWire([seen](wire::NoContext&, double, int const& input) {
        std::vector<int> more = seen;
        more.push_back(input);
        int sum = 0;
        for (int x : more)
            sum += x;
        return wire::Step<int, int>{sum, history(std::move(more))};
    });
}

// Wires keep their step functions in storage recycled from released wires: wires still held
// must keep theirs while others are released and made in between, on this thread and another.
TEST(Wire, HeldWiresKeepTheirStateWhileOthersAreReleasedAndMade) {
    std::vector<IntWire> held;
    IntWire w = sumSoFar();
    // After i steps sumSoFar holds i(i+1)/2. Every seventh wire is kept: 28 wires for the steps 7
    // to 196.
    for (int i = 1; i <= 200; ++i) {
        w = w.step(0.1, i).next;
        if (i % 7 == 0)
            held.push_back(w);
    }
    // The thread's wire is appended last, after 50 steps with the input 1, so it holds 50.
    std::thread([&held] {
        auto far = history();
        for (int i = 0; i < 50; ++i)
            far = far.step(0.1, 1).next;
        held.push_back(far);
    }).join();
    for (int round = 0; round < 3; ++round) {
        auto churn = history();
        for (int i = 0; i < 40; ++i)
            churn = churn.step(0.1, 2).next;
        // 40 steps with the input 2 leave 80, and the input 0 adds nothing.
        EXPECT_EQ(run(churn, {0}), (Outputs{80}));
    }
    // Stops before the last wire, which came from the thread. For k = 0 the held wire took 7
    // steps, so the inputs 0 and 1 give 28 and 29.
    for (std::size_t k = 0; k + 1 < held.size(); ++k) {
        int const steps = 7 * static_cast<int>(k + 1);
        SCOPED_TRACE(steps);
        EXPECT_EQ(run(held[k], {0, 1}),
                  (Outputs{steps * (steps + 1) / 2, steps * (steps + 1) / 2 + 1}));
    }
    EXPECT_EQ(run(held.back(), {0}), (Outputs{50}));
}

TEST(Clock, FirstStepGivesZeroThenTheTimeSinceThePreviousStep) {
    using namespace std::chrono_literals;
    std::vector<wire::Clock::TimePoint> const times{
        wire::Clock::TimePoint(5s), wire::Clock::TimePoint(5250ms), wire::Clock::TimePoint(5250ms),
        wire::Clock::TimePoint(6s)};
    std::size_t next = 0;
    // The clock reads its times from the given function, one per step. The repeated 5250ms makes
    // the third step's delta 0.
    wire::Clock clock([&] { return times[next++]; });
    EXPECT_EQ(clock.step(), 0.0);
    EXPECT_DOUBLE_EQ(clock.step(), 0.25);
    EXPECT_EQ(clock.step(), 0.0);
    EXPECT_DOUBLE_EQ(clock.step(), 0.75);
}

TEST(Clock, RealClockNeverGoesBackwards) {
    wire::Clock clock;
    EXPECT_EQ(clock.step(), 0.0);
    EXPECT_GE(clock.step(), 0.0);
}
