#pragma once

#include "core/Config.hpp"
#include "game/Lists.hpp"
#include "levels/TileMap.hpp"
#include "wire/Wire.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// The simulation of one level: the records it works on and the wires that step it. Everything
// here is headless: no window, no GUI and no audio device. A step returns the names of the
// sounds it wants played; the shell plays them.
//
// Coordinates are play-field pixels as 32-bit floats, x to the right and y upwards, with the
// origin at the play field's lower-left corner.

// A position or a velocity.
struct Vec2 {
    float x;
    float y;
    bool operator==(Vec2 const&) const = default;
};

[[nodiscard]] constexpr Vec2 operator+(Vec2 a, Vec2 b) {
    return {a.x + b.x, a.y + b.y};
}
[[nodiscard]] constexpr Vec2 operator*(float k, Vec2 v) {
    return {k * v.x, k * v.y};
}

// An axis-aligned box; `bottom` is the lower edge since y grows upwards.
struct Rect {
    float left;
    float bottom;
    float right;
    float top;
    bool operator==(Rect const&) const = default;
};

// What a collision test found, from the ball's point of view, with the touched surface's
// coordinate: HitLeft means the ball's left side touched a surface at x.
struct HitLeft {
    float x;
    bool operator==(HitLeft const&) const = default;
};
struct HitRight {
    float x;
    bool operator==(HitRight const&) const = default;
};
struct HitTop {
    float y;
    bool operator==(HitTop const&) const = default;
};
struct HitBottom {
    float y;
    bool operator==(HitBottom const&) const = default;
};
struct NoHit {
    bool operator==(NoHit const&) const = default;
};
using Hit = std::variant<HitLeft, HitRight, HitTop, HitBottom, NoHit>;

// The first hit unless it is NoHit, else the second.
[[nodiscard]] Hit firstHit(Hit const& a, Hit const& b);
[[nodiscard]] bool isHit(Hit const& hit);

enum class GameState { StatePlaying, StateWin, StateLose };

// One 32 x 32 tile of a brick as drawn: its lower-left corner and its sprite-sheet cell.
struct BrickTile {
    float tileX;
    float tileY;
    std::int32_t cellColumn;
    std::int32_t cellRow;
    bool operator==(BrickTile const&) const = default;
};

// The level's source of chance: a small splittable generator (SplitMix64). A draw is a pure
// function of the state and yields the generator's successor.
struct RandomGen {
    std::uint64_t state;
    bool operator==(RandomGen const&) const = default;
};

// A uniform draw over [lo, hi] and the generator's successor.
[[nodiscard]] std::pair<float, RandomGen> uniformFloat(RandomGen gen, float lo, float hi);
// A new, independent generator, and the successor of the one split.
[[nodiscard]] std::pair<RandomGen, RandomGen> splitGen(RandomGen gen);

// The process-wide generator that every level splits its own from. Seeded from the system's
// entropy at start-up; tests fix the seed to replay a level.
void seedProcessGenerator(std::uint64_t seed);
[[nodiscard]] RandomGen splitProcessGenerator();

// The state of one level: what the renderer draws and the shell reads after every step.
// Balls held in place by the lists of a level step: with the extra-ball limit of five, at most
// four balls each add one. More are kept too, on the heap.
inline constexpr std::size_t mostBallsInPlace = 8;

// The state of one level: what the renderer draws and the shell reads after every step. Copying
// it needs no heap: the balls are held in place and the brick tiles are shared.
struct World {
    SmallList<Vec2, mostBallsInPlace> balls; // lower-left corners; each ball is a ballSize square
    Vec2 paddle;                             // lower-left corner of the paddle
    SharedList<BrickTile> bricks;            // the tiles of the visible bricks, in brick order
    GameState gameState;
    std::int32_t score;
    std::int32_t lives;
    RandomGen randomGen;
    bool operator==(World const&) const = default;
};

// A draw over [lo, hi] from the World's generator, which is replaced by its successor.
[[nodiscard]] std::pair<float, World> drawInRange(World world, float lo, float hi);

// Record syntax, e.g. Rect {left = 16.0, bottom = -8.5, right = 32.0, top = 0.0}, HitTop (-2.5)
// and StatePlaying; the first two are wrapped in parentheses at argument precedence.
[[nodiscard]] std::string showRect(Rect const& rect, int precedence = 0);
[[nodiscard]] std::string showHit(Hit const& hit, int precedence = 0);
[[nodiscard]] std::string showGameState(GameState state, int precedence = 0);

