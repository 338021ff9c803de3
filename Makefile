# The commands of the README: `make run`, `make test`, `make install` (PREFIX, DESTDIR),
# `make uninstall` and `make deb`.
JOBS ?= $(shell nproc 2>/dev/null || echo 4)
BUILD ?= build
ASAN_BUILD ?= build-asan
ASAN_APP_BUILD ?= build-asan-app
FUZZ_BUILD ?= build-fuzz
# How long each fuzz target runs: within `make test`, and with `make fuzz` (FUZZ_SECONDS=3600).
FUZZ_TEST_SECONDS ?= 20
FUZZ_SECONDS ?= 600
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
# GUI tests each start their own X server, program and web processes: two at a time where the
# machine has the cores for it.
GUI_JOBS ?= $(shell [ $(JOBS) -ge 4 ] && echo 2 || echo 1)
# Where `make install` puts Zorvi; DESTDIR, when given, is put in front of it (staged installs).
PREFIX ?= /usr/local
DESTDIR ?=
# The desktop matrix (label matrix): each scenario under its own window manager and X server,
# spent mostly waiting for them, so two run side by side even on two cores.
MATRIX_JOBS ?= $(shell [ $(JOBS) -ge 4 ] && echo 3 || echo 2)

.PHONY: deps build program run install uninstall deb test unit asan-unit asan-e2e fuzz-build \
	fuzz-test fuzz gui format-check clean

deps:
	./deps/install.sh

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# Only the program with what it loads (web extension, models): a newcomer should not wait for
# the tests to compile.
program: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target zorvi

run: program
	./tools/run_zorvi.sh $(BUILD)/zorvi

# No `deps` step: run as root (sudo make install), it would fetch the models as root into the
# source tree. The build folder must exist: `make program` (or `make run`) first.
install:
	@[ -f $(BUILD)/CMakeCache.txt ] || { echo "Build Zorvi first: make program"; exit 1; }
	cmake --build $(BUILD) -j $(JOBS) --target zorvi
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"
	@# What uninstall removes. A staged install (DESTDIR) is a packager's: it keeps the record
	@# of the install on this machine.
	@[ -n "$(DESTDIR)" ] || cp $(BUILD)/install_manifest.txt $(BUILD)/installed-files.txt

uninstall:
	cmake -DMANIFEST=$(BUILD)/installed-files.txt -P packaging/uninstall.cmake

deb: program
	cd $(BUILD) && cpack -G DEB

test: deps format-check build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE gui
	$(MAKE) asan-unit
	$(MAKE) fuzz-test
	cd $(BUILD) && ctest --output-on-failure -j $(GUI_JOBS) -L gui -LE matrix
	cd $(BUILD) && ctest --output-on-failure -j $(MATRIX_JOBS) -L matrix
	$(MAKE) asan-e2e

asan-unit:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DZORVI_SANITIZE=ON -DZORVI_UNIT_ONLY=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target zorvi_unit_tests
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

# The program itself under ASan and UBSan, through the end-to-end scenarios labelled asan.
asan-e2e:
	cmake -S . -B $(ASAN_APP_BUILD) -DCMAKE_BUILD_TYPE=Debug -DZORVI_SANITIZE=ON -DZORVI_BENCH=OFF
	cmake --build $(ASAN_APP_BUILD) -j $(JOBS) --target zorvi zorvi_key_holder
	cd $(ASAN_APP_BUILD) && ctest --output-on-failure -L asan

# The fuzz targets need clang: libFuzzer comes with it.
fuzz-build:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVI_FUZZ=ON \
		-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz-test: fuzz-build
	cd $(FUZZ_BUILD) && FUZZ_SECONDS=$(FUZZ_TEST_SECONDS) \
		ctest --output-on-failure -j $(JOBS) -L fuzz --timeout $$(( $(FUZZ_TEST_SECONDS) + 240 ))

# New corpus entries stay in $(FUZZ_BUILD)/fuzz-work; a crashing input goes into tests/fuzz/corpus.
fuzz: deps fuzz-build
	cd $(FUZZ_BUILD) && FUZZ_SECONDS=$(FUZZ_SECONDS) \
		ctest --output-on-failure -j $(JOBS) -L fuzz --timeout $$(( $(FUZZ_SECONDS) + 240 ))

format-check:
	./tools/format.sh --check

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(ASAN_APP_BUILD) $(FUZZ_BUILD)
