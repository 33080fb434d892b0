# Tessary: the two commands of a fresh machine are `make run` and `make test`.
# Everything goes through CMake and Ninja in ./build (./build-fuzz for fuzzing, ./build-tsan for
# the core's tests under ThreadSanitizer).

BUILD      ?= build
FUZZ_BUILD ?= build-fuzz
TSAN_BUILD ?= build-tsan
TSAN_FLAGS := -fsanitize=thread -fno-omit-frame-pointer
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
FUZZ_SECONDS ?= 5

.PHONY: all deps configure build test screenshots run bench fuzz-smoke tsan clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@if [ ! -f $(BUILD)/build.ninja ]; then \
	  cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS); \
	fi

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest -j $(JOBS) --output-on-failure --timeout 600

# Whole-window screenshots of the GUI scenarios (the ctest tests labelled "screenshots"; they
# run in `make test` too), written to $(BUILD)/screenshots/<area>-<what>-<light|dark>.png.
screenshots: build
	@cd $(BUILD) && ctest -L screenshots --output-on-failure --timeout 600
	@echo "screenshots: $(BUILD)/screenshots" && ls $(BUILD)/screenshots

run: build
	@scripts/run-tessary $(BUILD)

bench: configure
	@cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@while read -r prog; do [ -n "$$prog" ] || continue; \
	  echo "== $$(basename $$prog)"; testing/tools/run-isolated -- "$$prog" || exit 1; \
	done < $(BUILD)/benchmarks.txt

fuzz-smoke: deps
	@if [ ! -f $(FUZZ_BUILD)/build.ninja ]; then \
	  cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DTESSARY_FUZZ=ON; \
	fi
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	@testing/tools/fuzz-smoke $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The core's tests built with ThreadSanitizer; any report fails its test (not part of `make test`).
# Tests that start helper processes fork a threaded process: die_after_fork=0 lets them run.
# history_size=7 keeps enough of each thread's past to restore the stack of an access made long
# before the one it is reported against; with less, such a stack comes back cut off or wrong and
# the suppressions, which match on its frames, cannot recognise it.
tsan: deps
	@if [ ! -f $(TSAN_BUILD)/build.ninja ]; then \
	  cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_C_FLAGS="$(TSAN_FLAGS)" -DCMAKE_CXX_FLAGS="$(TSAN_FLAGS)" \
	    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread; \
	fi
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target core_tests
	@cd $(TSAN_BUILD)/core/tests && \
	  TSAN_OPTIONS="halt_on_error=0 second_deadlock_stack=1 die_after_fork=0 history_size=7 suppressions=$(CURDIR)/testing/tools/tsan-suppressions.txt $$TSAN_OPTIONS" \
	  ctest -j $(JOBS) --output-on-failure --timeout 900

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) $(TSAN_BUILD)
