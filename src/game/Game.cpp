#include "game/Game.hpp"

#include "core/TextForm.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>
#include <random>
#include <span>
#include <stdexcept>

// --- Hits ------------------------------------------------------------------------------------

bool isHit(Hit const& hit) {
    return !std::holds_alternative<NoHit>(hit);
}

Hit firstHit(Hit const& a, Hit const& b) {
    return isHit(a) ? a : b;
}

// --- Tuning ----------------------------------------------------------------------------------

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
constexpr float steepestLeft = 3 * std::numbers::pi_v<float> / 4;
// Where a ball starts on the paddle: centred over it, just above the paddle's hit line.
constexpr Vec2 restingOffset{halfPaddle - halfBall, paddleHeight - 1};
constexpr float brickTileSize = 32;
constexpr std::int32_t brickPoints = 10;
constexpr std::int32_t defaultBrickWidth = 1;
// Tiles sit on a 40-pixel pitch in the sprite sheet: 32-pixel pictures and 8-pixel gaps.
constexpr std::int32_t spriteCellPitch = 40;
constexpr Vec2 launchVelocity{0, 350};
// Steps longer than this are cut short. At 350 px/s a ball would skip a brick's 16-pixel window
// above about 0.046 s per step and the paddle's band above about 0.077 s, and a stall (the first
// step of a level carries the tile map's load time) could carry it out through the ceiling. At
// 25 frames per second or more nothing changes.
constexpr double longestStep = 0.04;
// A ball deeper than this inside a brick's face did not come through that face.
constexpr float deepestHit = 16;

} // namespace

// --- Random draws ----------------------------------------------------------------------------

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

// --- Text forms ------------------------------------------------------------------------------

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

// --- Paddle ----------------------------------------------------------------------------------

Vec2 paddlePosition(UserInput const& input, float fieldWidth) {
    float const centred = static_cast<float>(input.mousePos.first) - halfPaddle;
    float const fromLeft = 0 <= centred ? centred : 0;
    float const rightmost = fieldWidth - paddleWidth;
    return {rightmost <= fromLeft ? rightmost : fromLeft, paddleY};
}

wire::Wire<UserInput, Vec2> paddleWire(float fieldWidth) {
    return wire::lift<UserInput, Vec2>(
        [fieldWidth](UserInput const& input) { return paddlePosition(input, fieldWidth); });
}

// --- Ball motion -----------------------------------------------------------------------------

Rect ballRect(Vec2 position) {
    return {position.x, position.y, position.x + ballSize, position.y + ballSize};
}

Hit wallHit(Rect const& ball, Vec2 fieldSize) {
    if (ball.left < 0)
        return HitLeft{0};
    if (ball.right > fieldSize.x)
        return HitRight{fieldSize.x};
    if (ball.top > fieldSize.y)
        return HitTop{fieldSize.y};
    return NoHit{};
}

std::optional<float> paddleHitOffset(Vec2 paddle, Rect const& ball) {
    if (ball.right < paddle.x || ball.left > paddle.x + paddleWidth ||
        ball.bottom > paddle.y + paddleHeight - paddleHitMargin)
        return std::nullopt;
    return (ball.left + halfBall) - (paddle.x + halfPaddle);
}

Vec2 paddleBounceVelocity(Vec2 velocity, float offset) {
    float const speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y);
    float const mirrored = std::atan2(-velocity.y, velocity.x);
    float const angle = mirrored - std::asin(offset / paddleWidth);
    auto const along = [speed](float direction) {
        return Vec2{speed * std::cos(direction), speed * std::sin(direction)};
    };
    if (!(angle >= steepestRight))
        return along(steepestRight);
    if (angle < steepestLeft)
        return along(angle);
    return along(steepestLeft);
}

namespace {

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
    Reflect const reflected = paddleOffset
                                  ? Reflect{paddleBounceVelocity(ball.velocity, *paddleOffset),
                                            {ball.position.x, 2 * paddleMirrorY - ball.position.y}}
                                  : std::visit(Reflect{ball.velocity, ball.position}, hit);
    return {reflected.position + dt * reflected.velocity, reflected.velocity};
}

// --- Launch input ----------------------------------------------------------------------------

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

// --- Bricks ----------------------------------------------------------------------------------

