# The application shell: the screens, the start-up and the main loop, and the program itself.
# Nothing below the shell includes it.
add_library(shell STATIC src/Buttons.cpp src/ScoreEntry.cpp src/MainMenu.cpp src/GameScreen.cpp
            src/Pause.cpp src/EndGame.cpp src/MainLoop.cpp)
target_link_libraries(shell PUBLIC view scorewindow levels game audio wire)

add_executable(vurn src/Main.cpp)
target_link_libraries(vurn PRIVATE shell)
add_dependencies(vurn gui_assets)
