# Front for the project's commands; CMake does the building.
#   make demo          build the plug-in and render the demo
#   make test          build and run every test, in every configuration CI runs
#   make reliability   the sanitizer, fuzzing and lifecycle runs with longer
#                      budgets, summed up in one table
#   make bench         build the benchmarks for x86-64 and the 32-bit Android
#                      x86 baseline (Release) and print one table of both
#   make package       lay out the Unity package in build/unity-package/com.orvik.plugin-osc
#   make android ANDROID_NDK=path   build the plug-in for every Android ABI
#   make windows       build OrvikPlugin_osc.dll only (mingw-w64)
#   make lint          clang-tidy on the library's sources (make test runs it)
JOBS ?= $(shell nproc)
CMAKE_BUILD = cmake --build
X64 = build/x64
I686 = build/i686
MINGW64 = build/mingw64
AARCH64 = build/aarch64
ASAN = build/asan
DEMO = build/demo
BENCH_X64 = build/bench-x64
BENCH_I686 = build/bench-i686
# Every configuration make runs treats warnings as errors.
WERROR = -DORVIK_WERROR=ON
BENCH_CONFIG = $(WERROR) -DCMAKE_BUILD_TYPE=Release -DORVIK_BUILD_BENCH=ON -DORVIK_BUILD_TESTS=OFF -DORVIK_BUILD_TOOLS=OFF
BENCH_TARGETS = --target orvik_bench orvik_bench_memory
ANDROID_ABIS = arm64-v8a armeabi-v7a x86 x86_64
ANDROID_PLATFORM ?= android-21
PLUGIN = plugin/libOrvikPlugin_osc.so
PACKAGE = build/unity-package/com.orvik.plugin-osc
# Every Android ABI the package has import settings for.
PACKAGE_ANDROID_ABIS = arm64-v8a armeabi-v7a x86 x86_64
WINDOWS_DLL = build/mingw64/plugin/OrvikPlugin_osc.dll
MACOS_BUNDLE = build/macos/plugin/OrvikPlugin_osc.bundle
# The Audio Mixer library beside it.
MIXER = mixer/libAudioPluginOrvik.so
MIXER_DLL = build/mingw64/mixer/AudioPluginOrvik.dll
MIXER_BUNDLE = build/macos/mixer/AudioPluginOrvik.bundle
TSAN = build/tsan
RTSAN = build/rtsan
LIFECYCLE = build/lifecycle
FUZZ = build/fuzz
LINT = build/lint
FUZZ32 = build/fuzz32
# Seconds each fuzzer runs in `make test`, in the 64-bit and 32-bit builds.
FUZZ_SECONDS ?= 60
FUZZ32_SECONDS ?= 15
# Sanitizer reports name source lines when a symbolizer is at hand.
SYMBOLIZER ?= $(firstword $(foreach s,llvm-symbolizer-22 llvm-symbolizer-14 llvm-symbolizer,$(shell command -v $(s) 2>/dev/null)))
SANITIZER_COMMON = $(if $(SYMBOLIZER),external_symbolizer_path=$(SYMBOLIZER):)

.PHONY: demo test test-x64 test-i686 test-mingw64 test-aarch64 windows test-asan test-tsan test-rtsan test-lifecycle test-fuzz test-fuzz32 \
        fuzz-build fuzz-seeds reliability bench package android lint format format-check clean

# Its own build directory without the test suites, so it needs nothing
# beyond the compiler, libsndfile and cairo.
demo:
	@tools/ensure-deps.sh demo
	cmake -S . -B $(DEMO) $(WERROR) -DCMAKE_BUILD_TYPE=Release -DORVIK_BUILD_TESTS=OFF
	$(CMAKE_BUILD) $(DEMO) -j$(JOBS) --target orvik_render OrvikPlugin_osc
	$(DEMO)/tools/orvik_render --output $(DEMO)/orvik_demo.wav

test: lint format-check test-x64 test-i686 test-mingw64 test-aarch64 test-asan test-tsan test-rtsan test-lifecycle test-fuzz test-fuzz32

test-x64:
	@tools/ensure-deps.sh build demo mono
	cmake -S . -B $(X64) $(WERROR) -DCMAKE_BUILD_TYPE=Release
	$(CMAKE_BUILD) $(X64) -j$(JOBS)
	cd $(X64) && ctest --output-on-failure -j$(JOBS)

test-i686:
	@tools/ensure-deps.sh build i686
	cmake -S . -B $(I686) $(WERROR) -DCMAKE_TOOLCHAIN_FILE=cmake/i686-android-baseline.cmake -DCMAKE_BUILD_TYPE=Release
	$(CMAKE_BUILD) $(I686) -j$(JOBS)
	cd $(I686) && ctest --output-on-failure -j$(JOBS)

