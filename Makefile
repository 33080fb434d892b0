# Tessary: the two commands of a fresh machine are `make run` and `make test`.
# Everything goes through CMake and Ninja in ./build (./build-fuzz for fuzzing).

BUILD      ?= build
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
FUZZ_SECONDS ?= 5

.PHONY: all deps configure build test screenshots run bench fuzz-smoke clean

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

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD)
