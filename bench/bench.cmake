# Google Benchmark micro-benchmarks; built with the program, never run by the tests.
find_package(benchmark REQUIRED)

add_executable(zorvi_bench_ocr ${CMAKE_CURRENT_LIST_DIR}/ocr_bench.cpp)
target_link_libraries(zorvi_bench_ocr PRIVATE zorvi_linux zorvi_core benchmark::benchmark)
zorvi_warnings(zorvi_bench_ocr)