// --- Paddle ----------------------------------------------------------------------------------

// The paddle's lower-left corner for a frame's input: centred under the pointer's x, kept
// inside the field of the given width, at the fixed height 5.
[[nodiscard]] Vec2 paddlePosition(UserInput const& input, float fieldWidth);
[[nodiscard]] wire::Wire<UserInput, Vec2> paddleWire(float fieldWidth);

// --- Ball motion -----------------------------------------------------------------------------

// One ball in play: its lower-left corner and its velocity in pixels per second.
struct Ball {
    Vec2 position;
    Vec2 velocity;
    bool operator==(Ball const&) const = default;
};

[[nodiscard]] Rect ballRect(Vec2 position);
// The wall the ball's box sticks out of (left, right, then ceiling); the floor is open.
[[nodiscard]] Hit wallHit(Rect const& ball, Vec2 fieldSize);
// How far right of the paddle's centre the ball's centre is, when the ball is on the paddle.
[[nodiscard]] std::optional<float> paddleHitOffset(Vec2 paddle, Rect const& ball);
// The velocity after a paddle hit: the incoming speed, upwards, between 45 and 135 degrees.
[[nodiscard]] Vec2 paddleBounceVelocity(Vec2 velocity, float offset);
// The ball after dt seconds: mirrored about the surface it touched (the paddle wins over any
// other hit), then moved with its new velocity.
[[nodiscard]] Ball bounceBall(Ball ball, Hit const& hit, std::optional<float> paddleOffset,
                              float dt);

// --- Launch input ----------------------------------------------------------------------------

// Produces its input in the steps in which the player launches: while the left button is held,
// or when the space bar is released. The first release after the wire starts is swallowed
// when the bar was down at the start.
[[nodiscard]] wire::Wire<UserInput, UserInput> clickOrSpaceEvent();

// --- Bricks ----------------------------------------------------------------------------------

struct Brick;

// What a brick's wire is stepped with: the brick, and whether a ball struck it.
struct BrickStrike;
// What it answers: the brick as it now is, and whether it is gone.
struct BrickAnswer;

// A brick's own reaction to a hit: stepped with a strike when a ball strikes it, it answers the
// brick after the strike. It never inhibits and uses no time.
using BrickWire = wire::Wire<BrickStrike, BrickAnswer>;

struct Brick {
    Vec2 brickPos;           // lower-left corner of the first tile
    Rect brickRect;          // the box balls are tested against
    IntPair brickCell;       // sprite-sheet cell (column, row) of the first tile
    std::int32_t brickWidth; // tiles side by side
    BrickWire brickWire;
    bool brickBreakable; // must be gone to win; scores when hit
    bool brickHidden;    // not drawn, but solid
    std::int32_t brickPoints;
};

struct BrickStrike {
    Brick brick;
    bool struck;
};

struct BrickAnswer {
    Brick brick;
    bool gone;
};

// The drawable tiles of the visible bricks, in brick order and left to right.
[[nodiscard]] std::vector<BrickTile> brickTiles(std::vector<Brick> const& bricks);

// --- Brick collision -------------------------------------------------------------------------

// What a ball struck in a step, with the struck brick's points when it is breakable.
struct BrickResult {
    Hit hit;
    std::optional<std::int32_t> points;
    bool operator==(BrickResult const&) const = default;
};

// The side of the ball that struck the brick, or NoHit: the shallowest face the ball moves
// into, no more than 16 pixels deep, with its centre within that face's extent.
[[nodiscard]] Hit brickHit(Ball const& ball, Brick const& brick);

struct Collision {
    std::vector<Brick> bricks;
    BrickResult result;
};

// One ball against the bricks: only the first brick it strikes counts; that brick's wire is
// stepped, and the brick is replaced by its answer or removed when it is gone.
[[nodiscard]] Collision collideBall(double dt, std::vector<Brick> bricks, Ball const& ball);

// --- World updates ---------------------------------------------------------------------------

[[nodiscard]] World setBalls(World world, std::vector<Ball> const& balls);
// The last ball is lost: a life is taken and a new ball rests on the paddle; with no life
// left the game is lost.
[[nodiscard]] World loseBall(World world);
// A playing level with no breakable brick left is won.
[[nodiscard]] World checkWin(World world, std::vector<Brick> const& bricks);

// --- The step context ------------------------------------------------------------------------

