#pragma once

#include "audio/Vorbis.hpp"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

// The sound manager over OpenAL: pools of sources and buffers, the sounds that are playing, and
// the sound actions that load, play and keep streams supplied. The OpenAL headers stay out of
// this one, so that the game can name sounds without seeing the audio library; the names below
// are OpenAL's unsigned object names.

using SourceName = unsigned int;
using BufferName = unsigned int;

// Decoded whole at load; every start uploads these bytes (16-bit signed little-endian samples,
// channels interleaved). Copies share them.
struct MemorySound {
    std::shared_ptr<std::vector<std::byte> const> samples =
        std::make_shared<std::vector<std::byte> const>();
};

// Streamed while it plays; every copy reads from the same decoder position.
struct OggSound {
    OggVorbisFile file;
};

using SoundData = std::variant<MemorySound, OggSound>;

struct Sound {
    SoundData soundData;
    std::int32_t sampleRate;
    std::int32_t channelCount;
    bool looping;
    std::int64_t soundId;

    // A sound is known by its id alone: the manager finds a playing sound by it.
    bool operator==(Sound const& other) const { return soundId == other.soundId; }
};

struct PlayingSound {
    Sound playingSound;
    SourceName playingSource;
    // OpenAL reports a source stopped on request just as one whose queue ran out; only the
    // second is started again by the upkeep.
    bool stopRequested = false;
    // OpenAL cannot pause a source that has stopped, so a stream paused after its queue ran out
    // is known as paused by this alone: the upkeep does not start it again.
    bool pauseRequested = false;

    bool operator==(PlayingSound const& other) const { return playingSound == other.playingSound; }
};

struct SoundManager {
    std::vector<SourceName> sources;   // free sources, taken from and given back at the front
    std::vector<BufferName> buffers;   // free buffers, likewise
    std::vector<PlayingSound> playing; // newest first
    std::int64_t nextSoundId;
};

// A sound action receives the manager and yields its successor; one with a result yields both.
using SoundAction = std::function<SoundManager(SoundManager)>;

template <class T>
struct SoundResult {
    T result;
    SoundManager manager;
};

template <class T>
using SoundActionOf = std::function<SoundResult<T>(SoundManager)>;

// An action on the entry of a sound that is playing.
using PlayingAction = std::function<SoundManager(PlayingSound const&, SoundManager)>;

// The one place the manager lives. Copies share the cell. While an action runs the cell is
// empty: an action that ran another one through the same cell would find nothing to take.
class SoundCell {
public:
    explicit SoundCell(SoundManager manager)
        : m_manager(std::make_shared<std::optional<SoundManager>>(std::move(manager))) {}

    // Empties the cell; throws std::logic_error when it is empty already.
    [[nodiscard]] SoundManager take() const;
    void put(SoundManager manager) const;
    // A copy of the manager held now, for looking at it between actions.
    [[nodiscard]] SoundManager current() const;

private:
    std::shared_ptr<std::optional<SoundManager>> m_manager;
};

// Runs one sound action on the manager in the cell and returns the action's result. A failed
// action leaves the cell holding the manager it took, and the failure goes on to the caller;
// what the action already did to OpenAL stays done.
template <class Action>
auto runSound(SoundCell const& cell, Action const& action) {
    SoundManager const taken = cell.take();
    try {
        auto outcome = action(taken);
        if constexpr (std::is_same_v<decltype(outcome), SoundManager>) {
            cell.put(std::move(outcome));
        } else {
            cell.put(std::move(outcome.manager));
            return std::move(outcome.result);
        }
    } catch (...) {
        cell.put(taken);
        throw;
    }
}

// Runs the actions one after the other, each on the manager the one before returned.
[[nodiscard]] SoundAction inSequence(std::vector<SoundAction> actions);

// An input/output failure of the user-error kind; it prints as "user error (description)".
class UserError : public std::exception {
public:
    explicit UserError(std::string description);
    [[nodiscard]] std::string const& description() const { return m_description; }
    [[nodiscard]] char const* what() const noexcept override { return m_what.c_str(); }

private:
    std::string m_description;
    std::string m_what;
};

// The default OpenAL device with a current context, for the whole run. Leaving the scope, also
// by a failure, releases whatever context is current then and closes the device.
class AudioScope {
public:
    AudioScope(); // throws UserError when no device or no context can be had
    ~AudioScope();
    AudioScope(AudioScope const&) = delete;
    AudioScope& operator=(AudioScope const&) = delete;

private:
    class Device; // the OpenAL device, kept out of sight of the modules that include this one
    std::unique_ptr<Device> m_device;
};

// Runs body inside the audio scope and returns its result; the body is handed the scope.
template <class Body>
decltype(auto) withAudio(Body&& body) {
    AudioScope const scope;
    return std::forward<Body>(body)(scope);
}

inline constexpr std::int32_t defaultSourceCount = 20;
inline constexpr std::int32_t defaultBufferCount = 100;

// Generates the pools (needs a current context) and puts a fresh manager into a new cell.
[[nodiscard]] SoundCell newSoundManager(std::int32_t sourceCount = defaultSourceCount,
                                        std::int32_t bufferCount = defaultBufferCount);

// Which upload needs a format; a failure names it.
enum class Upload { MemorySound, StreamBuffer };

// AL_FORMAT_MONO16 or AL_FORMAT_STEREO16; any other channel count fails with a runtime error.
[[nodiscard]] int soundFormat(std::int32_t channelCount, Upload upload);

// Opens an Ogg Vorbis file as a sound with the manager's next id: decoded whole into memory, or
// kept open for streaming. Never touches OpenAL.
[[nodiscard]] SoundActionOf<Sound> loadSound(std::string path, bool stream, bool loop);

// Runs ifPlaying on the sound's entry when it is playing, ifNotPlaying otherwise.
[[nodiscard]] SoundAction playSoundWith(SoundAction ifNotPlaying, PlayingAction ifPlaying,
                                        Sound sound);

// Restarts a playing sound on its source; starts any other on a free source, or prints
// "out of sources" when there is none. A paused sound resumes. A sound whose source has stopped
// and that the upkeep has not released yet plays what its source holds again, and is a playing
// sound like any other again, but for a stream whose queue ran out and that was not stopped on
// request since: paused since or not, it goes on from where it stopped, with none of what was
// heard played again.
[[nodiscard]] SoundAction playSound(Sound sound);

// The upkeep then releases the sound's source, even a stream's that still has samples to give.
[[nodiscard]] SoundAction stopSound(Sound sound);
// Until the sound is played again or stopped, the upkeep neither refills a paused stream nor
// releases one that holds samples, even one whose queue had run out when it was paused.
[[nodiscard]] SoundAction pauseSound(Sound sound);
[[nodiscard]] SoundAction setSoundGain(Sound sound, float gain);

// The first n free buffers; the pool grows by 50 new buffers at a time when it holds too few.
[[nodiscard]] SoundResult<std::vector<BufferName>> takeBuffers(std::size_t count,
                                                               SoundManager manager);

// The periodic upkeep: refills playing streams (a looping one starts over from the beginning
// of its file) and gives the sources and buffers of finished sounds back to the pools, at full
// gain. A memory sound is finished once its source has stopped; a stream once its source has
// stopped and it was stopped on request, has nothing left to play, or the device has gone. A
// stream whose source ran out of queued samples while the upkeep was late is refilled from
// where it stopped and started again on the same source, unless it is paused; one that ran out
// while the upkeep itself was held up is kept for the next upkeep to start again.
[[nodiscard]] SoundManager updateSounds(SoundManager manager);
