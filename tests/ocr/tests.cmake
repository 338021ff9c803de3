# Draws the corpus of tests/ocr with WebKit, as the program's own pages are drawn.
pkg_check_modules(OCR_RENDER_DEPS REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
add_executable(zorvi_ocr_render_pages ${CMAKE_CURRENT_LIST_DIR}/render_pages.cpp)
target_link_libraries(zorvi_ocr_render_pages PRIVATE PkgConfig::OCR_RENDER_DEPS)
zorvi_warnings(zorvi_ocr_render_pages)

# The corpus, shared by its tests and bench/ocr_bench.
add_library(zorvi_ocr_corpus STATIC ${CMAKE_CURRENT_LIST_DIR}/corpus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/corpus_screens.cpp)
target_include_directories(zorvi_ocr_corpus PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(zorvi_ocr_corpus PRIVATE
  ZORVI_RENDER_PAGES="$<TARGET_FILE:zorvi_ocr_render_pages>")
add_dependencies(zorvi_ocr_corpus zorvi_ocr_render_pages)
zorvi_warnings(zorvi_ocr_corpus)

# The real recognisers on committed fixtures: they need the language data but no display.
add_executable(zorvi_ocr_tests ${CMAKE_CURRENT_LIST_DIR}/tesseract_recognizer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_recognizer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/traditional_chinese_test.cpp)
target_link_libraries(zorvi_ocr_tests PRIVATE zorvi_linux zorvi_core GTest::gtest GTest::gtest_main)
target_compile_definitions(zorvi_ocr_tests PRIVATE
  ZORVI_OCR_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/fixtures")
zorvi_warnings(zorvi_ocr_tests)
gtest_discover_tests(zorvi_ocr_tests
  PROPERTIES LABELS ocr ENVIRONMENT OMP_THREAD_LIMIT=1 DISCOVERY_TIMEOUT 60)

# The corpus drawn by WebKit and read by the program's recognisers: one test per group, under
# its own X server.
add_executable(zorvi_ocr_corpus_tests ${CMAKE_CURRENT_LIST_DIR}/corpus_test.cpp)
target_link_libraries(zorvi_ocr_corpus_tests PRIVATE zorvi_ocr_corpus zorvi_linux zorvi_core
  GTest::gtest GTest::gtest_main)
zorvi_warnings(zorvi_ocr_corpus_tests)
add_test(NAME ocr_corpus
  COMMAND ${CMAKE_SOURCE_DIR}/tests/gui_env.sh -- $<TARGET_FILE:zorvi_ocr_corpus_tests>)
set_tests_properties(ocr_corpus PROPERTIES LABELS "ocr;gui" TIMEOUT 600
  ENVIRONMENT OMP_THREAD_LIMIT=1)

add_test(NAME ocr_file_mode
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/ocr_file_mode_test.sh $<TARGET_FILE:zorvi>
          ${CMAKE_CURRENT_LIST_DIR}/fixtures)
set_tests_properties(ocr_file_mode PROPERTIES LABELS ocr TIMEOUT 180)
