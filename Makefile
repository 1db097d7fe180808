# Front for the project's commands; CMake does the building.
#   make demo   build the plug-in and render the demo
#   make test   build and run every test, in every configuration CI runs
#   make bench  build the benchmarks for x86-64 and the 32-bit Android x86
#               baseline (Release) and print one table of both
JOBS ?= $(shell nproc)
CMAKE_BUILD = cmake --build
X64 = build/x64
I686 = build/i686
ASAN = build/asan
BENCH_X64 = build/bench-x64
BENCH_I686 = build/bench-i686
BENCH_CONFIG = -DCMAKE_BUILD_TYPE=Release -DORVIK_BUILD_BENCH=ON -DORVIK_BUILD_TESTS=OFF -DORVIK_BUILD_TOOLS=OFF
BENCH_TARGETS = --target orvik_bench orvik_bench_memory

.PHONY: demo test test-x64 test-i686 test-asan bench clean

demo:
	@tools/ensure-deps.sh demo
	cmake -S . -B $(X64) -DCMAKE_BUILD_TYPE=Release
	$(CMAKE_BUILD) $(X64) -j$(JOBS) --target orvik_render OrvikPlugin_osc
	$(X64)/tools/orvik_render --output $(X64)/orvik_demo.wav

test: test-x64 test-i686 test-asan

test-x64:
	@tools/ensure-deps.sh build demo
	cmake -S . -B $(X64) -DCMAKE_BUILD_TYPE=Release
	$(CMAKE_BUILD) $(X64) -j$(JOBS)
	cd $(X64) && ctest --output-on-failure -j$(JOBS)

test-i686:
	@tools/ensure-deps.sh build i686
	cmake -S . -B $(I686) -DCMAKE_TOOLCHAIN_FILE=cmake/i686-android-baseline.cmake -DCMAKE_BUILD_TYPE=Release
	$(CMAKE_BUILD) $(I686) -j$(JOBS)
	cd $(I686) && ctest --output-on-failure -j$(JOBS)

test-asan:
	@tools/ensure-deps.sh build demo
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVIK_SANITIZE=ON
	$(CMAKE_BUILD) $(ASAN) -j$(JOBS)
	cd $(ASAN) && ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j$(JOBS)

bench:
	@tools/ensure-deps.sh bench bench32
	cmake -S . -B $(BENCH_X64) $(BENCH_CONFIG)
	$(CMAKE_BUILD) $(BENCH_X64) -j$(JOBS) $(BENCH_TARGETS)
	cmake -S . -B $(BENCH_I686) -DCMAKE_TOOLCHAIN_FILE=cmake/i686-android-baseline.cmake $(BENCH_CONFIG)
	$(CMAKE_BUILD) $(BENCH_I686) -j$(JOBS) $(BENCH_TARGETS)
	@bench/run.sh $(BENCH_X64) $(BENCH_I686)

clean:
	rm -rf build
