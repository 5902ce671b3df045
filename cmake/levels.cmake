# Reading XML documents (shared with the scores file), tile maps and the level list.
add_library(xml STATIC xml/XmlReader.cpp)
target_include_directories(xml PUBLIC ${CMAKE_SOURCE_DIR}/xml)
target_link_libraries(xml PUBLIC PkgConfig::PUGIXML)

vurn_test(xml_tests SOURCES tests/XmlReaderTests.cpp LIBS xml)

add_library(levels STATIC src/TileMap.cpp src/Levels.cpp)
target_link_libraries(levels PUBLIC core xml ZLIB::ZLIB)

vurn_test(levels_tests SOURCES tests/TileMapTests.cpp tests/LevelsTests.cpp tests/LevelAssetsTests.cpp
          LIBS levels ZLIB::ZLIB)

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