# Windows x86-64, cross-built with mingw-w64; every suite runs under Wine.
MINGW64_CONFIG = $(WERROR) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release
test-mingw64:
	@tools/ensure-deps.sh build mingw
	cmake -S . -B $(MINGW64) $(MINGW64_CONFIG)
	$(CMAKE_BUILD) $(MINGW64) -j$(JOBS)
	cd $(MINGW64) && ctest --output-on-failure -j$(JOBS)

# The DLL alone: build/mingw64/plugin/OrvikPlugin_osc.dll.
windows:
	@tools/ensure-deps.sh build mingw
	cmake -S . -B $(MINGW64) $(MINGW64_CONFIG)
	$(CMAKE_BUILD) $(MINGW64) -j$(JOBS) --target OrvikPlugin_osc

# 64-bit ARM Linux, cross-built; every suite runs under qemu-user.
test-aarch64:
	@tools/ensure-deps.sh build aarch64
	cmake -S . -B $(AARCH64) $(WERROR) -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release
	$(CMAKE_BUILD) $(AARCH64) -j$(JOBS)
	cd $(AARCH64) && ctest --output-on-failure -j$(JOBS)

test-asan:
	@tools/ensure-deps.sh build demo
	cmake -S . -B $(ASAN) $(WERROR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVIK_SANITIZE=ON
	$(CMAKE_BUILD) $(ASAN) -j$(JOBS)
	cd $(ASAN) && ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j$(JOBS)

# Every suite under ThreadSanitizer: the thread tests, and every other test
# as a check that single-threaded use raises no report either.
test-tsan:
	@tools/ensure-deps.sh build
	cmake -S . -B $(TSAN) $(WERROR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVIK_SANITIZE_THREAD=ON -DORVIK_BUILD_TOOLS=OFF
	$(CMAKE_BUILD) $(TSAN) -j$(JOBS)
	cd $(TSAN) && TSAN_OPTIONS=$(SANITIZER_COMMON)halt_on_error=1:second_deadlock_stack=1 \
	  ctest --output-on-failure -j$(JOBS)

# The audio-thread calls under clang's RealtimeSanitizer: the plug-in's, and
# the mixer library's process and note calls as the mixer host test makes them.
test-rtsan:
	@tools/ensure-deps.sh build rtsan
	cmake -S . -B $(RTSAN) $(WERROR) -DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22 \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVIK_SANITIZE_REALTIME=ON -DORVIK_BUILD_TOOLS=OFF
	$(CMAKE_BUILD) $(RTSAN) -j$(JOBS) --target reliability_realtime_tests mixer_host_test
	cd $(RTSAN) && RTSAN_OPTIONS=$(SANITIZER_COMMON)halt_on_error=1 \
	  ctest --output-on-failure -R '^(RealtimeSafetyTest|MixerHostTest)'

# Create/init/process/delete cycles under the stand-alone LeakSanitizer,
# whose allocator keeps no quarantine, so resident memory is judged too.
test-lifecycle:
	@tools/ensure-deps.sh build
	cmake -S . -B $(LIFECYCLE) $(WERROR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVIK_SANITIZE_LEAK=ON -DORVIK_BUILD_TOOLS=OFF
	$(CMAKE_BUILD) $(LIFECYCLE) -j$(JOBS) --target reliability_lifecycle_tests
	cd $(LIFECYCLE) && LSAN_OPTIONS=$(SANITIZER_COMMON)exitcode=23 \
	  ctest --output-on-failure -R '^LifecycleTest\.'

fuzz-build:
	@tools/ensure-deps.sh build fuzz
	cmake -S . -B $(FUZZ) $(WERROR) -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVIK_BUILD_FUZZERS=ON -DORVIK_BUILD_TESTS=OFF -DORVIK_BUILD_TOOLS=OFF \
	  -DORVIK_FUZZ_SECONDS=$(FUZZ_SECONDS)
	$(CMAKE_BUILD) $(FUZZ) -j$(JOBS)

# Each fuzzer replays its committed corpus, then runs for FUZZ_SECONDS.
test-fuzz: fuzz-build
	cd $(FUZZ) && ASAN_OPTIONS=$(SANITIZER_COMMON)halt_on_error=1:detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=$(SANITIZER_COMMON)halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j$(JOBS)

# The same harnesses built for 32-bit x86 (the Android x86 word size), for
# a shorter run: pointer-size and size_t faults show there.
test-fuzz32:
	@tools/ensure-deps.sh build i686 fuzz
	cmake -S . -B $(FUZZ32) $(WERROR) -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
	  -DCMAKE_C_FLAGS=-m32 -DCMAKE_CXX_FLAGS=-m32 -DCMAKE_EXE_LINKER_FLAGS=-m32 \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVIK_BUILD_FUZZERS=ON -DORVIK_BUILD_TESTS=OFF -DORVIK_BUILD_TOOLS=OFF \
	  -DORVIK_FUZZ_SECONDS=$(FUZZ32_SECONDS)
	$(CMAKE_BUILD) $(FUZZ32) -j$(JOBS)
	cd $(FUZZ32) && ASAN_OPTIONS=$(SANITIZER_COMMON)halt_on_error=1:detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=$(SANITIZER_COMMON)halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j$(JOBS)

# Rewrites the generated seed files of fuzz/corpus from the library's own
# descriptions and scripts.
fuzz-seeds: fuzz-build
	$(FUZZ)/fuzz/orvik_fuzz_seeds fuzz/corpus

# Longer budgets for every harness, and one table of what they found.
reliability:
	@tools/ensure-deps.sh all
	JOBS=$(JOBS) tools/reliability.sh

# The Linux library is built here; the Windows, macOS and Android ones go in
# when they have been built.
package:
	@tools/ensure-deps.sh build demo mono
	cmake -S . -B $(X64) $(WERROR) -DCMAKE_BUILD_TYPE=Release
	$(CMAKE_BUILD) $(X64) -j$(JOBS) --target OrvikPlugin_osc AudioPluginOrvik
	tools/unity-package.sh $(PACKAGE) --linux-x86_64 $(X64)/$(PLUGIN) --mixer-linux-x86_64 $(X64)/$(MIXER) \
	  $(if $(wildcard $(WINDOWS_DLL)),--windows-x86_64 $(WINDOWS_DLL)) \
	  $(if $(wildcard $(MIXER_DLL)),--mixer-windows-x86_64 $(MIXER_DLL)) \
	  $(if $(wildcard $(MACOS_BUNDLE)),--macos $(MACOS_BUNDLE)) \
	  $(if $(wildcard $(MIXER_BUNDLE)),--mixer-macos $(MIXER_BUNDLE)) \
	  $(foreach abi,$(PACKAGE_ANDROID_ABIS),$(if $(wildcard build/android-$(abi)/$(PLUGIN)),--android-$(abi) build/android-$(abi)/$(PLUGIN))) \
	  $(foreach abi,$(PACKAGE_ANDROID_ABIS),$(if $(wildcard build/android-$(abi)/$(MIXER)),--mixer-android-$(abi) build/android-$(abi)/$(MIXER)))

android:
	@test -f "$(ANDROID_NDK)/build/cmake/android.toolchain.cmake" || \
	  { echo "set ANDROID_NDK to the Android NDK's folder" >&2; exit 1; }
	set -e; for abi in $(ANDROID_ABIS); do \
	  cmake -S . -B build/android-$$abi \
	    -DCMAKE_TOOLCHAIN_FILE=$(ANDROID_NDK)/build/cmake/android.toolchain.cmake \
	    -DANDROID_ABI=$$abi -DANDROID_PLATFORM=$(ANDROID_PLATFORM) -DANDROID_STL=c++_static \
	    -DCMAKE_BUILD_TYPE=Release; \
	  $(CMAKE_BUILD) build/android-$$abi -j$(JOBS) --target OrvikPlugin_osc AudioPluginOrvik; \
	done

bench:
	@tools/ensure-deps.sh bench bench32
	cmake -S . -B $(BENCH_X64) $(BENCH_CONFIG)
	$(CMAKE_BUILD) $(BENCH_X64) -j$(JOBS) $(BENCH_TARGETS)
	cmake -S . -B $(BENCH_I686) -DCMAKE_TOOLCHAIN_FILE=cmake/i686-android-baseline.cmake $(BENCH_CONFIG)
	$(CMAKE_BUILD) $(BENCH_I686) -j$(JOBS) $(BENCH_TARGETS)
	@bench/run.sh $(BENCH_X64) $(BENCH_I686)
	@bindings/unity/bench/run.sh

# The library's sources through .clang-tidy, one clang-tidy per job. The
# compile database comes from a configuration of its own built by clang,
# whose options clang-tidy understands; nothing is compiled.
lint:
	@tools/ensure-deps.sh lint
	cmake -S . -B $(LINT) -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
	  -DORVIK_BUILD_TESTS=OFF -DORVIK_BUILD_TOOLS=OFF
	run-clang-tidy-14 -quiet -p $(LINT) -j $(JOBS) '$(CURDIR)/(gui|json|dsp|poly|plugin|mixer)/[^/]+\.cpp$$'

# Every C and C++ file git knows of, through the project's .clang-format.
FORMAT_FILES = git ls-files '*.c' '*.cpp' '*.h'
format:
	@tools/ensure-deps.sh format
	$(FORMAT_FILES) | xargs clang-format -i

format-check:
	@tools/ensure-deps.sh format
	$(FORMAT_FILES) | xargs clang-format --dry-run --Werror

clean:
	rm -rf build
