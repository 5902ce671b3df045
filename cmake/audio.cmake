# src/audio: the Ogg Vorbis reader, the sound manager over OpenAL and the game's four sounds.
# Uses core.
add_library(audio STATIC src/audio/Vorbis.cpp src/audio/Sound.cpp src/audio/RSound.cpp)
target_link_libraries(audio PUBLIC core PRIVATE PkgConfig::OPENAL PkgConfig::VORBISFILE)

vurn_test(vorbis_tests SOURCES tests/audio/VorbisTests.cpp LIBS audio)

# OpenAL Soft reads its settings once per process, so each backend has a program of its own.
# The user's own settings are left out (ALSOFT_CONF=/dev/null) unless the test names a file.

# The null backend mixes in real time into nothing: real sources, buffers and queues on a
# machine without a sound card.
vurn_test(sound_tests SOURCES tests/audio/SoundTests.cpp tests/audio/RSoundTests.cpp
          LIBS audio PkgConfig::OPENAL PkgConfig::VORBISFILE
          ENV ALSOFT_DRIVERS=null ALSOFT_CONF=/dev/null)

# The wave backend with no file to write cannot open the default device.
vurn_test(audio_start_tests SOURCES tests/audio/AudioStartTests.cpp LIBS audio PkgConfig::OPENAL
          ENV ALSOFT_DRIVERS=wave ALSOFT_CONF=/dev/null)

# The wave backend writing what it mixes into a file in the build folder, a file for each
# program, since CTest runs programs side by side.
function(audio_capture_test name)
    set(capture_file ${CMAKE_CURRENT_BINARY_DIR}/${name}.wav)
    set(capture_settings ${CMAKE_CURRENT_BINARY_DIR}/${name}.conf)
    file(WRITE ${capture_settings} "[general]
drivers = wave
channels = mono
sample-type = int16
frequency = 44100

[wave]
file = ${capture_file}
")
    vurn_test(${name} ${ARGN}
              ENV ALSOFT_DRIVERS=wave ALSOFT_CONF=${capture_settings} AUDIO_CAPTURE_FILE=${capture_file})
endfunction()
audio_capture_test(audio_capture_tests SOURCES tests/audio/AudioCaptureTests.cpp
                   LIBS audio PkgConfig::OPENAL)
audio_capture_test(stall_capture_tests SOURCES tests/audio/StallCaptureTests.cpp
                   LIBS audio PkgConfig::OPENAL)
# The wave file is kept small enough that the device's output fails: a device that has gone.
audio_capture_test(device_gone_tests SOURCES tests/audio/DeviceGoneTests.cpp
                   LIBS audio PkgConfig::OPENAL PkgConfig::VORBISFILE)

# Opens the default device as the game does: the play command runs it to choose between the
# device and OpenAL Soft's null output, and to say why the device did not open.
add_executable(audio_probe tools/AudioProbe.cpp)
target_link_libraries(audio_probe PRIVATE PkgConfig::OPENAL)
