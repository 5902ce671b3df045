# Reading XML documents (shared with the scores file), tile maps and the level list.
add_library(xml STATIC xml/XmlReader.cpp)
target_include_directories(xml PUBLIC ${CMAKE_SOURCE_DIR}/xml)
target_link_libraries(xml PUBLIC PkgConfig::PUGIXML)

vurn_test(xml_tests SOURCES tests/XmlReaderTests.cpp LIBS xml)

add_library(levels STATIC src/TileMap.cpp src/Levels.cpp)
target_link_libraries(levels PUBLIC core xml ZLIB::ZLIB)

vurn_test(levels_tests SOURCES tests/TileMapTests.cpp tests/LevelsTests.cpp
          LIBS levels ZLIB::ZLIB)
