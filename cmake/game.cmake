# The wire library: wires, their combinators and the clock.
add_library(wire STATIC wire/Clock.cpp)
target_include_directories(wire PUBLIC ${CMAKE_SOURCE_DIR})

vurn_test(wire_tests SOURCES tests/WireTests.cpp LIBS wire)