namespace Game {

// The fixed environment of one level.
struct Config {
    ScreenConfig gameScreen;
    GameConfig gameConfig;
};

} // namespace Game

// The sounds the game asks for, by name; the shell owns the loaded sounds they stand for.
enum class GameSound { Bounce, Hit };

// The sounds a step asks for, in the order it asked; the shell plays each with playSound.
using SoundLog = std::vector<GameSound>;

// What the stages of a level step share: they read the level's configuration, read and replace
// the World, and append to the step's sounds. A step starts from the World of the step before
// and an empty log.
struct StepContext {
    Game::Config const& config;
    World world;
    SoundLog log;
};

template <class In, class Out>
using GameWire = wire::Wire<In, Out, StepContext>;

void logBounceSound(StepContext& step);
// Adds the points to the score and asks for the hit sound.
void awardPoints(StepContext& step, std::int32_t points);

// --- Balls -----------------------------------------------------------------------------------

// What one ball's wire sees in a step: what it struck among the bricks, as found from the
// position it starts the step from, and where the paddle now is.
struct BallInput {
    BrickResult brick;
    Vec2 paddle;
};

// One ball in play: moves, bounces off walls, paddle and struck bricks, asks for the bounce
// sound when it touched a wall or the paddle, and inhibits once it has fallen out.
[[nodiscard]] GameWire<BallInput, Ball> ballWire(Ball start);

struct BallListInput {
    UserInput input;
    Vec2 paddle;
    std::vector<BrickResult> results; // the bricks each ball struck in the step before
};

// Every ball of a level: one resting on the paddle until launched, then the balls in play
// (with extra ones added at random), and when the last is lost a life is taken and a new ball
// rests on the paddle. Writes the balls it outputs into the World.
[[nodiscard]] GameWire<BallListInput, std::vector<Ball>> ballListWire();
// The balls in play, each stepped with its result from the input; inhibits in the step in
// which the last one is lost.
[[nodiscard]] GameWire<BallListInput, std::vector<Ball>>
ballsWire(std::vector<GameWire<BallInput, Ball>> wires);

// --- Bricks of a level -----------------------------------------------------------------------

// The bricks a level's tile map lays out on a play field of the given size, one per occupied
// cell that is not a phantom, in row order from the top row. A map the field cannot hold is a
// TileMapError naming the map's file: a tile side larger than the field's, or a brick ("width")
// wider than the field. Positions are exact for any cell of any map.
[[nodiscard]] std::vector<Brick> levelBricks(IntPair fieldSize, TileMap const& map);
// The same with no limit across the field, for looking at a map's bricks.
[[nodiscard]] std::vector<Brick> levelBricks(std::int32_t fieldHeight, TileMap const& map);
// The reaction of a brick whose tile has that index, chosen by the tile's properties.
[[nodiscard]] BrickWire brickWireFor(std::shared_ptr<TileSet const> const& tileSet,
                                     std::int32_t tileIndex);

struct BrickCollisions {
    std::vector<Brick> bricks;
    std::vector<BrickResult> results; // one per ball, in ball order
};

// Holds the bricks: tests every ball against them, lets struck bricks react, and writes the
// tiles of the bricks it held at the start of the step into the World.
[[nodiscard]] GameWire<std::vector<Ball>, BrickCollisions> collideBricks(std::vector<Brick> bricks);

// --- Scoring ---------------------------------------------------------------------------------

// Wins a level without breakable bricks, then settles the step's first brick strike: its points
// and the hit sound, or the bounce sound for a brick worth nothing.
void settleHits(StepContext& step, BrickCollisions const& collisions);

// --- The level -------------------------------------------------------------------------------

struct LevelOutput {
    World world;
    SoundLog sounds;
    bool operator==(LevelOutput const&) const = default;
};

// The first World of a level: a new game, or the game that goes on from the previous level.
[[nodiscard]] World initialWorld(std::optional<World> const& previous, RandomGen gen,
                                 float fieldWidth);

// A level's wire. Each step takes the frame's input and outputs the World and the sounds of the
// step before (the first step outputs the first World with no sounds). It never inhibits and
// goes on after the level is won or lost. Building it does nothing; its first step splits the
// process-wide generator and lays out the bricks, and fails there with the TileMapError of
// levelBricks when the play field cannot hold the map.
[[nodiscard]] wire::Wire<UserInput, LevelOutput> levelWire(ScreenConfig const& screen,
                                                           GameConfig const& tunables,
                                                           TileMap const& map,
                                                           std::optional<World> const& previous);
