# Our own layers beneath the game, each in a folder of its own beside src/ and named with that
# folder in an include ("wire/Wire.hpp"): the wire library, the UTF-8 decoder, the XML reader,
# the player's data folder and the C interface over CEGUI. None of them uses the game.

# The wire library: wires, their combinators and the clock.
add_library(wire STATIC wire/Clock.cpp)
target_include_directories(wire PUBLIC ${CMAKE_SOURCE_DIR})

vurn_test(wire_tests SOURCES tests/wire/WireTests.cpp tests/wire/WirePoolTests.cpp LIBS wire)

# The one UTF-8 decoder, shared by the text forms, the GUI binding and the C interface.
add_library(utf8 INTERFACE)
target_include_directories(utf8 INTERFACE ${CMAKE_SOURCE_DIR})

# Reading XML documents: the level list, the tile maps and the scores file.
add_library(xml STATIC xml/XmlReader.cpp)
target_include_directories(xml PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(xml PUBLIC PkgConfig::PUGIXML)

vurn_test(xml_tests SOURCES tests/xml/XmlReaderTests.cpp LIBS xml)

# The per-user data folder.
add_library(appdata STATIC appdata/AppData.cpp)
target_include_directories(appdata PUBLIC ${CMAKE_SOURCE_DIR})

# Tests point XDG_DATA_HOME at folders of their own; this default keeps any that forgets away
# from the real home folder.
vurn_test(appdata_tests SOURCES tests/appdata/AppDataTests.cpp LIBS appdata
          ENV XDG_DATA_HOME=${CMAKE_BINARY_DIR}/unused-data-home)

# The C interface over CEGUI. Only its C functions are exported, so CEGUI's C++ symbols and ours
# never meet.
add_library(cegui-c SHARED cegui-c/cegui_c.cpp)
target_include_directories(cegui-c PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(cegui-c PRIVATE utf8 PkgConfig::CEGUI PkgConfig::CEGUI_OPENGL
                      PkgConfig::CEGUI_NULL PkgConfig::GLEW OpenGL::GL)
set_target_properties(cegui-c PROPERTIES CXX_VISIBILITY_PRESET hidden
                      VISIBILITY_INLINES_HIDDEN ON)
