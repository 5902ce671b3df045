# The wire library: wires, their combinators and the clock.
add_library(wire STATIC wire/Clock.cpp)
target_include_directories(wire PUBLIC ${CMAKE_SOURCE_DIR})

vurn_test(wire_tests SOURCES tests/WireTests.cpp LIBS wire)

# The simulation of one level; headless: no window, GUI or audio device.
add_library(game STATIC src/Game.cpp)
target_link_libraries(game PUBLIC core wire)

vurn_test(game_tests SOURCES tests/GameTests.cpp LIBS game)
