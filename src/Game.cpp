/*
 * Steps a brick-breaking game one value at a time: each function takes a World, Ball or brick list
 * by value and returns an updated copy. Random draws thread a SplitMix64 state through World, and
 * new generators are split from a mutex-guarded process-wide one. Wall and brick tests report a
 * Hit that names the touched surface. bounceBall mirrors the ball about that surface, or bounces
 * it off the paddle, and then advances it by dt. collideBall handles the first struck brick by
 * stepping its wire, and then removes the brick or replaces it.
 */
#include "Game.hpp"

#include "TextForm.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <random>
#include <stdexcept>

// --- Hits ---------------------------------------------------------------------------------------

bool isHit(Hit const& hit) {
    return !std::holds_alternative<NoHit>(hit);
}

Hit firstHit(Hit const& a, Hit const& b) {
    // When both are hits, b is dropped; when neither is, the NoHit b is returned.
    return isHit(a) ? a : b;
}

// --- Tuning -----------------------------------------------------------------------------------

namespace {

constexpr float halfPaddle = paddleWidth / 2;
constexpr float paddleY = 5;
// The paddle counts as hit while the ball's bottom is no higher than this below its top.
constexpr float paddleHitMargin = 2;
// The line a ball is mirrored about after a paddle hit: the paddle's top less the margin.
constexpr float paddleMirrorY = paddleY + paddleHeight - paddleHitMargin;
constexpr float halfBall = ballSize / 2;
// The directions a ball may leave the paddle in.
constexpr float steepestRight = std::numbers::pi_v<float> / 4;
// Angles are in radians from +x, so a bounce stays within 45 degrees of straight up.
constexpr float steepestLeft = 3 * std::numbers::pi_v<float> / 4;
// Where a ball starts on the paddle: centred over it, just above the paddle's hit line.
constexpr Vec2 restingOffset{halfPaddle - halfBall, paddleHeight - 1};
// The width of one tile; brickTiles spaces a brick's tiles by this.
constexpr float brickTileSize = 32;
// A ball deeper than this inside a brick's face did not come through that face.
constexpr float deepestHit = 16;

} // namespace

// --- Random draws -------------------------------------------------------------------------------

namespace {

constexpr std::uint64_t goldenGamma = 0x9e3779b97f4a7c15ULL;

// One SplitMix64 output and the state after it.
std::pair<std::uint64_t, RandomGen> nextWord(RandomGen gen) {
    // The output is mixed from the advanced state, but the returned generator keeps the unmixed
    // state, so the stream depends only on the seed.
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
    // A function-local static is built on first call, and C++ makes that initialisation
    // thread-safe.
    static ProcessGenerator shared;
    return shared;
}

} // namespace

std::pair<float, RandomGen> uniformFloat(RandomGen gen, float lo, float hi) {
    auto const [word, next] = nextWord(gen);
    // The top 24 bits give every float step of [0, 1) with equal weight.
    float const unit = static_cast<float>(word >> 40) * 0x1.0p-24f;
    // Example: lo 2, hi 4 and unit 0.5 give 3.
    return {lo + (hi - lo) * unit, next};
}

std::pair<RandomGen, RandomGen> splitGen(RandomGen gen) {
    auto const [word, next] = nextWord(gen);
    // The drawn word seeds the child, and the parent moves past that word, so the two streams
    // differ.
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
    // The split and the advance happen under one lock, so concurrent callers each get a different
    // word.
    auto const [fresh, next] = splitGen(shared.gen);
    shared.gen = next;
    return fresh;
}

std::pair<float, World> drawInRange(World world, float lo, float hi) {
    auto const [value, next] = uniformFloat(world.randomGen, lo, hi);
    // The generator is stored back so that the next draw from this world differs.
    world.randomGen = next;
    return {value, std::move(world)};
}

// --- Text forms ---------------------------------------------------------------------------------

std::string showRect(Rect const& rect, int precedence) {
    // The text is parenthesised when it is shown as an argument of another constructor.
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
        // A reference is safe here: the Show object lives only for the visit call below.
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
    // Reached only for a value outside the three enumerators.
    return "";
}

// --- Paddle -------------------------------------------------------------------------------------

Vec2 paddlePosition(UserInput const& input, float fieldWidth) {
    // Centres the paddle on the mouse and then clamps it to [0, fieldWidth - paddleWidth]; a mouse
    // at x 0 gives a negative centre, clamped to 0.
    float const centred = static_cast<float>(input.mousePos.first) - halfPaddle;
    float const fromLeft = 0 <= centred ? centred : 0;
    float const rightmost = fieldWidth - paddleWidth;
    // If the field is narrower than the paddle, rightmost is negative and wins over the clamp to
    // 0.
    return {rightmost <= fromLeft ? rightmost : fromLeft, paddleY};
}

