# Window and rendering: the key table, the window scope, textures and buffers, sprite quads and
# the frame.
add_library(keymap STATIC src/KeyMap.cpp)
target_include_directories(keymap PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(keymap PUBLIC PkgConfig::GLFW)

vurn_test(keymap_tests SOURCES tests/KeyMapTests.cpp LIBS keymap)
