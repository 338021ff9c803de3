# GUI tests of the status item and the global hot keys, each in its own Xvfb and session bus.
add_executable(zorvi_tray_probe tests/e2e/tray_probe.cpp)
target_link_libraries(zorvi_tray_probe PRIVATE zorvi_linux zorvi_core)
zorvi_warnings(zorvi_tray_probe)

add_executable(zorvi_key_holder tests/e2e/key_holder.cpp)
target_link_libraries(zorvi_key_holder PRIVATE PkgConfig::LINUX_DEPS)
zorvi_warnings(zorvi_key_holder)

foreach(scenario tray-menu hotkey-press hotkey-taken hotkey-swap)
  add_test(NAME gui_${scenario}
    COMMAND ${CMAKE_SOURCE_DIR}/tests/gui_env.sh --
      /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/e2e/tray_hotkey_test.py ${scenario}
      $<TARGET_FILE:zorvi_tray_probe> $<TARGET_FILE:zorvi_key_holder>)
  set_tests_properties(gui_${scenario} PROPERTIES LABELS gui TIMEOUT 60)
endforeach()
