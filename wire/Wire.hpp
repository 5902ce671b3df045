#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

// Wires: automata stepped once per frame. One step takes the time since the previous step and an
// input, and yields either an output or an inhibition ("nothing now"), together with the wire to
// step next time. Stepping never changes a wire: it is a value, and its successor carries any
// state forward. A wire may also read and write a context shared by every wire of one network
// (the game's step state, for instance); wires that need none use NoContext.

// Set when the address sanitizer instruments this build: g++ says so with __SANITIZE_ADDRESS__,
// clang only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define WIRE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WIRE_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef WIRE_ADDRESS_SANITIZER
#define WIRE_ADDRESS_SANITIZER 0
#endif

namespace wire {

// The context of wires that need none.
struct NoContext {};

// Why a wire produced nothing. A plain inhibition means "not now"; one that carries an error
// reports a failure, which whoever consumes the signal rethrows.
struct Inhibition {
    std::exception_ptr error;
};

// What the caller gets when a wire it relies on inhibits without saying why.
class EmptyInhibition : public std::runtime_error {
public:
    EmptyInhibition() : std::runtime_error("empty inhibition signal") {}
};

template <class Out>
using Signal = std::variant<Out, Inhibition>;

template <class In, class Out, class Ctx = NoContext>
struct Step;

namespace detail {

// Storage for wires, recycled. A network makes a successor in every step and drops the wire it
// came from, so blocks of the few sizes its wires take are released and asked for again at once.
// Each thread keeps the blocks it released, by size, and hands them out again before it asks the
// heap: a network whose step makes no new kind of wire steps without a heap allocation. Under
// the address sanitizer every block comes from the heap, so that a wire used after its release
// is still caught.
class BlockPool {
public:
    [[nodiscard]] static void* take(std::size_t bytes) {
        if (Shelves* shelves = shelvesFor(bytes)) {
            std::size_t const index = shelfOf(bytes);
            if (FreeBlock* block = shelves->heads[index]) {
                shelves->heads[index] = block->next;
                --shelves->counts[index];
                return block;
            }
            return ::operator new(shelfBytes(index));
        }
        return ::operator new(bytes);
    }

    static void give(void* block, std::size_t bytes) noexcept {
        Shelves* shelves = shelvesFor(bytes);
        std::size_t const index = shelfOf(bytes);
        if (!shelves || shelves->counts[index] == kept) {
            ::operator delete(block);
            return;
        }
        shelves->heads[index] = new (block) FreeBlock{shelves->heads[index]};
        ++shelves->counts[index];
    }

private:
    static constexpr std::size_t granule = 64;
    static constexpr std::size_t shelfCount = 16; // blocks of up to 1 KiB are kept
    static constexpr std::size_t kept = 256;      // blocks kept of each size

    struct FreeBlock {
        FreeBlock* next;
    };

    struct Shelves {
        std::array<FreeBlock*, shelfCount> heads{};
        std::array<std::size_t, shelfCount> counts{};
        Shelves() = default;
        Shelves(Shelves const&) = delete;
        Shelves& operator=(Shelves const&) = delete;
        ~Shelves() {
            for (FreeBlock* head : heads)
                while (head) {
                    FreeBlock* const next = head->next;
                    ::operator delete(head);
                    head = next;
                }
            gone() = true;
        }
    };

    static std::size_t shelfOf(std::size_t bytes) { return (bytes + granule - 1) / granule - 1; }
    static std::size_t shelfBytes(std::size_t index) { return (index + 1) * granule; }

    // Set once the thread's shelves are destroyed: wires released later go to the heap.
    static bool& gone() {
        thread_local bool destroyed = false;
        return destroyed;
    }

    static Shelves* shelvesFor(std::size_t bytes) {
#if WIRE_ADDRESS_SANITIZER
        (void)bytes;
        return nullptr;
#else
        if (bytes == 0 || shelfOf(bytes) >= shelfCount || gone())
            return nullptr;
        thread_local Shelves shelves;
        return &shelves;
#endif
    }
};

template <class T>
struct RecyclingAllocator {
    using value_type = T;
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

    RecyclingAllocator() = default;
    template <class U>
    explicit(false) RecyclingAllocator(RecyclingAllocator<U> const&) noexcept {}

    [[nodiscard]] T* allocate(std::size_t n) {
        return static_cast<T*>(BlockPool::take(n * sizeof(T)));
    }
    void deallocate(T* block, std::size_t n) noexcept { BlockPool::give(block, n * sizeof(T)); }

    friend bool operator==(RecyclingAllocator, RecyclingAllocator) { return true; }
};

template <class In, class Out, class Ctx>
struct Stepper {
    Stepper() = default;
    Stepper(Stepper const&) = delete;
    Stepper& operator=(Stepper const&) = delete;
    virtual ~Stepper() = default;
    [[nodiscard]] virtual Step<In, Out, Ctx> step(Ctx& context, double dt,
                                                  In const& input) const = 0;
};

template <class F, class In, class Out, class Ctx>
struct StepperOf final : Stepper<In, Out, Ctx> {
    explicit StepperOf(F f) : function(std::move(f)) {}
    [[nodiscard]] Step<In, Out, Ctx> step(Ctx& context, double dt, In const& input) const override {
        return function(context, dt, input);
    }
    F function;
};

} // namespace detail

template <class In, class Out, class Ctx = NoContext>
class Wire {
public:
    using StepFunction = std::function<Step<In, Out, Ctx>(Ctx&, double, In const&)>;

