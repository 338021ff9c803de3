# Google Benchmark micro-benchmarks; built, never run by the test suite.
find_package(benchmark REQUIRED)

add_executable(zorvi_bench_output bench/output_bench.cpp)
target_link_libraries(zorvi_bench_output PRIVATE zorvi_linux zorvi_core benchmark::benchmark)
zorvi_warnings(zorvi_bench_output)

# Conversion against memcpy, and whole grabs of the X server's monitors (needs DISPLAY):
#   tests/gui_env.sh --screen 3840x2160 --monitors 1920x1080+0+0,3840x2160+0+0 -- \
#       build/zorvi_bench_capture
add_executable(zorvi_bench_capture bench/capture_bench.cpp)
target_link_libraries(zorvi_bench_capture PRIVATE zorvi_linux zorvi_core benchmark::benchmark)
zorvi_warnings(zorvi_bench_capture)


# The corpus of tests/ocr: accuracy per group and language, speed and memory.
# Draws the corpus with WebKit: run it under tests/gui_env.sh.
add_executable(zorvi_bench_ocr ${CMAKE_CURRENT_LIST_DIR}/ocr_bench.cpp)
target_link_libraries(zorvi_bench_ocr PRIVATE zorvi_ocr_corpus zorvi_linux zorvi_core)
zorvi_warnings(zorvi_bench_ocr)

# Times the overlay's appearance after the hot key from outside the program (bench/latency.sh).
pkg_check_modules(LATENCY_DEPS REQUIRED IMPORTED_TARGET x11 xtst)
add_executable(zorvi_latency_probe bench/latency_probe.cpp)
target_link_libraries(zorvi_latency_probe PRIVATE PkgConfig::LATENCY_DEPS)
zorvi_warnings(zorvi_latency_probe)

# One round of bench/overlay_bench.sh at 1280 x 720: every figure must be measurable (no
# timing is checked), so that the benchmark keeps up with the pages.
add_test(NAME bench_overlay_smoke
  COMMAND ${CMAKE_SOURCE_DIR}/bench/overlay_bench.sh --build ${CMAKE_BINARY_DIR} --size 1280x720
          --rounds 1 --captures 2 --pins 2)
set_tests_properties(bench_overlay_smoke PROPERTIES LABELS gui TIMEOUT 600)
