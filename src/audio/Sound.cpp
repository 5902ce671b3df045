#include "audio/Sound.hpp"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <algorithm>
#include <iostream>
#include <span>
#include <stdexcept>

static_assert(std::is_same_v<ALuint, SourceName> && std::is_same_v<ALuint, BufferName>);

namespace {

constexpr std::size_t decodeBlockSize = 32768;
constexpr std::size_t streamBufferCount = 5;
constexpr std::size_t streamPortionSize = 65536; // 32768 samples of 16 bits
constexpr std::size_t buffersPerGrowth = 50;
constexpr std::int32_t rewindPosition = 0;
constexpr std::int32_t currentBitstream = -1;

constexpr char const* outOfSourcesLine = "out of sources";
constexpr char const* noDeviceText = "Pattern match failure in do expression at src\\Sound:85:3-13";
constexpr char const* noContextText =
    "Pattern match failure in do expression at src\\Sound:86:3-14";
constexpr char const* memoryUploadText =
    "src\\Sound:(207,14)-(209,31): Non-exhaustive patterns in case";
constexpr char const* streamUploadText =
    "src\\Sound:(245,16)-(247,33): Non-exhaustive patterns in case";
constexpr char const* loopingMemorySoundText = "looping a buffered sound NYI";

[[nodiscard]] ALint sourceInt(SourceName source, ALenum parameter) {
    ALint value = 0;
    alGetSourcei(source, parameter, &value);
    return value;
}

[[nodiscard]] ALint sourceState(SourceName source) {
    return sourceInt(source, AL_SOURCE_STATE);
}

void upload(BufferName buffer, std::span<std::byte const> samples, Sound const& sound,
            Upload site) {
    alBufferData(buffer, soundFormat(sound.channelCount, site), samples.data(),
                 static_cast<ALsizei>(samples.size()), sound.sampleRate);
}

// Decodes the next portion of a stream into the buffer; false when the stream had ended.
[[nodiscard]] bool fillStreamBuffer(OggVorbisFile const& file, BufferName buffer,
                                    Sound const& sound) {
    std::vector<std::byte> staging(streamPortionSize);
    std::int32_t const decoded = readData(file, staging);
    if (decoded == 0)
        return false;
    upload(buffer, std::span(staging).first(static_cast<std::size_t>(decoded)), sound,
           Upload::StreamBuffer);
    return true;
}

// Fills the buffers in order until the stream ends; the ones left over go back to the pool.
[[nodiscard]] SoundResult<std::vector<BufferName>> primeStream(OggVorbisFile const& file,
                                                               std::vector<BufferName> buffers,
                                                               Sound const& sound,
                                                               SoundManager manager) {
    std::vector<BufferName> filled;
    for (auto next = buffers.begin(); next != buffers.end(); ++next) {
        if (!fillStreamBuffer(file, *next, sound)) {
            manager.buffers.insert(manager.buffers.begin(), next, buffers.end());
            break;
        }
        filled.push_back(*next);
    }
    return {std::move(filled), std::move(manager)};
}

[[nodiscard]] std::vector<BufferName> unqueueSourceBuffers(SourceName source, std::size_t count) {
    std::vector<BufferName> names(count);
    alSourceUnqueueBuffers(source, static_cast<ALsizei>(count), names.data());
    return names;
}

// Uploads a memory sound's samples into one buffer and attaches it to the source.
[[nodiscard]] SoundManager attachSamples(SourceName source, MemorySound const& memory,
                                         Sound const& sound, SoundManager manager) {
    auto taken = takeBuffers(1, std::move(manager));
    BufferName const buffer = taken.result.front();
    upload(buffer, *memory.samples, sound, Upload::MemorySound);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    return std::move(taken.manager);
}

// Queues the first portions of a stream on the source; nothing when the stream is at its end.
[[nodiscard]] SoundManager queueFirstPortions(SourceName source, OggSound const& stream,
                                              Sound const& sound, SoundManager manager) {
    auto taken = takeBuffers(streamBufferCount, std::move(manager));
    auto primed =
        primeStream(stream.file, std::move(taken.result), sound, std::move(taken.manager));
    alSourceQueueBuffers(source, static_cast<ALsizei>(primed.result.size()), primed.result.data());
    return std::move(primed.manager);
}

// Readies the source with the sound's samples and starts it; the source leaves the pool.
[[nodiscard]] SoundManager startSound(Sound const& sound, SoundManager manager) {
    if (manager.sources.empty()) {
        std::cout << outOfSourcesLine << std::endl;
        return manager;
    }
    SourceName const source = manager.sources.front();
    auto const* memory = std::get_if<MemorySound>(&sound.soundData);
    manager = memory != nullptr ? attachSamples(source, *memory, sound, std::move(manager))
                                : queueFirstPortions(source, std::get<OggSound>(sound.soundData),
                                                     sound, std::move(manager));
    manager.sources.erase(manager.sources.begin());
    manager.playing.insert(manager.playing.begin(), PlayingSound{sound, source});
    // A stream loops by rewinding its file in the upkeep, so its source plays its queue once.
    alSourcei(source, AL_LOOPING, sound.looping && memory != nullptr ? AL_TRUE : AL_FALSE);
    alSourcePlay(source);
    return manager;
}

// The next portion of the stream into the buffer. A looping stream starts over in the same
// buffer, so its queue keeps its length and the loop plays on without a gap.
[[nodiscard]] bool fillPortion(OggVorbisFile const& file, BufferName buffer, Sound const& sound) {
    if (fillStreamBuffer(file, buffer, sound))
        return true;
    if (!sound.looping)
        return false;
    seek(file, rewindPosition);
    return fillStreamBuffer(file, buffer, sound);
}

// Fills the played buffers with the next portions of the stream and queues them; those the
// stream has no samples for go back to the pool. True when the source turned out to have run
// dry and has fresh portions queued, so that it should be started again.
[[nodiscard]] SoundResult<bool> refillStream(SourceName source, OggVorbisFile const& file,
                                             Sound const& sound, std::vector<BufferName> played,
                                             SoundManager manager) {
    bool ranDry = false;
    for (std::size_t next = 0; next < played.size(); ++next) {
        BufferName buffer = played[next];
        if (!fillPortion(file, buffer, sound)) {
            manager.buffers.insert(manager.buffers.begin(),
                                   played.begin() + static_cast<std::ptrdiff_t>(next),
                                   played.end());
            break;
        }
        alSourceQueueBuffers(source, 1, &buffer);
        // A source found stopped now ran out before this portion came, so everything ahead of
        // it has been heard; starting again plays a queue from its head, so those go too. (Had
        // the upkeep been held up between the two calls for longer than this portion plays, it
        // was heard as well and is heard again: OpenAL cannot tell the two apart afterwards.)
        if (!ranDry && sourceState(source) == AL_STOPPED) {
            ranDry = true;
            auto const ahead = static_cast<std::size_t>(sourceInt(source, AL_BUFFERS_QUEUED) - 1);
            auto const heard = unqueueSourceBuffers(source, ahead);
            played.insert(played.end(), heard.begin(), heard.end());
        }
    }
    return {ranDry, std::move(manager)};
}

// False once the device has gone (unplugged, or its output failing): OpenAL has stopped every
// source then, and stops again at once any source that is started.
[[nodiscard]] bool deviceConnected() {
    ALCdevice* const device = alcGetContextsDevice(alcGetCurrentContext());
    if (device == nullptr || alcIsExtensionPresent(device, "ALC_EXT_disconnect") == ALC_FALSE)
        return true;
    ALCint connected = ALC_TRUE;
    alcGetIntegerv(device, ALC_CONNECTED, 1, &connected);
    return connected != ALC_FALSE;
}

// OpenAL stops a source whose queue runs out just as it stops one on request; only the first
// may go on, only on a device that can still play it, and a paused one only once it is played
// again.
[[nodiscard]] bool mayStartAgain(PlayingSound const& entry) {
    return !entry.stopRequested && !entry.pauseRequested && deviceConnected();
}

[[nodiscard]] bool isStream(PlayingSound const& entry) {
    return std::holds_alternative<OggSound>(entry.playingSound.soundData);
}

// Whether the sound is done with its source. A stream's source can stop with samples still to
// give, when the upkeep comes too late or is held up while it runs; it is done only when it was
// stopped on request, when the device has gone, or when its queue is empty: the stream step
// takes what has been heard off a stopped source and queues fresh portions unless the stream
// has ended, and a stream paused after it ran out keeps its heard portions until it is played.
[[nodiscard]] bool finished(PlayingSound const& entry) {
    SourceName const source = entry.playingSource;
    if (sourceState(source) != AL_STOPPED)
        return false;
    if (!isStream(entry) || entry.stopRequested || !deviceConnected())
        return true;
    return sourceInt(source, AL_BUFFERS_QUEUED) == 0;
}

[[nodiscard]] SoundManager streamStep(PlayingSound const& entry, SoundManager manager) {
    SourceName const source = entry.playingSource;
    auto const* stream = std::get_if<OggSound>(&entry.playingSound.soundData);
    if (stream == nullptr)
        return manager;
    // A source stops when an upkeep comes too late to keep its queue supplied, as when the
    // main loop stalls; the stream then goes on from where it stopped.
    ALint const state = sourceState(source);
    bool const restartable = mayStartAgain(entry);
    if (state != AL_PLAYING && !(state == AL_STOPPED && restartable))
        return manager;
    // A stopped source counts every buffer it holds as processed: all have been heard.
    auto played = unqueueSourceBuffers(
        source, static_cast<std::size_t>(sourceInt(source, AL_BUFFERS_PROCESSED)));
    auto refilled = refillStream(source, stream->file, entry.playingSound, std::move(played),
                                 std::move(manager));
    if (refilled.result && restartable)
        alSourcePlay(source);
    return std::move(refilled.manager);
}

// Gives a stopped source, as a fresh one, and every buffer it holds back to the pools.
[[nodiscard]] SoundManager releaseFinished(SourceName source, SoundManager manager) {
    alSourceStop(source);
    ALint const queued = sourceInt(source, AL_BUFFERS_QUEUED);
    // A memory sound's buffer is attached; a stream's are queued, and all of them are
    // unqueued whatever AL_BUFFER reports for it.
    std::vector<BufferName> held;
    if (sourceInt(source, AL_SOURCE_TYPE) == AL_STATIC) {
        if (ALint const attached = sourceInt(source, AL_BUFFER); attached != 0)
            held.push_back(static_cast<BufferName>(attached));
    } else {
        held = unqueueSourceBuffers(source, static_cast<std::size_t>(queued));
    }
    manager.buffers.insert(manager.buffers.begin(), held.begin(), held.end());
    alSourcei(source, AL_BUFFER, 0);
    // The next sound on this source starts at full volume: the music's gain must not carry
    // over to the effects.
    alSourcef(source, AL_GAIN, 1.0f);
    manager.sources.insert(manager.sources.begin(), source);
    return manager;
}

[[nodiscard]] std::vector<std::byte> decodeWhole(OggVorbisFile const& file) {
    std::vector<std::byte> samples;
    for (;;) {
        std::size_t const before = samples.size();
        samples.resize(before + decodeBlockSize);
        std::int32_t const decoded = readData(file, std::span(samples).subspan(before));
        samples.resize(before + static_cast<std::size_t>(decoded));
        if (decoded == 0)
            break;
    }
    samples.shrink_to_fit();
    return samples;
}

[[nodiscard]] SoundData soundData(OggVorbisFile const& file, bool stream) {
    if (stream)
        return OggSound{file};
    return MemorySound{std::make_shared<std::vector<std::byte> const>(decodeWhole(file))};
}

} // namespace

