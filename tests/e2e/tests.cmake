# Tests of the real components under a private Xvfb (label gui), each through tests/gui_env.sh.

add_executable(zorvi_screen_x11_test tests/platform/screen_x11_test.cpp)
target_link_libraries(zorvi_screen_x11_test PRIVATE zorvi_linux zorvi_core GTest::gtest
                      GTest::gtest_main)
zorvi_warnings(zorvi_screen_x11_test)
add_test(NAME screen_x11
         COMMAND ${CMAKE_SOURCE_DIR}/tests/gui_env.sh --monitors 1280x720+0+0,1280x720+1280+0
                 --screen 2560x720 -- $<TARGET_FILE:zorvi_screen_x11_test>)
set_tests_properties(screen_x11 PROPERTIES LABELS gui TIMEOUT 60)
