# Ferrowin: see README.md.
#   make run   install what is missing, build, start the program (ARGS=... passed on)
#   make test  install, build, run the whole suite (Debug, AddressSanitizer + UBSan)
#   make tsan  the tests labelled "threads" under ThreadSanitizer
#   make bench build and run the benchmarks
JOBS ?= $(shell nproc)
CMAKE_GEN := -G Ninja
CTEST_JOBS ?= $(JOBS)

# ccache hits across checkouts in other folders (CI clones afresh).
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: all deps run build test tsan bench clean

all: build

deps:
	@sh scripts/install-deps.sh

build/release/build.ninja: | deps
	cmake -S . -B build/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFERROWIN_TESTS=OFF

build: deps build/release/build.ninja
	cmake --build build/release --target ferrowin -j $(JOBS)

run: build
	./build/release/ferrowin $(ARGS)

build/debug/build.ninja: | deps
	cmake -S . -B build/debug $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DFERROWIN_SANITIZE=ON

test: deps build/debug/build.ninja
	cmake --build build/debug -j $(JOBS)
	cd build/debug && ctest --output-on-failure -j $(CTEST_JOBS)

build/tsan/build.ninja: | deps
	cmake -S . -B build/tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DFERROWIN_TSAN=ON

tsan: deps build/tsan/build.ninja
	cmake --build build/tsan -j $(JOBS)
	cd build/tsan && ctest --output-on-failure -j $(CTEST_JOBS) -L threads

build/bench/build.ninja: | deps
	cmake -S . -B build/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DFERROWIN_TESTS=OFF -DFERROWIN_BENCH=ON

bench: deps build/bench/build.ninja
	cmake --build build/bench -j $(JOBS)
	@for b in build/bench/bench/bench_*; do echo "== $$b"; $$b --benchmark_min_time=0.05 || exit 1; done

clean:
	rm -rf build
