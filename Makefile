# Front for the project's commands. CMakePresets.json holds every
# configuration (its cache variables and its tests' sanitizer options);
# make installs what a preset needs (tools/ensure-deps.sh) and runs it.
#   make demo          build the plug-in and render the demo
#   make test          build and run every test, in every configuration CI runs,
#                      and make and check the release tarball
#   make test-<preset> configure, build and test one of them (x64, i686,
#                      mingw64, aarch64, asan, tsan, rtsan, lifecycle, fuzz, fuzz32)
#   make build-<preset> configure and build one build preset, without testing
#   make reliability   the sanitizer, fuzzing and lifecycle runs with longer
#                      budgets, summed up in one table
#   make bench         build the benchmarks for x86-64 and the 32-bit Android
#                      x86 baseline (Release) and print one table of both
#   make package       lay out the Unity package in build/unity-package/com.orvik.plugin-osc
#   make release       the Unity package as one tarball, build/release/com.orvik.plugin-osc-VERSION.tgz
#   make android ANDROID_NDK=path   build both libraries for every Android ABI
#   make windows       build OrvikPlugin_osc.dll and AudioPluginOrvik.dll only (mingw-w64)
#   make lint          clang-tidy on the library, the tools and the tests (make test runs it)
#   make format        clang-format every C and C++ file; format-check only looks
JOBS ?= $(shell nproc)

# The configurations make test runs, in order.
TEST_PRESETS = x64 i686 mingw64 aarch64 asan tsan rtsan lifecycle fuzz fuzz32

# What each preset needs installed: tools/ensure-deps.sh groups.
DEPS_x64 = build demo mono
DEPS_i686 = build i686
DEPS_mingw64 = build mingw
DEPS_aarch64 = build aarch64
DEPS_asan = build demo
DEPS_tsan = build
DEPS_rtsan = build rtsan
DEPS_lifecycle = build
DEPS_fuzz = build fuzz
DEPS_fuzz32 = build i686 fuzz
DEPS_demo = demo
DEPS_bench-x64 = bench
DEPS_bench-i686 = bench bench32
# The tools and the tests are linted too: their headers must be found.
DEPS_lint = lint build demo

# A build preset that builds part of another configure preset.
CONFIGURE_windows = mingw64
CONFIGURE_package = x64
configure_preset = $(or $(CONFIGURE_$(1)),$(1))

# Seconds each fuzzer runs, when given (make test-fuzz FUZZ_SECONDS=10);
# the presets hold the defaults, 60 for fuzz and 15 for fuzz32.
CONFIGURE_ARGS_fuzz = $(if $(FUZZ_SECONDS),-DORVIK_FUZZ_SECONDS=$(FUZZ_SECONDS))
CONFIGURE_ARGS_fuzz32 = $(if $(FUZZ32_SECONDS),-DORVIK_FUZZ_SECONDS=$(FUZZ32_SECONDS))

# Sanitizer reports name source lines when a symbolizer is at hand; the
# test presets pass it on as external_symbolizer_path.
ifndef ORVIK_SYMBOLIZER
ORVIK_SYMBOLIZER := $(firstword $(foreach s,llvm-symbolizer-22 llvm-symbolizer-14 llvm-symbolizer,$(shell command -v $(s) 2>/dev/null)))
endif
export ORVIK_SYMBOLIZER

# Every Android ABI the plug-in is built for, and the package has import
# settings for.
ANDROID_ABIS = arm64-v8a armeabi-v7a x86 x86_64
PLUGIN = plugin/libOrvikPlugin_osc.so
PACKAGE = build/unity-package/com.orvik.plugin-osc
WINDOWS_DLL = build/mingw64/plugin/OrvikPlugin_osc.dll
MACOS_BUNDLE = build/macos/plugin/OrvikPlugin_osc.bundle
# The Audio Mixer library beside it.
MIXER = mixer/libAudioPluginOrvik.so
MIXER_DLL = build/mingw64/mixer/AudioPluginOrvik.dll
MIXER_BUNDLE = build/macos/mixer/AudioPluginOrvik.bundle
# The iOS archive, built on a Mac (docs/platforms.md).
IOS_ARCHIVE = build/ios/plugin/Release-iphoneos/libOrvikPlugin_osc.a
MIXER_IOS_ARCHIVE = build/ios/mixer/Release-iphoneos/libAudioPluginOrvik.a

.PHONY: demo test fuzz-build fuzz-seeds reliability bench package release android windows lint format format-check clean FORCE

# Last, the release tarball from the x64 and mingw64 builds, checked.
test: lint format-check $(addprefix test-,$(TEST_PRESETS)) release

# $(call configure,PRESET): install what a configure preset needs, and
# configure it.
define configure
@tools/ensure-deps.sh $(DEPS_$(1))
cmake --preset $(1) $(CONFIGURE_ARGS_$(1))
endef

# The pattern targets are not .PHONY (make would not match them against
# the rules then); FORCE makes them run every time.
configure-%: FORCE
	$(call configure,$*)

