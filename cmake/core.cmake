# Shared records, the exception family and the text forms of records.
add_library(core STATIC src/Config.cpp src/Errors.cpp src/TextForm.cpp)
target_include_directories(core PUBLIC ${CMAKE_SOURCE_DIR}/src)
# The one UTF-8 decoder, shared with the GUI's C interface.
target_include_directories(core PRIVATE ${CMAKE_SOURCE_DIR}/cegui-c)

vurn_test(core_tests SOURCES tests/ConfigTests.cpp tests/ErrorsTests.cpp tests/TextFormTests.cpp
          LIBS core)
