# src/shell: the program's entry, its start-up and main loop, and its screens. The top of the
# game: it uses every other area, and none of them uses it.
add_library(shell STATIC src/shell/Buttons.cpp src/shell/ScoreEntry.cpp src/shell/MainMenu.cpp
            src/shell/GameScreen.cpp src/shell/Pause.cpp src/shell/EndGame.cpp
            src/shell/MainLoop.cpp src/shell/Startup.cpp)
target_link_libraries(shell PUBLIC core levels audio game gui view scores wire PRIVATE utf8)

add_executable(vurn src/shell/Main.cpp)
target_link_libraries(vurn PRIVATE shell)
add_dependencies(vurn gui_assets)

# The screens over the real GUI on CEGUI's NullRenderer, with the window system, the frame, the
# sounds and the levels faked.
vurn_test(shell_tests SOURCES tests/shell/ShellLoopTests.cpp tests/shell/ShellScreenTests.cpp
          tests/shell/ShellEntryTests.cpp
          LIBS shell PkgConfig::CEGUI
          ENV XDG_DATA_HOME=${CMAKE_BINARY_DIR}/unused-data-home
          LABELS gui DEPENDS gui_assets)