SoundManager SoundCell::take() const {
    if (!m_manager->has_value())
        throw std::logic_error("a sound action ran another one on the same sound manager");
    SoundManager manager = std::move(**m_manager);
    m_manager->reset();
    return manager;
}

void SoundCell::put(SoundManager manager) const {
    *m_manager = std::move(manager);
}

SoundManager SoundCell::current() const {
    if (!m_manager->has_value())
        throw std::logic_error("the sound manager is taken by a running sound action");
    return **m_manager;
}

SoundAction inSequence(std::vector<SoundAction> actions) {
    return [actions = std::move(actions)](SoundManager manager) {
        for (auto const& action : actions)
            manager = action(std::move(manager));
        return manager;
    };
}

UserError::UserError(std::string description)
    : m_description(std::move(description)), m_what("user error (" + m_description + ")") {}

// The open device; closing it is the last step of leaving the scope, and of a failed start
// that got as far as opening it.
class AudioScope::Device {
public:
    struct Close {
        void operator()(ALCdevice* device) const { alcCloseDevice(device); }
    };
    std::unique_ptr<ALCdevice, Close> const handle{alcOpenDevice(nullptr)};
};

AudioScope::AudioScope() : m_device(std::make_unique<Device>()) {
    if (m_device->handle == nullptr)
        throw UserError(noDeviceText);
    ALCint const noAttributes[] = {0};
    ALCcontext* const context = alcCreateContext(m_device->handle.get(), noAttributes);
    if (context == nullptr)
        throw UserError(noContextText);
    alcMakeContextCurrent(context);
}

