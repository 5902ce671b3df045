# src/gui: the program's typed binding over our C interface to CEGUI. Uses no other area.
# One C callback per subscription, made with libffi closures.
add_library(gui STATIC src/gui/CEGUI.cpp)
target_include_directories(gui PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(gui PUBLIC cegui-c PRIVATE utf8 PkgConfig::FFI)

# GUI resources: the OgreTray look, its image set and the DejaVu Sans fonts come from Debian's
# libcegui-mk2-data and are copied into assets/gui when the project is built (they are not
# committed). Our layouts live in assets/gui/layouts and are committed.
set(VURN_CEGUI_DATA "" CACHE PATH "Folder of CEGUI's data files (schemes, imagesets, ...)")
if(NOT VURN_CEGUI_DATA)
    file(GLOB cegui_data_folders LIST_DIRECTORIES true /usr/share/cegui-0*)
    list(SORT cegui_data_folders)
    list(POP_BACK cegui_data_folders VURN_CEGUI_DATA)
endif()
if(NOT EXISTS "${VURN_CEGUI_DATA}/schemes/OgreTray.scheme")
    message(FATAL_ERROR "CEGUI's data (libcegui-mk2-data) not found; set VURN_CEGUI_DATA")
endif()

set(gui_staged_files
    schemes/OgreTray.scheme
    imagesets/OgreTray.imageset
    imagesets/OgreTrayImages.png
    looknfeel/OgreTray.looknfeel
    fonts/DejaVuSans-10.font
    fonts/DejaVuSans-12.font
    fonts/DejaVuSans.ttf)
set(gui_staged_outputs "")
foreach(file IN LISTS gui_staged_files)
    set(target_file ${CMAKE_SOURCE_DIR}/assets/gui/${file})
    # copy follows the package's symbolic link to the font file, so the copy stands alone.
    add_custom_command(OUTPUT ${target_file}
        COMMAND ${CMAKE_COMMAND} -E copy ${VURN_CEGUI_DATA}/${file} ${target_file}
        DEPENDS ${VURN_CEGUI_DATA}/${file}
        COMMENT "Staging GUI resource ${file}" VERBATIM)
    list(APPEND gui_staged_outputs ${target_file})
endforeach()
add_custom_target(gui_assets ALL DEPENDS ${gui_staged_outputs})

# Where tests leave what a person may want to look at (screenshots).
set(VURN_ARTIFACTS ${CMAKE_BINARY_DIR}/artifacts)

vurn_test(gui_tests SOURCES tests/gui/CEGUITests.cpp tests/gui/GuiLayoutTests.cpp LIBS gui
          LABELS gui DEPENDS gui_assets)

vurn_test(gui_opengl_tests SOURCES tests/gui/GuiOpenGLTests.cpp tests/support/DisplayHold.cpp
          LIBS gui PkgConfig::GLFW OpenGL::GL PNG::PNG X11
          LABELS gui
          DEFINITIONS VURN_ARTIFACTS="${VURN_ARTIFACTS}"
          DEPENDS gui_assets)
