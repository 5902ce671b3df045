# The per-user data folder, the high-score table and its file, and the score window.
add_library(appdata STATIC appdata/AppData.cpp)
target_include_directories(appdata PUBLIC ${CMAKE_SOURCE_DIR}/appdata)

add_library(scores STATIC src/Scores.cpp)
target_link_libraries(scores PUBLIC core appdata xml PRIVATE PkgConfig::PUGIXML)

# Tests point XDG_DATA_HOME at folders of their own; this default keeps any that forgets away
# from the real home folder.
vurn_test(scores_tests SOURCES tests/AppDataTests.cpp tests/ScoresTests.cpp
          LIBS scores
          ENV XDG_DATA_HOME=${CMAKE_BINARY_DIR}/unused-data-home)

# The score window and the score lists, over the GUI binding.
add_library(scorewindow STATIC src/HighScoreWindow.cpp)
target_link_libraries(scorewindow PUBLIC scores gui)

# On CEGUI's NullRenderer; the tests read the lists' cells through CEGUI itself.
vurn_test(scorewindow_tests SOURCES tests/HighScoreWindowTests.cpp
          LIBS scorewindow PkgConfig::CEGUI
          ENV XDG_DATA_HOME=${CMAKE_BINARY_DIR}/unused-data-home
          LABELS gui DEPENDS gui_assets)

# The save's flushes, rename and locks, recorded or failed by wrapping them at link time.
vurn_test(scores_sync_tests SOURCES tests/ScoresSyncTests.cpp
          LIBS scores
          ENV XDG_DATA_HOME=${CMAKE_BINARY_DIR}/unused-data-home)
if(VURN_TESTS)
    target_link_options(scores_sync_tests PRIVATE -Wl,--wrap=fsync -Wl,--wrap=rename
                        -Wl,--wrap=flock)
endif()
