# Fuzz targets of the loaders: the tile map with its tile sets, the level list, the scores file,
# the XML reader, the Ogg reader and the PNG reader (tests/fuzz/).
#
# Every build links each target with a replay main and runs the seed corpus and the crafted
# inputs that once broke a loader as a test (Fuzz.<target>). A build configured with
# -DVURN_FUZZ=ON and clang (scripts/build fuzz) builds only the loaders, the libFuzzer
# targets and the wire pool's test, and runs each target for a short while on new inputs as a
# test labelled "fuzz"; scripts/fuzz runs them for as long as one likes.

set(VURN_FUZZ_SECONDS 30 CACHE STRING "How long each fuzz test makes new inputs")
set(fuzz_folder ${CMAKE_SOURCE_DIR}/tests/fuzz)

# The inputs of one target: its seeds, the project's own files of its kind, its crafted inputs.
set(fuzz_inputs_tilemap ${fuzz_folder}/seeds/tilemap ${CMAKE_SOURCE_DIR}/assets/levels
    ${fuzz_folder}/crafted/tilemap)
set(fuzz_inputs_levels ${fuzz_folder}/seeds/levels ${fuzz_folder}/crafted/levels)
set(fuzz_inputs_scores ${fuzz_folder}/seeds/scores ${fuzz_folder}/crafted/scores)
set(fuzz_inputs_xml ${fuzz_folder}/seeds/xml ${CMAKE_SOURCE_DIR}/assets/levels
    ${fuzz_folder}/crafted/xml)
set(fuzz_inputs_ogg ${fuzz_folder}/seeds/ogg ${CMAKE_SOURCE_DIR}/tests/fixtures/audio
    ${fuzz_folder}/crafted/ogg)
set(fuzz_inputs_png ${fuzz_folder}/seeds/png ${fuzz_folder}/crafted/png)

set(fuzz_sources_tilemap TileMapFuzz.cpp)
set(fuzz_sources_levels LevelsFuzz.cpp)
set(fuzz_sources_scores ScoresFuzz.cpp)
set(fuzz_sources_xml XmlFuzz.cpp)
set(fuzz_sources_ogg OggFuzz.cpp)
set(fuzz_sources_png PngFuzz.cpp)
set(fuzz_targets tilemap levels scores xml ogg png)

if(VURN_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "VURN_FUZZ needs clang (CXX=clang++)")
    endif()
    # The loaders alone, instrumented for libFuzzer and the sanitizers.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined
                        -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_library(fuzz_loaders STATIC
        src/core/Config.cpp src/core/Errors.cpp src/core/TextForm.cpp xml/XmlReader.cpp
        src/levels/TileMap.cpp src/levels/Levels.cpp appdata/AppData.cpp src/scores/Scores.cpp
        src/audio/Vorbis.cpp src/view/Image.cpp)
    target_include_directories(fuzz_loaders PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR})
    target_link_libraries(fuzz_loaders PUBLIC PkgConfig::PUGIXML ZLIB::ZLIB PNG::PNG
                          PkgConfig::VORBISFILE)
    foreach(target IN LISTS fuzz_targets)
        set(name fuzz_${target})
        list(TRANSFORM fuzz_sources_${target} PREPEND ${fuzz_folder}/ OUTPUT_VARIABLE sources)
        add_executable(${name} ${sources})
        target_link_libraries(${name} PRIVATE fuzz_loaders)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
        add_test(NAME Fuzz.${target}.new_inputs
                 COMMAND ${CMAKE_SOURCE_DIR}/scripts/fuzz $<TARGET_FILE:${name}>
                         ${VURN_FUZZ_SECONDS} ${fuzz_inputs_${target}}
                 WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
        set_tests_properties(Fuzz.${target}.new_inputs PROPERTIES LABELS fuzz)
    endforeach()
    # The wire pool's test, so that its sanitizer switch is tried with clang as well.
    vurn_test(wire_pool_tests SOURCES tests/wire/WirePoolTests.cpp LABELS fuzz
              INCLUDES ${CMAKE_SOURCE_DIR} LINK_OPTIONS -fsanitize=address,undefined)
    return()
endif()

set(fuzz_libs_tilemap levels)
set(fuzz_libs_levels levels)
set(fuzz_libs_scores scores)
set(fuzz_libs_xml xml)
set(fuzz_libs_ogg audio)
set(fuzz_libs_png view)
foreach(target IN LISTS fuzz_targets)
    set(name fuzz_${target}_replay)
    list(TRANSFORM fuzz_sources_${target} PREPEND ${fuzz_folder}/ OUTPUT_VARIABLE sources)
    add_executable(${name} ${sources} ${fuzz_folder}/ReplayMain.cpp)
    target_link_libraries(${name} PRIVATE ${fuzz_libs_${target}})
    add_test(NAME Fuzz.${target} COMMAND ${name} ${fuzz_inputs_${target}}
             WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
endforeach()
