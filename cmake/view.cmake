# Window and rendering: the key table, the window scope, textures and buffers, sprite quads and
# the frame.
add_library(keymap STATIC src/KeyMap.cpp)
target_include_directories(keymap PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(keymap PUBLIC PkgConfig::GLFW)

vurn_test(keymap_tests SOURCES tests/KeyMapTests.cpp LIBS keymap)

# The PNG reader, apart from the renderer so that it builds on its own (the fuzz targets).
add_library(image STATIC src/Image.cpp)
target_include_directories(image PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(image PUBLIC PNG::PNG)

vurn_test(image_tests SOURCES tests/ImageTests.cpp LIBS image)

add_library(view STATIC src/View.cpp)
target_include_directories(view PUBLIC ${CMAKE_SOURCE_DIR}/src)
# The buffer-object calls of OpenGL 1.5 are exported by the system's libGL.
target_compile_definitions(view PRIVATE GL_GLEXT_PROTOTYPES)
target_link_libraries(view PUBLIC core image keymap game gui wire OpenGL::GL PkgConfig::GLFW
                      PkgConfig::GLU)

vurn_test(view_quad_tests SOURCES tests/ViewQuadTests.cpp LIBS view)
vurn_test(view_window_tests SOURCES tests/ViewWindowTests.cpp tests/DisplayHold.cpp LIBS view X11
          LABELS window DEPENDS gui_assets)
vurn_test(view_frame_tests SOURCES tests/ViewFrameTests.cpp tests/DisplayHold.cpp LIBS view X11
          LABELS window DEPENDS gui_assets)

# The frame's pixels, frozen for a run of known Worlds.
vurn_test(view_pixel_tests SOURCES tests/ViewPixelTests.cpp tests/DisplayHold.cpp
          LIBS view X11 PNG::PNG LABELS window
          DEFINITIONS VURN_ARTIFACTS="${VURN_ARTIFACTS}"
          DEPENDS gui_assets)

if(VURN_TESTS)
    # Saves a picture of a level in play (a program, not a test).
    add_executable(level_screenshot tools/LevelScreenshot.cpp)
    target_link_libraries(level_screenshot PRIVATE view levels)
    add_dependencies(level_screenshot gui_assets)

    # Prints what a frame costs while a level is played in the real window (a program, not a
    # test); tools/frame-benchmark-compare runs it beside glxgears.
    add_executable(frame_benchmark tools/FrameBenchmark.cpp)
    target_link_libraries(frame_benchmark PRIVATE view levels)
    add_dependencies(frame_benchmark gui_assets)
endif()
