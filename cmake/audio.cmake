# The Ogg Vorbis reader, the sound manager over OpenAL and the game's four sounds.
add_library(audio STATIC src/Vorbis.cpp src/Sound.cpp src/RSound.cpp)
target_include_directories(audio PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(audio PUBLIC core PRIVATE PkgConfig::OPENAL PkgConfig::VORBISFILE)

vurn_test(vorbis_tests SOURCES tests/VorbisTests.cpp LIBS audio)
