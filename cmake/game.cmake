# The wire library: wires, their combinators and the clock.
add_library(wire STATIC wire/Clock.cpp)
target_include_directories(wire PUBLIC ${CMAKE_SOURCE_DIR})

vurn_test(wire_tests SOURCES tests/WireTests.cpp tests/WirePoolTests.cpp LIBS wire)

# The simulation of one level. Headless: it names the sounds it wants but links no window, GUI
# or audio library.
add_library(game STATIC src/Game.cpp)
target_link_libraries(game PUBLIC core wire levels)

vurn_test(game_tests SOURCES tests/GameTests.cpp tests/GameLevelTests.cpp tests/ListsTests.cpp
          tests/GameScenarioTests.cpp LIBS game)
vurn_test(game_digest_tests SOURCES tests/GameDigestTests.cpp LIBS game)

if(VURN_TESTS)
    # Prints the cost of one level step (a program, not a test).
    add_executable(level_step_benchmark tools/LevelStepBenchmark.cpp)
    target_link_libraries(level_step_benchmark PRIVATE game benchmark::benchmark)
endif()