build-%: FORCE
	$(call configure,$(call configure_preset,$*))
	cmake --build --preset $* -j$(JOBS)

test-%: build-%
	ctest --preset $* -j$(JOBS)

FORCE:

# Nothing the pattern rules make is a file to delete afterwards.
.SECONDARY:

# Its own build directory without the test suites, so it needs nothing
# beyond the compiler and libsndfile.
demo: build-demo
	build/demo/tools/orvik_render --output build/demo/orvik_demo.wav

# The DLLs alone: build/mingw64/plugin/OrvikPlugin_osc.dll and
# build/mingw64/mixer/AudioPluginOrvik.dll.
windows: build-windows

# The fuzzers built, for reliability.sh and fuzz-seeds.
fuzz-build: build-fuzz

# Rewrites the generated seed files of fuzz/corpus from the library's own
# descriptions and scripts.
fuzz-seeds: build-fuzz
	build/fuzz/fuzz/orvik_fuzz_seeds fuzz/corpus

# Longer budgets for every harness, and one table of what they found.
reliability:
	@tools/ensure-deps.sh all
	JOBS=$(JOBS) tools/reliability.sh

# The libraries given to the package: every platform's built here or in
# its own build folder, as --add PLATFORM=FILE (tools/unity-package.sh).
ENGINE_LIBRARIES = $(PLUGIN) $(MIXER)
package_library = $(if $(wildcard $(2)),--add $(1)=$(2))
PACKAGE_LIBRARIES = $(foreach lib,$(ENGINE_LIBRARIES),--add linux-x86_64=build/x64/$(lib)) \
  $(call package_library,windows-x86_64,$(WINDOWS_DLL)) $(call package_library,windows-x86_64,$(MIXER_DLL)) \
  $(call package_library,macos,$(MACOS_BUNDLE)) $(call package_library,macos,$(MIXER_BUNDLE)) \
  $(call package_library,ios,$(IOS_ARCHIVE)) $(call package_library,ios,$(MIXER_IOS_ARCHIVE)) \
  $(foreach abi,$(ANDROID_ABIS),$(foreach lib,$(ENGINE_LIBRARIES),$(call package_library,android-$(abi),build/android-$(abi)/$(lib))))

# The Linux libraries are built here; the Windows, macOS, iOS and Android
# ones go in when they have been built.
package: build-package
	tools/unity-package.sh $(PACKAGE) $(PACKAGE_LIBRARIES)

# The package as one tarball, build/release/com.orvik.plugin-osc-VERSION.tgz,
# with the Linux and Windows libraries built here, those of any other
# platform built in its folder, and ADD="PLATFORM=FILE ..." (a library built
# elsewhere); checked as the Package Manager reads it. Dated from the last
# commit, so that the same tree gives the same bytes.
RELEASE = build/release
release: build-package build-windows
	@tools/ensure-deps.sh mono
	rm -rf $(RELEASE)
	SOURCE_DATE_EPOCH=$$(git log -1 --format=%ct 2>/dev/null || echo 0) \
	  tools/unity-package.sh $(RELEASE)/com.orvik.plugin-osc --tarball $(RELEASE) $(PACKAGE_LIBRARIES) \
	  $(foreach a,$(ADD),--add $(a))
	python3 bindings/unity/tests/check_package.py $(RELEASE)/com.orvik.plugin-osc-*.tgz \
	  --guids bindings/unity/tests/package-guids.txt --no-path $(CURDIR)

# The android preset, once per ABI, each in build/android-<abi>.
android:
	@test -f "$(ANDROID_NDK)/build/cmake/android.toolchain.cmake" || \
	  { echo "set ANDROID_NDK to the Android NDK's folder" >&2; exit 1; }
	set -e; for abi in $(ANDROID_ABIS); do \
	  ANDROID_NDK="$(ANDROID_NDK)" cmake --preset android -B build/android-$$abi -DANDROID_ABI=$$abi \
	    $(if $(ANDROID_PLATFORM),-DANDROID_PLATFORM=$(ANDROID_PLATFORM)); \
	  cmake --build build/android-$$abi -j$(JOBS) --target OrvikPlugin_osc AudioPluginOrvik; \
	done

bench: build-bench-x64 build-bench-i686
	@bench/run.sh build/bench-x64 build/bench-i686
	@bindings/unity/bench/run.sh

# The library's, the tools' and the tests' sources through clang-tidy, one
# clang-tidy per job; each file is held to the nearest .clang-tidy (the
# library's checks at the top, lighter ones in tools/ and tests/). The
# compile database comes from a configuration of its own made with clang,
# whose options clang-tidy understands; nothing is compiled.
LINT_FOLDERS = gui json dsp poly plugin mixer tools tests
lint: configure-lint
	run-clang-tidy-14 -quiet -p build/lint -j $(JOBS) \
	  '$(CURDIR)/($(subst $() ,|,$(LINT_FOLDERS)))/.+\.cpp$$'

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
