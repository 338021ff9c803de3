# The real recogniser on committed fixtures. These need the Tesseract language data but no
# display, so they carry their own label.
add_executable(zorvi_ocr_tests ${CMAKE_CURRENT_LIST_DIR}/tesseract_recognizer_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/corpus_test.cpp ${CMAKE_CURRENT_LIST_DIR}/corpus.cpp)
target_include_directories(zorvi_ocr_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(zorvi_ocr_tests PRIVATE zorvi_linux zorvi_core GTest::gtest GTest::gtest_main)
target_compile_definitions(zorvi_ocr_tests PRIVATE
  ZORVI_OCR_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/fixtures")
zorvi_warnings(zorvi_ocr_tests)
gtest_discover_tests(zorvi_ocr_tests
  PROPERTIES LABELS ocr ENVIRONMENT OMP_THREAD_LIMIT=1 DISCOVERY_TIMEOUT 60)

add_test(NAME ocr_file_mode
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/ocr_file_mode_test.sh $<TARGET_FILE:zorvi>
          ${CMAKE_CURRENT_LIST_DIR}/fixtures)
set_tests_properties(ocr_file_mode PROPERTIES LABELS ocr TIMEOUT 180)