std::vector<BrickTile> brickTiles(std::vector<Brick> const& bricks) {
    std::vector<BrickTile> tiles;
    for (auto const& brick : bricks) {
        if (brick.brickHidden)
            continue;
        for (std::int32_t i = 0; i < brick.brickWidth; ++i)
            tiles.push_back({brick.brickPos.x + brickTileSize * static_cast<float>(i),
                             brick.brickPos.y, brick.brickCell.first + i, brick.brickCell.second});
    }
    return tiles;
}

// --- Brick collision -------------------------------------------------------------------------

Hit brickHit(Ball const& ball, Brick const& brick) {
    Rect const b = ballRect(ball.position);
    Rect const box = brick.brickRect;
    float const intoLeftFace = b.right - box.left;
    float const intoRightFace = box.right - b.left;
    float const intoTopFace = box.top - b.bottom;
    float const intoBottomFace = b.top - box.bottom;
    if (!(intoLeftFace > 0 && intoRightFace > 0 && intoTopFace > 0 && intoBottomFace > 0))
        return NoHit{};

    float const cx = b.left + halfBall;
    float const cy = b.bottom + halfBall;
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
    return best ? best->hit : Hit{NoHit{}};
}

namespace {

// The overlap test of brickHit alone, inlined: most bricks are far from every ball, and this
// rules them out without building a Hit.
bool overlaps(Rect const& ball, Rect const& box) {
    return ball.right - box.left > 0 && box.right - ball.left > 0 && box.top - ball.bottom > 0 &&
           ball.top - box.bottom > 0;
}

// The index of the first brick the ball strikes, or the number of bricks when it strikes none.
std::size_t firstStruck(std::vector<Brick> const& bricks, Ball const& ball) {
    Rect const box = ballRect(ball.position);
    for (std::size_t i = 0; i < bricks.size(); ++i)
        if (overlaps(box, bricks[i].brickRect) && isHit(brickHit(ball, bricks[i])))
            return i;
    return bricks.size();
}

// Steps the wire of the struck brick and replaces or removes it in place.
BrickResult strike(double dt, std::vector<Brick>& bricks, std::size_t struck, Ball const& ball) {
    Brick const& brick = bricks[struck];
    BrickResult const result{brickHit(ball, brick), brick.brickBreakable
                                                        ? std::optional(brick.brickPoints)
                                                        : std::nullopt};
    auto const [signal, next] = brick.brickWire.step(dt, BrickStrike{brick, true});
    auto const* answer = wire::produced(signal);
    if (!answer)
        throw std::logic_error("src\\Game:(460,15)-(461,70): a struck brick's wire must "
                               "produce (brick, gone) and its successor");
    if (answer->gone) {
        bricks.erase(bricks.begin() + static_cast<std::ptrdiff_t>(struck));
    } else {
        Brick replaced = answer->brick;
        replaced.brickWire = next;
        bricks[struck] = std::move(replaced);
    }
    return result;
}

} // namespace

Collision collideBall(double dt, std::vector<Brick> bricks, Ball const& ball) {
    std::size_t const struck = firstStruck(bricks, ball);
    if (struck == bricks.size())
        return {std::move(bricks), {NoHit{}, std::nullopt}};
    BrickResult const result = strike(dt, bricks, struck, ball);
    return {std::move(bricks), result};
}

// --- World updates ---------------------------------------------------------------------------

namespace {

void placeBalls(World& world, std::span<Ball const> balls) {
    world.balls.clear();
    for (auto const& ball : balls)
        world.balls.push_back(ball.position);
}

} // namespace

World setBalls(World world, std::vector<Ball> const& balls) {
    placeBalls(world, balls);
    return world;
}

World loseBall(World world) {
    if (world.lives == 0) {
        world.gameState = GameState::StateLose;
        return world;
    }
    world.lives -= 1;
    world.balls = {world.paddle + restingOffset};
    return world;
}

World checkWin(World world, std::vector<Brick> const& bricks) {
    bool const cleared = std::none_of(bricks.begin(), bricks.end(),
                                      [](Brick const& brick) { return brick.brickBreakable; });
    if (world.gameState == GameState::StatePlaying && cleared)
        world.gameState = GameState::StateWin;
    return world;
}

// --- The step context ------------------------------------------------------------------------

void logBounceSound(StepContext& step) {
    step.log.push_back(GameSound::Bounce);
}