wire::Wire<UserInput, Vec2> paddleWire(float fieldWidth) {
    return wire::lift<UserInput, Vec2>(
        [fieldWidth](UserInput const& input) { return paddlePosition(input, fieldWidth); });
}

// --- Ball motion --------------------------------------------------------------------------------

Rect ballRect(Vec2 position) {
    // y grows upward: bottom is the position and top is one ball size above it.
    return {position.x, position.y, position.x + ballSize, position.y + ballSize};
}

Hit wallHit(Rect const& ball, Vec2 fieldSize) {
    // The tests run in order left, right, top, and the first match wins; no bottom wall is
    // reported, so a ball falling below is not bounced here.
    if (ball.left < 0)
        return HitLeft{0};
    if (ball.right > fieldSize.x)
        return HitRight{fieldSize.x};
    if (ball.top > fieldSize.y)
        return HitTop{fieldSize.y};
    return NoHit{};
}

std::optional<float> paddleHitOffset(Vec2 paddle, Rect const& ball) {
    // The edges touch inclusively, and vertically only the ball's bottom is tested against the
    // paddle top less the margin.
    if (ball.right < paddle.x || ball.left > paddle.x + paddleWidth ||
        ball.bottom > paddle.y + paddleHeight - paddleHitMargin)
        return std::nullopt;
    // The ball centre's offset from the paddle centre: negative to the left, 0 when centred.
    return (ball.left + halfBall) - (paddle.x + halfPaddle);
}

Vec2 paddleBounceVelocity(Vec2 velocity, float offset) {
    float const speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y);
    float const mirrored = std::atan2(-velocity.y, velocity.x);
    // Example: velocity (0, -5) mirrors to pi/2 (straight up) at speed 5; a positive offset lowers
    // the angle and tilts the ball right.
    float const angle = mirrored - std::asin(offset / paddleWidth);
    auto const along = [speed](float direction) {
        return Vec2{speed * std::cos(direction), speed * std::sin(direction)};
    };
    // Written as a negation so that a NaN angle also falls to steepestRight.
    if (!(angle >= steepestRight))
        return along(steepestRight);
    if (angle < steepestLeft)
        return along(angle);
    return along(steepestLeft);
}

namespace {

// Each surface mirrors the position: for HitLeft at 0, x -3 becomes 3. For right and top, the
// mirror line is the surface less ballSize, because the position is the ball's lower-left corner.
struct Reflect {
    Vec2 velocity;
    Vec2 position; // the position mirrored about the touched surface, not yet moved
    Reflect operator()(HitLeft const& h) const {
        return {{-velocity.x, velocity.y}, {2 * h.x - position.x, position.y}};
    }
    Reflect operator()(HitRight const& h) const {
        return {{-velocity.x, velocity.y}, {2 * (h.x - ballSize) - position.x, position.y}};
    }
    Reflect operator()(HitTop const& h) const {
        return {{velocity.x, -velocity.y}, {position.x, 2 * (h.y - ballSize) - position.y}};
    }
    Reflect operator()(HitBottom const& h) const {
        return {{velocity.x, -velocity.y}, {position.x, 2 * h.y - position.y}};
    }
    Reflect operator()(NoHit const&) const { return *this; }
};

} // namespace

Ball bounceBall(Ball ball, Hit const& hit, std::optional<float> paddleOffset, float dt) {
    // A paddle offset takes precedence and the wall or brick hit is ignored; the position is
    // mirrored about paddleMirrorY.
    Reflect const reflected = paddleOffset
                                  ? Reflect{paddleBounceVelocity(ball.velocity, *paddleOffset),
                                            {ball.position.x, 2 * paddleMirrorY - ball.position.y}}
                                  : std::visit(Reflect{ball.velocity, ball.position}, hit);
    // The ball moves by dt with the velocity after the bounce, never the one before.
    return {reflected.position + dt * reflected.velocity, reflected.velocity};
}

// --- Launch input -------------------------------------------------------------------------------

wire::Wire<UserInput, UserInput> clickOrSpaceEvent() {
    // The first firing of the edge is the bar being up when the wire starts (or its first
    // release when it starts held); it is swallowed so that a ball is not launched by a key
    // that was let go before the level began.
    auto const spaceReleased = wire::compose(
        wire::risingEdge<UserInput>([](UserInput const& u) { return !u.spaceBarDown; }),
        wire::notYet<UserInput>());
    auto const buttonHeld =
        wire::whileHolds<UserInput>([](UserInput const& u) { return u.leftMouseDown; });
    return wire::alternative(spaceReleased, buttonHeld);
}

// --- Bricks -------------------------------------------------------------------------------------