AudioScope::~AudioScope() {
    // Whatever context is current now is the one to go, not necessarily the one made above.
    ALCcontext* const current = alcGetCurrentContext();
    alcMakeContextCurrent(nullptr);
    if (current != nullptr)
        alcDestroyContext(current);
}

SoundCell newSoundManager(std::int32_t sourceCount, std::int32_t bufferCount) {
    std::vector<SourceName> sources(static_cast<std::size_t>(sourceCount));
    alGenSources(sourceCount, sources.data());
    std::vector<BufferName> buffers(static_cast<std::size_t>(bufferCount));
    alGenBuffers(bufferCount, buffers.data());
    return SoundCell(SoundManager{std::move(sources), std::move(buffers), {}, 1});
}

int soundFormat(std::int32_t channelCount, Upload upload) {
    switch (channelCount) {
    case 1:
        return AL_FORMAT_MONO16;
    case 2:
        return AL_FORMAT_STEREO16;
    }
    switch (upload) {
    case Upload::MemorySound:
        throw std::runtime_error(memoryUploadText);
    case Upload::StreamBuffer:
        throw std::runtime_error(streamUploadText);
    }
    throw std::logic_error("unknown upload");
}

SoundActionOf<Sound> loadSound(std::string path, bool stream, bool loop) {
    return [path = std::move(path), stream, loop](SoundManager manager) -> SoundResult<Sound> {
        if (loop && !stream)
            throw std::runtime_error(loopingMemorySoundText);
        OpenResult opened = openFile(path);
        if (auto const* failure = std::get_if<OggVorbisError>(&opened))
            throw *failure;
        auto const& file = std::get<OggVorbisFile>(opened);
        VorbisInfo const info = vorbisInfo(file, currentBitstream);
        SoundData data = soundData(file, stream);
        // The id is taken only once the data is ready, so a failed load uses none up.
        std::int64_t const id = manager.nextSoundId;
        manager.nextSoundId = id + 1;
        return {Sound{std::move(data), info.rate, info.channels, loop, id}, std::move(manager)};
    };
}