void awardPoints(StepContext& step, std::int32_t points) {
    // Wraps like the 32-bit integer it is rather than overflowing.
    step.world.score = static_cast<std::int32_t>(static_cast<std::uint32_t>(step.world.score) +
                                                 static_cast<std::uint32_t>(points));
    step.log.push_back(GameSound::Hit);
}

namespace {

Vec2 fieldSizeOf(StepContext const& step) {
    auto const [width, height] = step.config.gameScreen.fieldSize;
    return {static_cast<float>(width), static_cast<float>(height)};
}

} // namespace

// --- Balls -----------------------------------------------------------------------------------

namespace {

using Balls = std::vector<Ball>;
using BallListWire = GameWire<BallListInput, Balls>;
using BallListStep = wire::Step<BallListInput, Balls, StepContext>;
using BallWire = GameWire<BallInput, Ball>;
using BallsInPlay = SmallList<Ball, mostBallsInPlace>;

// What the ball list holds between steps: while a ball rests on the paddle, the launch event it
// waits for; after the launch, the balls in play.
struct BallListState {
    std::optional<wire::Wire<UserInput, UserInput>> launch;
    BallsInPlay balls;
};

// One ball's step: moved and bounced, or nothing once it has fallen out.
std::optional<Ball> moveBall(StepContext& step, double dt, Ball const& ball, BallInput const& in) {
    Rect const box = ballRect(ball.position);
    if (box.bottom < 0)
        return std::nullopt;
    Hit const wall = wallHit(box, fieldSizeOf(step));
    std::optional<float> const offset = paddleHitOffset(in.paddle, box);
    Ball const moved =
        bounceBall(ball, firstHit(in.brick.hit, wall), offset, static_cast<float>(dt));
    if (isHit(wall) || offset)
        logBounceSound(step);
    return moved;
}

} // namespace

GameWire<BallInput, Ball> ballWire(Ball ball) {
    return GameWire<BallInput, Ball>([ball](StepContext& step, double dt, BallInput const& in) {
        if (auto const moved = moveBall(step, dt, ball, in))
            return wire::Step<BallInput, Ball, StepContext>{*moved, ballWire(*moved)};
        return wire::Step<BallInput, Ball, StepContext>{wire::Inhibition{}, ballWire(ball)};
    });
}