    // Any function of (context, delta, input) to a Step; it is kept as it is, with what it
    // captured, in recycled storage.
    template <class F>
    requires(!std::same_as<std::remove_cvref_t<F>, Wire>) explicit Wire(F step)
        : m_step(std::allocate_shared<detail::StepperOf<F, In, Out, Ctx>>(
              detail::RecyclingAllocator<detail::StepperOf<F, In, Out, Ctx>>{}, std::move(step))) {}

    [[nodiscard]] Step<In, Out, Ctx> step(Ctx& context, double dt, In const& input) const {
        return m_step->step(context, dt, input);
    }

    [[nodiscard]] Step<In, Out, Ctx>
    step(double dt, In const& input) const requires std::same_as<Ctx, NoContext> {
        NoContext none;
        return step(none, dt, input);
    }

private:
    // Shared, never changed: copying a wire is cheap, and copies behave alike.
    std::shared_ptr<detail::Stepper<In, Out, Ctx> const> m_step;
};

template <class In, class Out, class Ctx>
struct Step {
    Signal<Out> signal;
    Wire<In, Out, Ctx> next;
};

// The output of a signal, or nothing when it is an inhibition.
template <class Out>
[[nodiscard]] Out const* produced(Signal<Out> const& signal) {
    return std::get_if<Out>(&signal);
}

// The output of a signal; an inhibition's error is rethrown, and an inhibition without one
// becomes EmptyInhibition.
template <class Out>
[[nodiscard]] Out outputOrThrow(Signal<Out> const& signal) {
    if (auto const* output = produced(signal))
        return *output;
    if (auto const& error = std::get<Inhibition>(signal).error)
        std::rethrow_exception(error);
    throw EmptyInhibition();
}

// --- Basic wires -----------------------------------------------------------------------------

// Applies a function to every input; keeps no state.
template <class In, class Out, class Ctx = NoContext>
[[nodiscard]] Wire<In, Out, Ctx> lift(std::function<Out(In const&)> function) {
    return Wire<In, Out, Ctx>([function](Ctx&, double, In const& input) {
        return Step<In, Out, Ctx>{function(input), lift<In, Out, Ctx>(function)};
    });
}

// Outputs its input unchanged.
template <class T, class Ctx = NoContext>
[[nodiscard]] Wire<T, T, Ctx> identity() {
    return lift<T, T, Ctx>([](T const& input) { return input; });
}

// Never produces.
template <class In, class Out, class Ctx = NoContext>
[[nodiscard]] Wire<In, Out, Ctx> inhibit(std::exception_ptr error = nullptr) {
    return Wire<In, Out, Ctx>([error](Ctx&, double, In const&) {
        return Step<In, Out, Ctx>{Inhibition{error}, inhibit<In, Out, Ctx>(error)};
    });
}

// Runs a wire that needs no context inside a network that has one.
template <class Ctx, class In, class Out>
[[nodiscard]] Wire<In, Out, Ctx> withContext(Wire<In, Out> inner) {
    return Wire<In, Out, Ctx>([inner](Ctx&, double dt, In const& input) {
        auto [signal, next] = inner.step(dt, input);
        return Step<In, Out, Ctx>{std::move(signal), withContext<Ctx>(std::move(next))};
    });
}

// Builds a wire from the first step's context, delta and input, steps it at once with them,
// and continues as that wire. Also the way to make a wire that refers to itself.
template <class In, class Out, class Ctx = NoContext>
[[nodiscard]] Wire<In, Out, Ctx>
deferred(std::type_identity_t<std::function<Wire<In, Out, Ctx>(Ctx&, double, In const&)>> build) {
    return Wire<In, Out, Ctx>([build](Ctx& context, double dt, In const& input) {
        return build(context, dt, input).step(context, dt, input);
    });
}

// --- Combinators -----------------------------------------------------------------------------

// Feeds the first wire's output to the second. When the first inhibits, the second is not
// stepped and keeps its state.
template <class A, class B, class C, class Ctx>
[[nodiscard]] Wire<A, C, Ctx> compose(Wire<A, B, Ctx> first, Wire<B, C, Ctx> second) {
    return Wire<A, C, Ctx>([first, second](Ctx& context, double dt, A const& input) {
        auto [signal, firstNext] = first.step(context, dt, input);
        if (auto const* middle = produced(signal)) {
            auto [out, secondNext] = second.step(context, dt, *middle);
            return Step<A, C, Ctx>{std::move(out), compose(firstNext, secondNext)};
        }
        return Step<A, C, Ctx>{std::get<Inhibition>(signal), compose(firstNext, second)};
    });
}

// A switch: runs `first` until it inhibits, then `next` for good. The step in which `first`
// inhibits already belongs to `next`, stepped with the same delta and input.
template <class In, class Out, class Ctx>
[[nodiscard]] Wire<In, Out, Ctx> andThen(Wire<In, Out, Ctx> first, Wire<In, Out, Ctx> next) {
    return Wire<In, Out, Ctx>([first, next](Ctx& context, double dt, In const& input) {
        auto [signal, firstNext] = first.step(context, dt, input);
        if (produced(signal))
            return Step<In, Out, Ctx>{std::move(signal), andThen(firstNext, next)};
        return next.step(context, dt, input);
    });
}

// Takes the first wire's output; the second is stepped only in the steps in which the first
// inhibits. When both inhibit, the second's inhibition is the result.
template <class In, class Out, class Ctx>
[[nodiscard]] Wire<In, Out, Ctx> alternative(Wire<In, Out, Ctx> first, Wire<In, Out, Ctx> second) {
    return Wire<In, Out, Ctx>([first, second](Ctx& context, double dt, In const& input) {
        auto [signal, firstNext] = first.step(context, dt, input);
        if (produced(signal))
            return Step<In, Out, Ctx>{std::move(signal), alternative(firstNext, second)};
        auto [secondSignal, secondNext] = second.step(context, dt, input);
        return Step<In, Out, Ctx>{std::move(secondSignal), alternative(firstNext, secondNext)};
    });
}

// Outputs `start` in its first step and afterwards the input of the step before.
template <class T, class Ctx = NoContext>
[[nodiscard]] Wire<T, T, Ctx> delay(T start) {
    return Wire<T, T, Ctx>([start](Ctx&, double, T const& input) {
        return Step<T, T, Ctx>{start, delay<T, Ctx>(input)};
    });
}

// A loop: `inner` returns, beside its output, a value that comes back to it as the second half
// of its next input (`start` in the first step). The value is handed back one step later, so
// the order of computation stays explicit. When `inner` inhibits, the value kept is unchanged.
template <class In, class Out, class Back, class Ctx>
[[nodiscard]] Wire<In, Out, Ctx>
feedback(Back start, Wire<std::pair<In, Back>, std::pair<Out, Back>, Ctx> inner) {
    return Wire<In, Out, Ctx>([start, inner](Ctx& context, double dt, In const& input) {
        auto [signal, innerNext] = inner.step(context, dt, std::pair<In, Back>{input, start});
        if (auto const* both = produced(signal))
            return Step<In, Out, Ctx>{both->first, feedback(both->second, innerNext)};
        return Step<In, Out, Ctx>{std::get<Inhibition>(signal), feedback(start, innerNext)};
    });
}

// --- Events ----------------------------------------------------------------------------------

// Passes its input in the first step only; inhibits afterwards.
template <class T, class Ctx = NoContext>
[[nodiscard]] Wire<T, T, Ctx> once() {
    return Wire<T, T, Ctx>([](Ctx&, double, T const& input) {
        return Step<T, T, Ctx>{input, inhibit<T, T, Ctx>()};
    });
}

// Inhibits in the first step; passes every input afterwards.
template <class T, class Ctx = NoContext>
[[nodiscard]] Wire<T, T, Ctx> notYet() {
    return Wire<T, T, Ctx>([](Ctx&, double, T const&) {
        return Step<T, T, Ctx>{Inhibition{}, identity<T, Ctx>()};
    });
}

// Passes its input in the steps in which the condition holds for it.
template <class T, class Ctx = NoContext>
[[nodiscard]] Wire<T, T, Ctx> whileHolds(std::function<bool(T const&)> condition) {
    return Wire<T, T, Ctx>([condition](Ctx&, double, T const& input) {
        Signal<T> signal = condition(input) ? Signal<T>(input) : Signal<T>(Inhibition{});
        return Step<T, T, Ctx>{std::move(signal), whileHolds<T, Ctx>(condition)};
    });
}

namespace detail {

// The edge detector: armed, it fires when the condition holds; fired, it waits for the
// condition to fail and is armed again from the next step on.
template <class T, class Ctx>
[[nodiscard]] Wire<T, T, Ctx> edge(std::function<bool(T const&)> condition, bool armed) {
    return Wire<T, T, Ctx>([condition, armed](Ctx&, double, T const& input) {
        bool holds = condition(input);
        Signal<T> signal = armed && holds ? Signal<T>(input) : Signal<T>(Inhibition{});
        return Step<T, T, Ctx>{std::move(signal), edge<T, Ctx>(condition, !holds)};
    });
}

} // namespace detail

// Passes its input in the steps in which the condition starts to hold: in the first step if it
// holds then, and afterwards in each step in which it holds after failing in the step before.
template <class T, class Ctx = NoContext>
[[nodiscard]] Wire<T, T, Ctx> risingEdge(std::function<bool(T const&)> condition) {
    return detail::edge<T, Ctx>(condition, true);
}

} // namespace wire
