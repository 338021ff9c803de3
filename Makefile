# The two commands of the README: `make run` and `make test`.
JOBS ?= $(shell nproc 2>/dev/null || echo 4)
BUILD ?= build
ASAN_BUILD ?= build-asan
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: deps build run test unit asan-unit gui format-check clean

deps:
	./deps/install.sh

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# Only the program: a newcomer should not wait for the tests to compile.
run: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target zorvi
	./tools/run_zorvi.sh $(BUILD)/zorvi

test: deps format-check build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE gui
	$(MAKE) asan-unit
	cd $(BUILD) && ctest --output-on-failure -L gui

asan-unit:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DZORVI_SANITIZE=ON -DZORVI_UNIT_ONLY=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target zorvi_unit_tests
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

format-check:
	./tools/format.sh --check

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