SoundAction playSoundWith(SoundAction ifNotPlaying, PlayingAction ifPlaying, Sound sound) {
    return [ifNotPlaying = std::move(ifNotPlaying), ifPlaying = std::move(ifPlaying),
            sound = std::move(sound)](SoundManager manager) {
        auto const found = std::ranges::find(manager.playing, sound, &PlayingSound::playingSound);
        if (found == manager.playing.end())
            return ifNotPlaying(std::move(manager));
        PlayingSound const entry = *found;
        return ifPlaying(entry, std::move(manager));
    };
}

namespace {

[[nodiscard]] SoundManager unchanged(SoundManager manager) {
    return manager;
}

// The manager with the sound's entry replaced by the one given.
[[nodiscard]] SoundManager withEntry(PlayingSound const& changed, SoundManager manager) {
    for (auto& entry : manager.playing)
        if (entry == changed)
            entry = changed;
    return manager;
}

// A stream whose queue ran out, paused since or not: its source holds only heard portions,
// which playing the source would replay.
[[nodiscard]] bool ranOut(PlayingSound const& entry) {
    return !entry.stopRequested && isStream(entry) &&
           sourceState(entry.playingSource) == AL_STOPPED;
}

// An action on the source of a sound that is playing, which also marks its entry with the
// request when one is named; nothing when it is not playing.
[[nodiscard]] SoundAction onSource(Sound sound, std::function<void(SourceName)> effect,
                                   bool PlayingSound::*request = nullptr) {
    return playSoundWith(
        unchanged,
        [effect = std::move(effect), request](PlayingSound const& entry, SoundManager manager) {
            effect(entry.playingSource);
            if (request == nullptr)
                return manager;
            PlayingSound marked = entry;
            marked.*request = true;
            return withEntry(marked, std::move(manager));
        },
        std::move(sound));
}

} // namespace

