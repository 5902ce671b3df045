# The end-to-end scenarios: the game's own program started on a display of its own (Xvfb), played
# with real mouse and keyboard events (the X test extension) and judged by its pixels, output,
# exit status and files. Registered only once the program exists.
if(TARGET vurn)
    # A sound device that opens but gives no context, loaded into the play command's probe and
    # game. It reaches the launcher's shell and tools as well, which the leak checker would fault
    # for what they never free, so it is never built with the sanitizers.
    add_library(contextless_device MODULE tests/e2e/ContextlessDevice.c)
    target_include_directories(contextless_device PRIVATE ${OPENAL_INCLUDE_DIRS})
    target_link_libraries(contextless_device PRIVATE ${CMAKE_DL_LIBS})
    target_compile_options(contextless_device PRIVATE -fno-sanitize=all)
    target_link_options(contextless_device PRIVATE -fno-sanitize=all)

    vurn_test(e2e_tests
              SOURCES tests/e2e/GameSession.cpp tests/e2e/Image.cpp tests/e2e/Process.cpp
                      tests/e2e/TestLevels.cpp tests/e2e/VirtualDisplay.cpp
                      tests/e2e/WindowScan.cpp tests/e2e/WindowScanTests.cpp
                      tests/support/DisplayHold.cpp
                      tests/e2e/MenuTests.cpp tests/e2e/PlayTests.cpp
                      tests/e2e/FailureTests.cpp tests/e2e/SoundTests.cpp
                      tests/e2e/PlayCommandTests.cpp
              LIBS audio X11 Xtst PNG::PNG PkgConfig::PUGIXML
              LABELS e2e
              INCLUDES ${CMAKE_SOURCE_DIR}/tests/e2e
              DEFINITIONS VURN_PROGRAM="$<TARGET_FILE:vurn>"
                          VURN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                          VURN_CONTEXTLESS_DEVICE="$<TARGET_FILE:contextless_device>"
                          E2E_ARTIFACTS="${CMAKE_CURRENT_BINARY_DIR}/artifacts/e2e"
              DEPENDS vurn audio_probe contextless_device)
endif()
