# src/levels: tile maps (base64 and zlib layer data) and the level list. Uses core.
add_library(levels STATIC src/levels/TileMap.cpp src/levels/Levels.cpp)
target_link_libraries(levels PUBLIC core PRIVATE xml ZLIB::ZLIB)

vurn_test(levels_tests SOURCES tests/levels/TileMapTests.cpp tests/levels/LevelsTests.cpp
          tests/levels/LevelAssetsTests.cpp LIBS levels xml ZLIB::ZLIB)

# The shipped level maps are the ones their text layouts make.
find_program(PYTHON3 python3)
if(PYTHON3)
    add_test(NAME LevelAssets.MapsMatchTheirLayouts
             COMMAND ${PYTHON3} ${CMAKE_SOURCE_DIR}/tools/make_levels.py --check ${CMAKE_SOURCE_DIR})
    # Metal that leaves a brick out of every ball's reach, even touching only at its corners.
    add_test(NAME LevelAssets.LayoutsWithSealedBricksAreRefused
             COMMAND ${PYTHON3} ${CMAKE_SOURCE_DIR}/tools/make_levels.py --check
                     ${CMAKE_SOURCE_DIR}/tests/fixtures/sealed-level)
    set_tests_properties(LevelAssets.LayoutsWithSealedBricksAreRefused PROPERTIES
        PASS_REGULAR_EXPRESSION "metal seals bricks away at row 3, column 4; row 3, column 10\n")
endif()
