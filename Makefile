# Thin front to CMake. `make run` and `make test` install what a fresh Debian machine lacks.
BUILD      ?= build
BUILD_TYPE ?= Release
DATA       ?= data
JOBS       ?= $(shell nproc)
# The posted lines of the large ledger in make bench.
BENCH_LINES ?= 1000000
CMAKE_FLAGS ?=
# make soak: the books kept by keys for this many seeds of this many years each (make test
# runs one seed of three years).
SOAK_RUNS  ?= 50
SOAK_YEARS ?= 3
SOAK_SEED  ?= 1
# The soak tests (random keys, damaged files) run each case this often; `make test
# TRESK_SOAK_RUNS=1000` runs them long. TRESK_SOAK_KEYS sets the keys of a run, TRESK_SOAK_SEED
# repeats one seed.
export TRESK_SOAK_RUNS TRESK_SOAK_KEYS TRESK_SOAK_SEED

PACKAGES = cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev tmux \
           clang-format clang-tidy

.PHONY: all build run test soak bench deps clean

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  SUDO=$$( [ "$$(id -u)" = 0 ] || echo sudo ); \
	  $$SUDO apt-get update -qq && $$SUDO apt-get install -y -qq $$missing; \
	fi

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: deps build
	$(BUILD)/tresk-gl --data $(DATA)

test: deps build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

soak: deps build
	TRESK_SOAK_RUNS=$(SOAK_RUNS) TRESK_SOAK_YEARS=$(SOAK_YEARS) TRESK_SOAK_SEED=$(SOAK_SEED) \
	  $(BUILD)/tests/program_tests --gtest_filter='ThreeYears.*'

bench: deps build
	$(BUILD)/bench/store_bench
	$(BUILD)/bench/books_bench
	$(BUILD)/bench/ledger_bench $(BENCH_LINES)

clean:
	rm -rf $(BUILD)