namespace {

// The extra-ball rule for one ball after its step: when it struck a brick that cannot be
// broken, and fewer than the limit were in play at the start of the step, a draw may add a
// ball at the same place moving the other way horizontally.
std::optional<Ball> spawnBall(StepContext& step, std::size_t ballsAtStart, Ball const& ball,
                              BrickResult const& struck) {
    GameConfig const& tunables = step.config.gameConfig;
    if (ballsAtStart >= static_cast<std::size_t>(std::max(tunables.spawnLimit, 0)) ||
        !isHit(struck.hit) || struck.points)
        return std::nullopt;
    auto [draw, world] = drawInRange(std::move(step.world), 0.0f, 1.0f);
    step.world = std::move(world);
    if (draw < tunables.spawnChance)
        return Ball{ball.position, {-ball.velocity.x, ball.velocity.y}};
    return std::nullopt;
}

// One step of play: each ball, held as `Held` (its wire, or the ball itself), with what it
// struck in the step before; a lost ball is dropped and each may add one. `advance` steps one
// held ball to the ball and what holds it next, `hold` holds an added ball, and `keep` receives
// every ball that goes on, in order.
template <class Held, class Advance, class Hold, class Keep>
void playBalls(StepContext& step, std::span<Held const> held, std::span<BrickResult const> results,
               Advance advance, Hold hold, Keep keep) {
    std::size_t const ballsAtStart = std::min(held.size(), results.size());
    for (std::size_t i = 0; i < ballsAtStart; ++i) {
        auto played = advance(held[i], results[i]);
        if (!played)
            continue;
        Ball const ball = played->first;
        keep(ball, std::move(played->second));
        if (auto const extra = spawnBall(step, ballsAtStart, ball, results[i]))
            keep(*extra, hold(*extra));
    }
}

// The balls in play held as plain values: a ball's wire holds nothing but the ball.
BallsInPlay playHeldBalls(StepContext& step, double dt, Vec2 paddle, BallsInPlay const& balls,
                          std::span<BrickResult const> results) {
    BallsInPlay played;
    playBalls<Ball>(
        step, balls, results,
        [&](Ball const& ball, BrickResult const& result) -> std::optional<std::pair<Ball, Ball>> {
            if (auto const moved = moveBall(step, dt, ball, BallInput{result, paddle}))
                return std::pair{*moved, *moved};
            return std::nullopt;
        },
        [](Ball const& ball) { return ball; },
        [&](Ball const& ball, Ball const&) { played.push_back(ball); });
    return played;
}

// The step in which the last ball is lost: no ball, then a new one on the paddle or the game
// is lost. The ball list starts again in the next step.
BallListState loseLastBall(StepContext& step) {
    step.world = loseBall(setBalls(std::move(step.world), {}));
    return BallListState{clickOrSpaceEvent(), {}};
}

// The balls in play, written into the World.
BallListState playStep(StepContext& step, double dt, Vec2 paddle, BallsInPlay const& balls,
                       std::span<BrickResult const> results) {
    BallsInPlay played = playHeldBalls(step, dt, paddle, balls, results);
    if (played.empty())
        return loseLastBall(step);
    placeBalls(step.world, played);
    return BallListState{std::nullopt, std::move(played)};
}

// The ball list of a level as plain values: a ball resting on the paddle with the launch event
// it waits for, or the balls in play (after a launch, or the last ball lost, the list starts
// again: a new event, a ball on the paddle).
BallListState stepBallList(BallListState const& state, StepContext& step, double dt,
                           UserInput const& input, Vec2 paddle,
                           std::span<BrickResult const> results) {
    if (!state.launch)
        return playStep(step, dt, paddle, state.balls, results);
    auto [signal, next] = state.launch->step(dt, input);
    if (wire::produced(signal)) {
        // The launched ball leaves the paddle straight up, and plays in the same step.
        BrickResult const nothing{NoHit{}, std::nullopt};
        return playStep(step, dt, paddle, {Ball{paddle + restingOffset, launchVelocity}},
                        std::span(&nothing, 1));
    }
    // A ball rests on the paddle, following it, until the launch.
    BallsInPlay resting{{paddle + restingOffset, {0, 0}}};
    placeBalls(step.world, resting);
    return BallListState{std::move(next), std::move(resting)};
}

BallListWire ballListOf(BallListState const& state) {
    return BallListWire([state](StepContext& step, double dt, BallListInput const& in) {
        BallListState next = stepBallList(state, step, dt, in.input, in.paddle, in.results);
        Balls const balls(next.balls.begin(), next.balls.end());
        return BallListStep{balls, ballListOf(next)};
    });
}

} // namespace

GameWire<BallListInput, std::vector<Ball>> ballsWire(std::vector<GameWire<BallInput, Ball>> wires) {
    return BallListWire([wires](StepContext& step, double dt, BallListInput const& in) {
        Balls balls;
        std::vector<BallWire> survivors;
        playBalls<BallWire>(
            step, wires, in.results,
            [&](BallWire const& ball,
                BrickResult const& result) -> std::optional<std::pair<Ball, BallWire>> {
                auto [signal, next] = ball.step(step, dt, BallInput{result, in.paddle});
                if (auto const* moved = wire::produced(signal))
                    return std::pair{*moved, std::move(next)};
                return std::nullopt;
            },
            [](Ball const& ball) { return ballWire(ball); },
            [&](Ball const& ball, BallWire next) {
                balls.push_back(ball);
                survivors.push_back(std::move(next));
            });
        if (balls.empty())
            return BallListStep{wire::Inhibition{}, ballsWire({})};
        return BallListStep{std::move(balls), ballsWire(std::move(survivors))};
    });
}

GameWire<BallListInput, std::vector<Ball>> ballListWire() {
    return ballListOf(BallListState{clickOrSpaceEvent(), {}});
}

// --- Bricks of a level -----------------------------------------------------------------------

