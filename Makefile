# SPDX-License-Identifier: GPL-2.0-or-later
# Thin front over the CMake presets.
#   make run    install what building needs if missing, build the optimised program alone,
#               start it
#   make test   install what is missing, run the unit tests under the sanitizers,
#               then the end-to-end tests on the optimised build, then both again built
#               with the thread checker, then the fuzz targets, then build, install, run
#               and remove the Debian package; every stage runs, and a summary ends it
#   make tsan   the unit and end-to-end tests built with the thread checker
#   make fuzz   build the fuzz targets (clang, libFuzzer, the sanitizers) and run each for
#               FUZZ_SECONDS from its committed seed inputs
#   make bench  build optimised and run every benchmark
WERROR := $(if $(CI),-DSCATTER_WERROR=ON,)
FUZZ_SECONDS ?= 15

.PHONY: deps run test unit e2e tsan fuzz bench build format clean

deps:
	@bash tools/install-deps.sh

# The optimised build with its tests and benchmarks (the end-to-end tests run on it).
build: deps
	cmake --preset release $(WERROR) -DSCATTER_TESTS=ON -DSCATTER_BENCH=ON >/dev/null
	cmake --build --preset release

# Running needs neither the test toolchain nor the tests: the build packages and the program
# target alone, in the same build folder (a later `make build` adds the rest to it).
run:
	@bash tools/install-deps.sh build
	cmake --preset release $(WERROR) -DSCATTER_TESTS=OFF -DSCATTER_BENCH=OFF >/dev/null
	cmake --build --preset release --target scatter
	./build/release/scatter

unit: deps
	cmake --preset asan $(WERROR) >/dev/null
	cmake --build --preset asan
	ctest --preset unit

e2e: build
	ctest --preset e2e

fuzz: deps
	cmake --preset fuzz $(WERROR) >/dev/null
	cmake --build --preset fuzz
	bash tests/fuzz/run_fuzzers.sh build/fuzz $(FUZZ_SECONDS)

# The unit and end-to-end tests built with ThreadSanitizer; its reports fail the tests, apart
# from the few that tests/thread_sanitizer.supp names (and says why).
tsan: deps
	cmake --preset tsan $(WERROR) >/dev/null
	cmake --build --preset tsan
	ctest --preset unit-tsan
	ctest --preset e2e-tsan

# Every stage runs even when one before it failed; the summary at the end names each one's result.
test: deps
	@bash tools/run_stages.sh "unit=$(MAKE) --no-print-directory unit" "e2e=$(MAKE) --no-print-directory e2e" \
	  "tsan=$(MAKE) --no-print-directory tsan" "fuzz=$(MAKE) --no-print-directory fuzz" \
	  "package=$(MAKE) --no-print-directory build && bash tests/package/package_test.sh build/release"

bench: build
	@for b in build/release/bench/*_bench; do echo "== $$b"; $$b; done

format:
	clang-format -i $$(git ls-files "*.cpp" "*.h")

clean:
	rm -rf build
