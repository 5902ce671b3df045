# src/view: the window scope, the PNG reader, textures and buffers, sprite quads and the frame,
# and the table from window-system keys to the GUI's scan codes. Uses core, game and gui.
add_library(view STATIC src/view/View.cpp src/view/KeyMap.cpp src/view/Image.cpp)
# The buffer-object calls of OpenGL 1.5 are exported by the system's libGL.
target_compile_definitions(view PRIVATE GL_GLEXT_PROTOTYPES)
target_link_libraries(view PUBLIC core game gui wire OpenGL::GL PkgConfig::GLFW PkgConfig::GLU
                      PNG::PNG)

vurn_test(keymap_tests SOURCES tests/view/KeyMapTests.cpp LIBS view)
vurn_test(image_tests SOURCES tests/view/ImageTests.cpp LIBS view)
vurn_test(view_quad_tests SOURCES tests/view/ViewQuadTests.cpp LIBS view)
vurn_test(view_window_tests SOURCES tests/view/ViewWindowTests.cpp tests/support/DisplayHold.cpp
          LIBS view X11
          LABELS window DEPENDS gui_assets)
vurn_test(view_frame_tests SOURCES tests/view/ViewFrameTests.cpp tests/support/DisplayHold.cpp
          LIBS view X11
          LABELS window DEPENDS gui_assets)

# What the shell reads of the window, with input sent through the X test extension.
vurn_test(window_input_tests SOURCES tests/view/WindowInputTests.cpp tests/view/FakeInput.cpp
          LIBS view X11 Xtst
          LABELS window DEPENDS gui_assets)

# The frame's pixels, frozen for a run of known Worlds.
vurn_test(view_pixel_tests SOURCES tests/view/ViewPixelTests.cpp tests/support/DisplayHold.cpp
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
