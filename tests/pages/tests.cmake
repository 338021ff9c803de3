# Pages in the real engine: each test page runs under its own Xvfb through tests/gui_env.sh.
pkg_check_modules(PAGE_TEST_DEPS REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
add_executable(zorvi_page_test tests/pages/page_test_runner.cpp)
target_link_libraries(zorvi_page_test PRIVATE PkgConfig::PAGE_TEST_DEPS)
zorvi_warnings(zorvi_page_test)
# The pages under /ui/ are served as the program serves them, assembled from their modules.
add_dependencies(zorvi_page_test zorvi_packed_pages)
set(ZORVI_PAGE_TEST_UI --ui ${ZORVI_SERVED_UI_DIR})

# zorvi_page_test_case(<test name> <suite module under tests/pages>[&<flag>...]): the suite in
# tests/pages/suite.html, whose frames get their scripted host from frame_host.js.
set(ZORVI_PAGE_TEST_HOST /tests/pages/frame_host.js)
function(zorvi_page_test_case name suite)
  add_test(NAME ${name}
    COMMAND ${CMAKE_SOURCE_DIR}/tests/gui_env.sh -- $<TARGET_FILE:zorvi_page_test>
            ${ZORVI_PAGE_TEST_UI} ${CMAKE_SOURCE_DIR} "/tests/pages/suite.html?${suite}"
            ${ZORVI_PAGE_TEST_HOST})
  set_tests_properties(${name} PROPERTIES LABELS gui TIMEOUT 90)
endfunction()

zorvi_page_test_case(page_ui_texts i18n_test.js)
zorvi_page_test_case(page_overlay overlay_test.js)
zorvi_page_test_case(page_overlay_ocr overlay_ocr_test.js)
zorvi_page_test_case(page_settings settings_test.js)
# The same page with the desktop's dark preference on.
zorvi_page_test_case(page_settings_dark "settings_test.js&dark")
set_tests_properties(page_settings_dark PROPERTIES ENVIRONMENT "ZORVI_TEST_DARK=1")
zorvi_page_test_case(page_pin pin_test.js)
zorvi_page_test_case(page_overlay_annotations overlay_anno_test.js)
zorvi_page_test_case(page_overlay_export overlay_export_test.js)
zorvi_page_test_case(page_overlay_paint overlay_paint_test.js)

# The recorder fed with real X key events, as a user types them.
add_test(NAME page_settings_real_keys
  COMMAND ${CMAKE_SOURCE_DIR}/tests/gui_env.sh --wm -- ${CMAKE_SOURCE_DIR}/tests/pages/with_keys.sh
          $<TARGET_FILE:zorvi_page_test> ${ZORVI_PAGE_TEST_UI} ${CMAKE_SOURCE_DIR}
          "/tests/pages/suite.html?settings_keys_test.js" ${ZORVI_PAGE_TEST_HOST}
          super+shift+a ctrl+alt+shift+super+k super+KP_1 Escape)
set_tests_properties(page_settings_real_keys PROPERTIES LABELS gui TIMEOUT 90)

include(${CMAKE_CURRENT_LIST_DIR}/shell_tests.cmake)

# Each page module is a file of its own that parses alone: a module cut in the middle of another
# (a closure opened in one file and closed in the next) would only fail once the page assembles.
find_program(ZORVI_NODE node)
if(ZORVI_NODE)
  file(GLOB_RECURSE ZORVI_PAGE_MODULES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ui/*.js)
  add_test(NAME page_modules_parse_alone
    COMMAND sh -c "for f in \"$@\"; do ${ZORVI_NODE} --check \"$f\" || exit 1; done" sh
            ${ZORVI_PAGE_MODULES})
  set_tests_properties(page_modules_parse_alone PROPERTIES LABELS unit)
endif()
