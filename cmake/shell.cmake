# The application shell: the screens, the start-up and the main loop, and the program itself.
# Nothing below the shell includes it.
add_library(shell STATIC src/Buttons.cpp src/ScoreEntry.cpp src/MainMenu.cpp src/GameScreen.cpp
            src/Pause.cpp src/EndGame.cpp src/MainLoop.cpp src/Startup.cpp)
target_link_libraries(shell PUBLIC view scorewindow levels game audio wire)

add_executable(vurn src/Main.cpp)
target_link_libraries(vurn PRIVATE shell)
add_dependencies(vurn gui_assets)

# The screens over the real GUI on CEGUI's NullRenderer, with the window system, the frame, the
# sounds and the levels faked.
vurn_test(shell_tests SOURCES tests/ShellLoopTests.cpp tests/ShellScreenTests.cpp
          tests/ShellEntryTests.cpp
          LIBS shell PkgConfig::CEGUI
          ENV XDG_DATA_HOME=${CMAKE_BINARY_DIR}/unused-data-home
          LABELS gui DEPENDS gui_assets)

# What the shell reads of the window, with input sent through the X test extension.
vurn_test(window_input_tests SOURCES tests/WindowInputTests.cpp tests/FakeInput.cpp
          LIBS view X11 Xtst
          LABELS window DEPENDS gui_assets)
