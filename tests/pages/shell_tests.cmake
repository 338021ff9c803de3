# The window shell and its bridge in the real engine, under Xvfb.

# Until the pages are packed into the program, it serves them from the source tree.

# The page harness: other page tests link it and load their pages into the real shell.
add_library(zorvi_page_harness STATIC ${CMAKE_CURRENT_LIST_DIR}/page_harness.cpp
            ${CMAKE_CURRENT_LIST_DIR}/dir_assets.cpp ${CMAKE_CURRENT_LIST_DIR}/scriptable_shell.cpp)
target_link_libraries(zorvi_page_harness PUBLIC zorvi_null_platform zorvi_linux zorvi_core)
target_include_directories(zorvi_page_harness PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(zorvi_page_harness PUBLIC ZORVI_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
zorvi_warnings(zorvi_page_harness)

add_executable(zorvi_shell_page_tests ${CMAKE_CURRENT_LIST_DIR}/shell_page_tests.cpp)
target_link_libraries(zorvi_shell_page_tests PRIVATE zorvi_page_harness)
zorvi_warnings(zorvi_shell_page_tests)

add_test(NAME shell_pages
  COMMAND ${CMAKE_SOURCE_DIR}/tests/gui_env.sh -- $<TARGET_FILE:zorvi_shell_page_tests>)
add_test(NAME shell_last_window_exits_zero
  COMMAND ${CMAKE_SOURCE_DIR}/tests/gui_env.sh -- $<TARGET_FILE:zorvi_shell_page_tests> --last-window)
set_tests_properties(shell_pages shell_last_window_exits_zero PROPERTIES
  LABELS gui TIMEOUT 180 ENVIRONMENT "WEBKIT_DISABLE_COMPOSITING_MODE=1;MESA_SHADER_CACHE_DISABLE=true")

# Raw-byte replies over the web process extension's shared memory against the scheme's.
add_executable(zorvi_reply_transport_tests ${CMAKE_CURRENT_LIST_DIR}/reply_transport_tests.cpp)
target_link_libraries(zorvi_reply_transport_tests PRIVATE zorvi_page_harness)
zorvi_warnings(zorvi_reply_transport_tests)
add_test(NAME reply_transport
  COMMAND ${CMAKE_SOURCE_DIR}/tests/gui_env.sh -- $<TARGET_FILE:zorvi_reply_transport_tests>)
# The same where the web processes must copy each reply (an engine that keeps its gigacage).
add_test(NAME reply_transport_copied
  COMMAND ${CMAKE_SOURCE_DIR}/tests/gui_env.sh -- $<TARGET_FILE:zorvi_reply_transport_tests>
          --copied)
set_tests_properties(reply_transport reply_transport_copied PROPERTIES
  LABELS gui TIMEOUT 240 ENVIRONMENT "WEBKIT_DISABLE_COMPOSITING_MODE=1;MESA_SHADER_CACHE_DISABLE=true")
