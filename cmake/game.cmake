# src/game: the simulation of one level and the lists of its World. Headless: it names the sounds
# it wants but links no window, GUI or audio library. Uses core and levels, over the wire library.
add_library(game STATIC src/game/Game.cpp)
target_link_libraries(game PUBLIC core levels wire)

vurn_test(game_tests SOURCES tests/game/GameTests.cpp tests/game/GameLevelTests.cpp
          tests/game/ListsTests.cpp tests/game/GameScenarioTests.cpp LIBS game)
vurn_test(game_digest_tests SOURCES tests/game/GameDigestTests.cpp LIBS game)

if(VURN_TESTS)
    # Prints the cost of one level step (a program, not a test).
    add_executable(level_step_benchmark tools/LevelStepBenchmark.cpp)
    target_link_libraries(level_step_benchmark PRIVATE game benchmark::benchmark)
endif()