namespace {

using BrickStep = wire::Step<BrickStrike, BrickAnswer>;

// A tile property read as T; an unreadable value is a TileMapError naming the tile.
template <class T>
std::optional<T> propertyOf(TileSet const& tileSet, std::int32_t tileIndex, std::string_view name) {
    return tileProperty<T>(tileSet, TileId{tileIndex, false, false, false}, name);
}

// Only the presence of the name counts: "unbreakable" with the value "false" still holds.
bool hasProperty(TileSet const& tileSet, std::int32_t tileIndex, std::string_view name) {
    return propertyOf<std::string>(tileSet, tileIndex, name).has_value();
}

IntPair spriteCell(TileSet const& tileSet, std::int32_t tileIndex) {
    auto const [x, y] = tileImagePosition(tileSet, tileIndex);
    return {x / spriteCellPitch, y / spriteCellPitch};
}

// A brick wire that answers a hit with `onHit` and a step without one with the brick as it is.
BrickWire reactingWith(std::function<BrickStep(Brick const&)> onHit) {
    return BrickWire([onHit](wire::NoContext&, double, BrickStrike const& in) {
        if (!in.struck)
            return BrickStep{BrickAnswer{in.brick, false}, reactingWith(onHit)};
        return onHit(in.brick);
    });
}

BrickWire unbreakableWire() {
    return reactingWith([](Brick const& brick) {
        return BrickStep{BrickAnswer{brick, false}, unbreakableWire()};
    });
}

// No "hitGoesTo": a hit removes the brick. Otherwise the brick takes on the look and the
// reaction of the tile it names.
BrickWire hitChain(std::shared_ptr<TileSet const> const& tileSet, std::int32_t tileIndex) {
    return reactingWith([tileSet, tileIndex](Brick const& brick) {
        auto const next = propertyOf<TileId>(*tileSet, tileIndex, "hitGoesTo");
        if (!next)
            return BrickStep{BrickAnswer{brick, true}, hitChain(tileSet, tileIndex)};
        Brick moved = brick;
        moved.brickCell = spriteCell(*tileSet, next->tileIndex);
        return BrickStep{BrickAnswer{moved, false}, brickWireFor(tileSet, next->tileIndex)};
    });
}

// The first hit shows the brick; after that it reacts as its tile's chain says.
BrickWire hiddenWire(std::shared_ptr<TileSet const> const& tileSet, std::int32_t tileIndex) {
    return reactingWith([tileSet, tileIndex](Brick const& brick) {
        Brick shown = brick;
        shown.brickHidden = false;
        return BrickStep{BrickAnswer{shown, false}, hitChain(tileSet, tileIndex)};
    });
}

} // namespace

BrickWire brickWireFor(std::shared_ptr<TileSet const> const& tileSet, std::int32_t tileIndex) {
    if (hasProperty(*tileSet, tileIndex, "unbreakable"))
        return unbreakableWire();
    if (hasProperty(*tileSet, tileIndex, "hidden"))
        return hiddenWire(tileSet, tileIndex);
    return hitChain(tileSet, tileIndex);
}

