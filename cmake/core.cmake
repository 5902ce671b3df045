# src/core: the records shared by every area, the game's failures and the text forms of records.
# The bottom of the game: it uses none of the other areas.
add_library(core STATIC src/core/Config.cpp src/core/Errors.cpp src/core/TextForm.cpp)
target_include_directories(core PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(core PRIVATE utf8)

vurn_test(core_tests SOURCES tests/core/ConfigTests.cpp tests/core/ErrorsTests.cpp
          tests/core/TextFormTests.cpp LIBS core)
