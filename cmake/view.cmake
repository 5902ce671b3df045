# Window and rendering: the key table, the window scope, textures and buffers, sprite quads and
# the frame.
add_library(keymap STATIC src/KeyMap.cpp)
target_include_directories(keymap PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(keymap PUBLIC PkgConfig::GLFW)

vurn_test(keymap_tests SOURCES tests/KeyMapTests.cpp LIBS keymap)

add_library(view STATIC src/View.cpp)
target_include_directories(view PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(view PUBLIC core keymap OpenGL::GL PkgConfig::GLFW PkgConfig::GLU PNG::PNG)

vurn_test(view_quad_tests SOURCES tests/ViewQuadTests.cpp LIBS view)
