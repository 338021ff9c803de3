include(${CMAKE_CURRENT_LIST_DIR}/shell_tests.cmake)
