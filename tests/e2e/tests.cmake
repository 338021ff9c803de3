include(${CMAKE_SOURCE_DIR}/tests/linux/tests.cmake)
