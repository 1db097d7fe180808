# Front for the project's commands; CMake does the building.
#   make demo   build the plug-in and render the demo
#   make test   build and run every test, in every configuration CI runs
#   make package    lay out the Unity drop-in folder in build/unity-package/Orvik
#   make android ANDROID_NDK=path   build the plug-in for Android x86 and x86_64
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
ANDROID_ABIS = x86 x86_64
ANDROID_PLATFORM ?= android-21
PLUGIN = plugin/libOrvikPlugin_osc.so
PACKAGE = build/unity-package/Orvik

.PHONY: demo test test-x64 test-i686 test-asan package android bench clean

demo:
	@tools/ensure-deps.sh demo
	cmake -S . -B $(X64) -DCMAKE_BUILD_TYPE=Release
	$(CMAKE_BUILD) $(X64) -j$(JOBS) --target orvik_render OrvikPlugin_osc
	$(X64)/tools/orvik_render --output $(X64)/orvik_demo.wav

test: test-x64 test-i686 test-asan

test-x64:
	@tools/ensure-deps.sh build demo mono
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

# The Android libraries go in when they have been built (make android).
package:
	@tools/ensure-deps.sh build demo mono
	cmake -S . -B $(X64) -DCMAKE_BUILD_TYPE=Release
	$(CMAKE_BUILD) $(X64) -j$(JOBS) --target OrvikPlugin_osc
	tools/unity-package.sh $(PACKAGE) --linux-x86_64 $(X64)/$(PLUGIN) \
	  $(foreach abi,$(ANDROID_ABIS),$(if $(wildcard build/android-$(abi)/$(PLUGIN)),--android-$(abi) build/android-$(abi)/$(PLUGIN)))

android:
	@test -f "$(ANDROID_NDK)/build/cmake/android.toolchain.cmake" || \
	  { echo "set ANDROID_NDK to the Android NDK's folder" >&2; exit 1; }
	set -e; for abi in $(ANDROID_ABIS); do \
	  cmake -S . -B build/android-$$abi \
	    -DCMAKE_TOOLCHAIN_FILE=$(ANDROID_NDK)/build/cmake/android.toolchain.cmake \
	    -DANDROID_ABI=$$abi -DANDROID_PLATFORM=$(ANDROID_PLATFORM) -DANDROID_STL=c++_static \
	    -DCMAKE_BUILD_TYPE=Release; \
	  $(CMAKE_BUILD) build/android-$$abi -j$(JOBS) --target OrvikPlugin_osc; \
	done

bench:
	@tools/ensure-deps.sh bench bench32
	cmake -S . -B $(BENCH_X64) $(BENCH_CONFIG)
	$(CMAKE_BUILD) $(BENCH_X64) -j$(JOBS) $(BENCH_TARGETS)
	cmake -S . -B $(BENCH_I686) -DCMAKE_TOOLCHAIN_FILE=cmake/i686-android-baseline.cmake $(BENCH_CONFIG)
	$(CMAKE_BUILD) $(BENCH_I686) -j$(JOBS) $(BENCH_TARGETS)
	@bench/run.sh $(BENCH_X64) $(BENCH_I686)

clean:
	rm -rf build
