# Tests of the Linux implementations that need no display: they link zorvi_linux.
add_executable(zorvi_linux_tests tests/linux/login_item_xdg_test.cpp
               tests/linux/instance_lock_flock_test.cpp tests/linux/hotkeys_x11_keys_test.cpp
               tests/linux/own_env_test.cpp
               tests/linux/instance_channel_unix_test.cpp tests/linux/keys_handback_test.cpp
               tests/linux/window_fit_test.cpp tests/linux/ocr_decoding_test.cpp
               tests/linux/memfd_block_test.cpp)
target_link_libraries(zorvi_linux_tests PRIVATE zorvi_null_platform zorvi_linux GTest::gtest GTest::gtest_main)
zorvi_warnings(zorvi_linux_tests)
gtest_discover_tests(zorvi_linux_tests PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)

# The GlobalShortcuts portal's hot keys, against a portal of the test's own on a private bus.
add_executable(zorvi_portal_tests tests/linux/hotkeys_portal_test.cpp)
target_link_libraries(zorvi_portal_tests PRIVATE zorvi_linux GTest::gtest GTest::gtest_main)
target_compile_definitions(zorvi_portal_tests PRIVATE
  ZORVI_FAKE_PORTAL="${CMAKE_SOURCE_DIR}/tests/linux/fake_portal.py")
zorvi_warnings(zorvi_portal_tests)
foreach(suite ShortcutTrigger HotKeysPortal)
  add_test(NAME portal.${suite}
    COMMAND dbus-run-session -- $<TARGET_FILE:zorvi_portal_tests> --gtest_filter=${suite}.*)
  set_tests_properties(portal.${suite} PROPERTIES LABELS unit TIMEOUT 60)
endforeach()
