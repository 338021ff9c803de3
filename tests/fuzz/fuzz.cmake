# Fuzz targets over the parsers that read outside input and over the dispatcher, built with clang,
# libFuzzer, ASan and UBSan. Each test runs every input of its corpus in the tree first (the seeds
# and every input that ever crashed), then fuzzes for FUZZ_SECONDS (20 by default).
set(ZORVI_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
# The build-time tools stay plain; only the code the targets run (the core and the null
# platform) is instrumented.
target_compile_options(zorvi_core PRIVATE ${ZORVI_FUZZ_SANITIZERS} -fsanitize=fuzzer-no-link)

target_compile_options(zorvi_null_platform PRIVATE ${ZORVI_FUZZ_SANITIZERS}
  -fsanitize=fuzzer-no-link)

foreach(name settings_file dispatcher command_args lossy_utf8 hotkey_text)
  add_executable(fuzz_${name} ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_${name}.cpp)
  target_link_libraries(fuzz_${name} PRIVATE zorvi_null_platform zorvi_core)
  target_compile_options(fuzz_${name} PRIVATE ${ZORVI_FUZZ_SANITIZERS} -fsanitize=fuzzer)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  zorvi_warnings(fuzz_${name})
  # No TIMEOUT here: `make test` passes a bound to ctest, `make fuzz` one that fits FUZZ_SECONDS.
  add_test(NAME fuzz.${name}
    COMMAND ${CMAKE_SOURCE_DIR}/tests/fuzz/run_fuzz.sh $<TARGET_FILE:fuzz_${name}>
            ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${name} ${CMAKE_BINARY_DIR}/fuzz-work/${name})
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz)
endforeach()