namespace {

// The map's file, as the map reader names it at the start of every number's origin
// ("level1.tmx: \"width\" of <map>"); a map made in code has none.
std::string mapFile(TileMap const& map) {
    std::string const& origin = map.mapSize.first.origin;
    auto const end = origin.find(": ");
    return end == std::string::npos ? "tile map" : origin.substr(0, end);
}

// A tile side read from the map, no larger than the field's side.
std::int32_t tileSide(MapNumber const& side, std::int64_t fieldSide, std::string const& file) {
    std::int32_t const pixels = side.value();
    if (pixels > fieldSide)
        throw TileMapError((side.origin.empty() ? file + ": a tile side" : side.origin) + ": " +
                           std::to_string(pixels) + " is larger than the play field (" +
                           std::to_string(fieldSide) + " pixels)");
    return pixels;
}

// A brick's "width" in tiles. At least one: a brick of no tiles is drawn as nothing, a ball
// falling straight passes through it and one whose right edge lies left of its left edge cannot
// be struck at all, so a breakable one left standing would make a level that nobody wins. No
// wider than the field: every tile is drawn in every frame.
std::int32_t brickWidthOf(TileSet const& tileSet, std::int32_t tile, std::int64_t fieldWidth,
                          std::string const& file) {
    std::int32_t const width =
        propertyOf<std::int32_t>(tileSet, tile, "width").value_or(defaultBrickWidth);
    if (width < 1)
        throw TileMapError(file + ": the \"width\" of tile " + std::to_string(tile) + ", " +
                           std::to_string(width) +
                           ", is less than 1: no ball could strike the brick");
    if (brickTileSize * static_cast<double>(width) > static_cast<double>(fieldWidth))
        throw TileMapError(file + ": the \"width\" of tile " + std::to_string(tile) + ", " +
                           std::to_string(width) + ", is wider than the play field (" +
                           std::to_string(fieldWidth) + " pixels)");
    return width;
}

std::vector<Brick> layOutBricks(std::int64_t fieldWidth, std::int32_t fieldHeight,
                                TileMap const& map) {
    auto const tileSet = std::make_shared<TileSet const>(map.tileSet);
    std::string const file = mapFile(map);
    std::int32_t const rows = map.tiles.rows();
    std::int32_t const columns = map.tiles.columns();
    std::vector<Brick> bricks;
    for (std::int32_t row = 0; row < rows; ++row) {
        for (std::int32_t column = 0; column < columns; ++column) {
            std::int32_t const tile = map.tiles.tileAt(row, column).tileIndex;
            if (tile == -1 || hasProperty(*tileSet, tile, "phantom"))
                continue;
            // Read only for cells that make a brick: a map's numbers fail where they are used.
            std::int64_t const tileWidth = tileSide(tileSet->tileSize.first, fieldWidth, file);
            std::int64_t const tileHeight = tileSide(tileSet->tileSize.second, fieldHeight, file);
            // In 64 bits, no cell of a 32-bit grid overflows, whatever the tile size.
            Vec2 const position{static_cast<float>(column * tileWidth),
                                static_cast<float>(fieldHeight - (row + 1) * tileHeight)};
            std::int32_t const width = brickWidthOf(*tileSet, tile, fieldWidth, file);
            bricks.push_back(Brick{
                position,
                {position.x, position.y, position.x + brickTileSize * static_cast<float>(width),
                 position.y + brickTileSize},
                spriteCell(*tileSet, tile),
                width,
                brickWireFor(tileSet, tile),
                !hasProperty(*tileSet, tile, "unbreakable"),
                hasProperty(*tileSet, tile, "hidden"),
                brickPoints,
            });
        }
    }
    return bricks;
}

} // namespace

std::vector<Brick> levelBricks(IntPair fieldSize, TileMap const& map) {
    return layOutBricks(fieldSize.first, fieldSize.second, map);
}

std::vector<Brick> levelBricks(std::int32_t fieldHeight, TileMap const& map) {
    return layOutBricks(std::numeric_limits<std::int64_t>::max(), fieldHeight, map);
}

namespace {

// The bricks a level holds from step to step, with the tiles they are drawn as. Never changed
// once made and shared between steps: a step without a strike passes them on as they are, and
// the first strike of a step makes the new bricks.
struct HeldBricks {
    std::vector<Brick> bricks;
    SharedList<BrickTile> tiles;
};
using SharedBricks = std::shared_ptr<HeldBricks const>;

SharedBricks holdBricks(std::vector<Brick> bricks) {
    auto tiles = brickTiles(bricks);
    return std::make_shared<HeldBricks const>(HeldBricks{std::move(bricks), std::move(tiles)});
}

using Hits = SmallList<BrickResult, mostBallsInPlace>;

struct Collided {
    SharedBricks bricks;
    Hits results; // one per ball, in ball order
};

// Every ball against the bricks, in ball order, each seeing the bricks as the balls before it
// left them. The tiles of the bricks held at the start go into the World: what is drawn lags
// one step behind, so a brick destroyed now is still seen in this frame.
Collided collideAll(StepContext& step, double dt, SharedBricks const& held,
                    std::span<Ball const> balls) {
    step.world.bricks = held->tiles;
    std::optional<std::vector<Brick>> changed;
    Hits results;
    for (auto const& ball : balls) {
        std::vector<Brick> const& current = changed ? *changed : held->bricks;
        std::size_t const struck = firstStruck(current, ball);
        if (struck == current.size()) {
            results.push_back({NoHit{}, std::nullopt});
            continue;
        }
        if (!changed)
            changed = held->bricks;
        results.push_back(strike(dt, *changed, struck, ball));
    }
    return {changed ? holdBricks(std::move(*changed)) : held, std::move(results)};
}

GameWire<std::vector<Ball>, BrickCollisions> bricksWire(SharedBricks const& held) {
    using Out = BrickCollisions;
    return GameWire<Balls, Out>([held](StepContext& step, double dt, Balls const& balls) {
        auto collided = collideAll(step, dt, held, balls);
        Out out{collided.bricks->bricks, {collided.results.begin(), collided.results.end()}};
        return wire::Step<Balls, Out, StepContext>{std::move(out), bricksWire(collided.bricks)};
    });
}

// The first struck brick of the step settles the score and the sound.
void scoreHits(StepContext& step, std::span<BrickResult const> results) {
    auto const first = std::find_if(results.begin(), results.end(),
                                    [](BrickResult const& r) { return isHit(r.hit); });
    if (first == results.end())
        return;
    if (first->points)
        awardPoints(step, *first->points);
    else
        logBounceSound(step);
}

} // namespace

