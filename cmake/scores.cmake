# src/scores: the ten best scores, their file in the player's data folder, and the score window.
# Uses core and gui.
add_library(scores STATIC src/scores/Scores.cpp src/scores/HighScoreWindow.cpp)
target_link_libraries(scores PUBLIC core gui PRIVATE appdata xml PkgConfig::PUGIXML)

# Tests point XDG_DATA_HOME at folders of their own; this default keeps any that forgets away
# from the real home folder.
vurn_test(scores_tests SOURCES tests/scores/ScoresTests.cpp
          LIBS scores
          ENV XDG_DATA_HOME=${CMAKE_BINARY_DIR}/unused-data-home)

# The score window and the score lists on CEGUI's NullRenderer; the tests read the lists' cells
# through CEGUI itself.
vurn_test(scorewindow_tests SOURCES tests/scores/HighScoreWindowTests.cpp
          LIBS scores PkgConfig::CEGUI
          ENV XDG_DATA_HOME=${CMAKE_BINARY_DIR}/unused-data-home
          LABELS gui DEPENDS gui_assets)

# The save's flushes, rename, locks and waits, recorded, failed or slowed by wrapping them at link
# time.
vurn_test(scores_sync_tests SOURCES tests/scores/ScoresSyncTests.cpp
          LIBS scores
          ENV XDG_DATA_HOME=${CMAKE_BINARY_DIR}/unused-data-home
          LINK_OPTIONS -Wl,--wrap=fsync -Wl,--wrap=rename -Wl,--wrap=flock
                       -Wl,--wrap=nanosleep)