SoundAction playSound(Sound sound) {
    return playSoundWith([sound](SoundManager manager) { return startSound(sound, manager); },
                         [](PlayingSound const& entry, SoundManager manager) {
                             PlayingSound played = entry;
                             played.stopRequested = false;
                             played.pauseRequested = false;
                             manager = withEntry(played, std::move(manager));
                             if (ranOut(entry))
                                 return streamStep(played, std::move(manager));
                             // Restarts a playing source from the start of what it holds,
                             // resumes a paused one, and replays a stopped one that the upkeep
                             // has not released yet.
                             alSourcePlay(entry.playingSource);
                             return manager;
                         },
                         sound);
}

SoundAction stopSound(Sound sound) {
    return onSource(
        std::move(sound), [](SourceName source) { alSourceStop(source); },
        &PlayingSound::stopRequested);
}

SoundAction pauseSound(Sound sound) {
    return onSource(
        std::move(sound), [](SourceName source) { alSourcePause(source); },
        &PlayingSound::pauseRequested);
}

SoundAction setSoundGain(Sound sound, float gain) {
    return onSource(std::move(sound),
                    [gain](SourceName source) { alSourcef(source, AL_GAIN, gain); });
}

SoundResult<std::vector<BufferName>> takeBuffers(std::size_t count, SoundManager manager) {
    while (manager.buffers.size() < count) {
        std::vector<BufferName> fresh(buffersPerGrowth);
        alGenBuffers(static_cast<ALsizei>(fresh.size()), fresh.data());
        manager.buffers.insert(manager.buffers.end(), fresh.begin(), fresh.end());
    }
    auto const split = manager.buffers.begin() + static_cast<std::ptrdiff_t>(count);
    std::vector<BufferName> taken(manager.buffers.begin(), split);
    manager.buffers.erase(manager.buffers.begin(), split);
    return {std::move(taken), std::move(manager)};
}

SoundManager updateSounds(SoundManager manager) {
    std::vector<PlayingSound> const playing = manager.playing;
    for (auto const& entry : playing)
        manager = streamStep(entry, std::move(manager));
    std::vector<PlayingSound> staying;
    for (auto const& entry : playing) {
        if (finished(entry))
            manager = releaseFinished(entry.playingSource, std::move(manager));
        else
            staying.push_back(entry);
    }
    manager.playing = std::move(staying);
    return manager;
}
