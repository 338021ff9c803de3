# Google Benchmark micro-benchmarks; built, never run by the test suite.
find_package(benchmark REQUIRED)

add_executable(zorvi_bench_output bench/output_bench.cpp)
target_link_libraries(zorvi_bench_output PRIVATE zorvi_linux zorvi_core benchmark::benchmark)
zorvi_warnings(zorvi_bench_output)
