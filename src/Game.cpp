#include "Game.hpp"

#include "TextForm.hpp"

#include <mutex>
#include <random>

// --- Hits ---------------------------------------------------------------------------------------

bool isHit(Hit const& hit) {
    return !std::holds_alternative<NoHit>(hit);
}

Hit firstHit(Hit const& a, Hit const& b) {
    return isHit(a) ? a : b;
}

// --- Random draws -------------------------------------------------------------------------------

namespace {

constexpr std::uint64_t goldenGamma = 0x9e3779b97f4a7c15ULL;

// One SplitMix64 output and the state after it.
std::pair<std::uint64_t, RandomGen> nextWord(RandomGen gen) {
    std::uint64_t const state = gen.state + goldenGamma;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return {z ^ (z >> 31), RandomGen{state}};
}

struct ProcessGenerator {
    std::mutex mutex;
    RandomGen gen{std::random_device{}()};
};

ProcessGenerator& processGenerator() {
    static ProcessGenerator shared;
    return shared;
}

} // namespace

std::pair<float, RandomGen> uniformFloat(RandomGen gen, float lo, float hi) {
    auto const [word, next] = nextWord(gen);
    // The top 24 bits give every float step of [0, 1) with equal weight.
    float const unit = static_cast<float>(word >> 40) * 0x1.0p-24f;
    return {lo + (hi - lo) * unit, next};
}

std::pair<RandomGen, RandomGen> splitGen(RandomGen gen) {
    auto const [word, next] = nextWord(gen);
    return {RandomGen{word}, next};
}

void seedProcessGenerator(std::uint64_t seed) {
    auto& shared = processGenerator();
    std::lock_guard lock(shared.mutex);
    shared.gen = RandomGen{seed};
}

RandomGen splitProcessGenerator() {
    auto& shared = processGenerator();
    std::lock_guard lock(shared.mutex);
    auto const [fresh, next] = splitGen(shared.gen);
    shared.gen = next;
    return fresh;
}

std::pair<float, World> drawInRange(World world, float lo, float hi) {
    auto const [value, next] = uniformFloat(world.randomGen, lo, hi);
    world.randomGen = next;
    return {value, std::move(world)};
}

// --- Text forms ---------------------------------------------------------------------------------

std::string showRect(Rect const& rect, int precedence) {
    return showParen(precedence >= argumentPrecedence, "Rect {left = " + showFloat(rect.left) +
                                                           ", bottom = " + showFloat(rect.bottom) +
                                                           ", right = " + showFloat(rect.right) +
                                                           ", top = " + showFloat(rect.top) + "}");
}

std::string showHit(Hit const& hit, int precedence) {
    auto const constructor = [precedence](char const* name, float coordinate) {
        return showParen(precedence >= argumentPrecedence,
                         std::string(name) + " " + showFloat(coordinate, argumentPrecedence));
    };
    struct Show {
        decltype(constructor) const& with;
        std::string operator()(HitLeft const& h) const { return with("HitLeft", h.x); }
        std::string operator()(HitRight const& h) const { return with("HitRight", h.x); }
        std::string operator()(HitTop const& h) const { return with("HitTop", h.y); }
        std::string operator()(HitBottom const& h) const { return with("HitBottom", h.y); }
        std::string operator()(NoHit const&) const { return "NoHit"; }
    };
    return std::visit(Show{constructor}, hit);
}

std::string showGameState(GameState state, int) {
    switch (state) {
    case GameState::StatePlaying:
        return "StatePlaying";
    case GameState::StateWin:
        return "StateWin";
    case GameState::StateLose:
        return "StateLose";
    }
    return "";
}
