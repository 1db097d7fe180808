# Front for the project's commands; CMake does the building.
#   make demo   build the plug-in and render the demo
#   make test   build and run every test, in every configuration CI runs
JOBS ?= $(shell nproc)
CMAKE_BUILD = cmake --build
X64 = build/x64
I686 = build/i686
ASAN = build/asan

.PHONY: demo test test-x64 test-i686 test-asan clean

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

clean:
	rm -rf build
