# The null platform: one fake of every seam of platform/, told by its test how to behave. Built
# once and linked by the unit tests, the fuzz targets and the page harness; its headers are
# named from tests/ ("fakes/fake_shell.h").
file(GLOB ZORVI_FAKE_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_library(zorvi_null_platform STATIC ${ZORVI_FAKE_SOURCES})
target_include_directories(zorvi_null_platform PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(zorvi_null_platform PUBLIC zorvi_core)
zorvi_warnings(zorvi_null_platform)
