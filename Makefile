# Ferrowin: see README.md.
#   make run   install what is missing, build, start the program (ARGS=... passed on)
#   make test  install, build, run the whole suite (clang, Debug, AddressSanitizer + UBSan),
#              then name the skipped tests and any test a test process ended in;
#              the build also links the benchmarks, and the suite checks that each starts
#   make tsan  the tests labelled "threads" under ThreadSanitizer
#   make bench build and run the benchmarks
#   make fuzz  build the fuzz targets with clang and libFuzzer, run each for
#              FUZZ_SECONDS (default 60), FUZZ_PARALLEL (default 3) at a time
JOBS ?= $(shell nproc)
CMAKE_GEN := -G Ninja
# Window tests spend part of their time waiting for the X server and for
# their own workers: one test more than there are cores keeps the cores busy.
CTEST_JOBS ?= $(shell expr $(JOBS) + 1)

# ccache hits across checkouts in other folders (CI clones afresh).
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

FUZZ_SECONDS ?= 60
FUZZ_PARALLEL ?= 3

.PHONY: all deps run build test tsan bench fuzz clean

all: build

deps:
	@sh scripts/install-deps.sh

build/release/build.ninja: | deps
	cmake -S . -B build/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFERROWIN_TESTS=OFF

build: deps build/release/build.ninja
	cmake --build build/release --target ferrowin -j $(JOBS)

run: build
	./build/release/ferrowin $(ARGS)

# The suite builds with clang: it compiles the code (with its precompiled
# headers) in a third of gcc's time, and its UBSan also checks float-to-int
# conversions. The program itself and the ThreadSanitizer build use gcc.
# Its debug information is line tables only: the sanitizers' reports still
# name file and line, and a clean build is quicker (configure a
# build folder of your own with -g to step through a test in a debugger).
build/debug/build.ninja: | deps
	CC=clang CXX=clang++ cmake -S . -B build/debug $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DFERROWIN_SANITIZE=ON \
	    -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only

# Runs CTest in a build folder with further arguments, then names the skipped
# tests and any test a test process ended in (scripts/test-summary.sh), also
# when tests failed; fails when either does.
define run_ctest
	rm -rf $(1)/test-records
	cd $(1) && { status=0; ctest --output-on-failure -j $(CTEST_JOBS) $(2) || status=$$?; \
	    sh $(CURDIR)/scripts/test-summary.sh test-records || status=1; exit $$status; }
endef

test: deps build/debug/build.ninja
	cmake --build build/debug -j $(JOBS)
	$(call run_ctest,build/debug)

build/tsan/build.ninja: | deps
	cmake -S . -B build/tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DFERROWIN_TSAN=ON

tsan: deps build/tsan/build.ninja
	cmake --build build/tsan -j $(JOBS)
	$(call run_ctest,build/tsan,-L threads)

build/bench/build.ninja: | deps
	cmake -S . -B build/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DFERROWIN_TESTS=OFF -DFERROWIN_BENCH=ON

bench: deps build/bench/build.ninja
	cmake --build build/bench -j $(JOBS)
	@for b in build/bench/bench/bench_*; do echo "== $$b"; $$b --benchmark_min_time=0.05 || exit 1; done

build/fuzz/build.ninja: | deps
	CC=clang CXX=clang++ cmake -S . -B build/fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFERROWIN_TESTS=OFF -DFERROWIN_FUZZ=ON

fuzz: deps build/fuzz/build.ninja
	cmake --build build/fuzz --target fuzz_all -j $(JOBS)
	sh fuzz/run.sh build/fuzz $(FUZZ_SECONDS) $(FUZZ_PARALLEL)

clean:
	rm -rf build