GameWire<std::vector<Ball>, BrickCollisions> collideBricks(std::vector<Brick> bricks) {
    return bricksWire(holdBricks(std::move(bricks)));
}

// --- Scoring ---------------------------------------------------------------------------------

void settleHits(StepContext& step, BrickCollisions const& collisions) {
    step.world = checkWin(std::move(step.world), collisions.bricks);
    scoreHits(step, collisions.results);
}

// --- The level -------------------------------------------------------------------------------

World initialWorld(std::optional<World> const& previous, RandomGen gen, float fieldWidth) {
    if (previous) {
        World world = *previous;
        world.balls = {previous->paddle + restingOffset};
        world.gameState = GameState::StatePlaying;
        return world;
    }
    Vec2 const paddle{fieldWidth / 2 - halfPaddle, paddleY};
    return World{{paddle + restingOffset}, paddle, {}, GameState::StatePlaying, 0, 3, gen};
}

namespace {

// What a level holds between steps besides its configuration: plain values, so that the level's
// successor is one block of storage and a step without a strike or a new ball needs no heap.
struct LevelState {
    BallListState ballList;
    SharedBricks bricks;
    Hits hits;        // what each ball struck in the step before
    LevelOutput held; // the World and sounds of the step before, output next
};

// One game step on the held World: the paddle follows the pointer, the ball list moves the
// balls with the hits of the step before, the bricks find this step's hits for the balls'
// positions and react, then the win and the first hit are settled. Every stage keeps what it
// holds when nothing changes, so that a step without a strike copies no brick.
LevelState gameStep(Game::Config const& config, LevelState const& state, double dt,
                    UserInput const& input) {
    StepContext step{config, state.held.world, {}};
    Vec2 const paddle = paddlePosition(input, fieldSizeOf(step).x);
    step.world.paddle = paddle;
    BallListState ballList = stepBallList(state.ballList, step, dt, input, paddle, state.hits);
    auto collided = collideAll(step, dt, state.bricks, ballList.balls);
    step.world = checkWin(std::move(step.world), collided.bricks->bricks);
    scoreHits(step, collided.results);
    return {std::move(ballList),
            std::move(collided.bricks),
            collided.results,
            {std::move(step.world), std::move(step.log)}};
}

// Outputs what it holds, then runs the game step on the held World and holds the result.
wire::Wire<UserInput, LevelOutput> levelNetwork(std::shared_ptr<Game::Config const> const& config,
                                                LevelState const& state) {
    return wire::Wire<UserInput, LevelOutput>(
        [config, state](wire::NoContext&, double dt, UserInput const& input) {
            return wire::Step<UserInput, LevelOutput>{
                state.held,
                levelNetwork(config, gameStep(*config, state, std::min(dt, longestStep), input))};
        });
}

} // namespace

wire::Wire<UserInput, LevelOutput> levelWire(ScreenConfig const& screen, GameConfig const& tunables,
                                             TileMap const& map,
                                             std::optional<World> const& previous) {
    auto const config = std::make_shared<Game::Config const>(Game::Config{screen, tunables});
    return wire::deferred<UserInput, LevelOutput>([config, map, previous](wire::NoContext&, double,
                                                                          UserInput const&) {
        auto const fieldSize = config->gameScreen.fieldSize;
        World const first =
            initialWorld(previous, splitProcessGenerator(), static_cast<float>(fieldSize.first));
        return levelNetwork(config, LevelState{{clickOrSpaceEvent(), {}},
                                               holdBricks(levelBricks(fieldSize, map)),
                                               {},
                                               {first, {}}});
    });
}
