# Tests of the Linux implementations that need no display: they link zorvi_linux.
add_executable(zorvi_linux_tests tests/linux/login_item_xdg_test.cpp
               tests/linux/instance_lock_flock_test.cpp tests/linux/hotkeys_x11_keys_test.cpp
               tests/linux/ocr_decoding_test.cpp)
target_include_directories(zorvi_linux_tests PRIVATE tests)
target_link_libraries(zorvi_linux_tests PRIVATE zorvi_linux GTest::gtest GTest::gtest_main)
zorvi_warnings(zorvi_linux_tests)
gtest_discover_tests(zorvi_linux_tests PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
