# Unit tests against fakes of platform/, and the layering of the host.
find_package(GTest REQUIRED)
include(GoogleTest)
file(GLOB ZORVI_UNIT_SOURCES CONFIGURE_DEPENDS tests/unit/*.cpp)
add_executable(zorvi_unit_tests ${ZORVI_UNIT_SOURCES})
# zlib: the PNG tests build their own hostile PNG files.
find_package(ZLIB REQUIRED)
target_link_libraries(zorvi_unit_tests PRIVATE zorvi_null_platform zorvi_core GTest::gtest GTest::gmock GTest::gtest_main
  ZLIB::ZLIB)
target_compile_definitions(zorvi_unit_tests PRIVATE ZORVI_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
zorvi_warnings(zorvi_unit_tests)
gtest_discover_tests(zorvi_unit_tests PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)