std::vector<BrickTile> brickTiles(std::vector<Brick> const& bricks) {
    std::vector<BrickTile> tiles;
    for (auto const& brick : bricks) {
        // Hidden bricks give no tiles.
        if (brick.brickHidden)
            continue;
        // Example: width 3 at x 64 in cell (2, 5) gives tiles at x 64, 96 and 128 in cells (2, 5),
        // (3, 5) and (4, 5).
        for (std::int32_t i = 0; i < brick.brickWidth; ++i)
            tiles.push_back({brick.brickPos.x + brickTileSize * static_cast<float>(i),
                             brick.brickPos.y, brick.brickCell.first + i, brick.brickCell.second});
    }
    return tiles;
}

// --- Brick collision ----------------------------------------------------------------------------

Hit brickHit(Ball const& ball, Brick const& brick) {
    Rect const b = ballRect(ball.position);
    Rect const box = brick.brickRect;
    // Depths past each face; all four must be positive to overlap, so edges that only touch (depth
    // 0) do not hit.
    float const intoLeftFace = b.right - box.left;
    float const intoRightFace = box.right - b.left;
    float const intoTopFace = box.top - b.bottom;
    float const intoBottomFace = b.top - box.bottom;
    if (!(intoLeftFace > 0 && intoRightFace > 0 && intoTopFace > 0 && intoBottomFace > 0))
        return NoHit{};

    float const cx = b.left + halfBall;
    float const cy = b.bottom + halfBall;
    // The ball centre within the brick's height allows a side face; within its width it allows the
    // top or bottom face.
    bool const besideBox = box.bottom <= cy && cy <= box.top;
    bool const overBox = box.left <= cx && cx <= box.right;
    Vec2 const v = ball.velocity;
    struct Candidate {
        bool qualifies;
        float depth;
        Hit hit;
    };
    // In order of preference on equal depths.
    Candidate const candidates[] = {
        {v.x > 0 && besideBox, intoLeftFace, HitRight{box.left}},
        {v.x < 0 && besideBox, intoRightFace, HitLeft{box.right}},
        {v.y < 0 && overBox, intoTopFace, HitBottom{box.top}},
        {v.y > 0 && overBox, intoBottomFace, HitTop{box.bottom}},
    };
    std::optional<Candidate> best;
    for (auto const& c : candidates)
        if (c.qualifies && c.depth <= deepestHit && (!best || c.depth < best->depth))
            best = c;
    // An overlap with no qualifying face gives NoHit, so collideBall passes over that brick.
    return best ? best->hit : Hit{NoHit{}};
}

Collision collideBall(double dt, std::vector<Brick> bricks, Ball const& ball) {
    // Only the first brick in list order that hits is handled in each call.
    auto const struck = std::find_if(bricks.begin(), bricks.end(), [&ball](Brick const& brick) {
        return isHit(brickHit(ball, brick));
    });
    if (struck == bricks.end())
        return {std::move(bricks), {NoHit{}, std::nullopt}};

    // Points are reported only for breakable bricks.
    BrickResult const result{brickHit(ball, *struck), struck->brickBreakable
                                                          ? std::optional(struck->brickPoints)
                                                          : std::nullopt};
    // The wire is stepped with the flag true; it must produce the updated brick and whether it is
    // gone.
    auto const [signal, next] = struck->brickWire.step(dt, BrickAndFlag{*struck, true});
    auto const* answer = wire::produced(signal);
    if (!answer)
        throw std::logic_error("src\\Game:(460,15)-(461,70): a struck brick's wire must "
                               "produce (brick, gone) and its successor");
    // A brick that is not gone takes its produced value and the successor wire, so its next strike
    // continues from that wire.
    if (answer->second) {
        bricks.erase(struck);
    } else {
        Brick replaced = answer->first;
        replaced.brickWire = next;
        *struck = std::move(replaced);
    }
    return {std::move(bricks), result};
}

// --- World updates ------------------------------------------------------------------------------

World setBalls(World world, std::vector<Ball> const& balls) {
    world.balls.clear();
    for (auto const& ball : balls)
        world.balls.push_back(ball.position);
    return world;
}

World loseBall(World world) {
    // The game is lost only when a ball is lost with no lives left, so a world with n lives plays
    // n + 1 balls.
    if (world.lives == 0) {
        world.gameState = GameState::StateLose;
        return world;
    }
    world.lives -= 1;
    // All balls are replaced by a single one resting on the paddle.
    world.balls = {world.paddle + restingOffset};
    return world;
}

World checkWin(World world, std::vector<Brick> const& bricks) {
    // Unbreakable bricks do not block a win; the win is set only from StatePlaying, so a lost game
    // stays lost.
    bool const cleared = std::none_of(bricks.begin(), bricks.end(),
                                      [](Brick const& brick) { return brick.brickBreakable; });
    if (world.gameState == GameState::StatePlaying && cleared)
        world.gameState = GameState::StateWin;
    return world;
}
