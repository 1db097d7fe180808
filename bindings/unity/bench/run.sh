#!/usr/bin/env bash
# The component's benchmark under Mono, with its JIT and with no JIT at all
# (full ahead-of-time, as the engine's AOT players run), against a Release
# build of the plug-in made in BUILD_DIR.
#
#   bindings/unity/bench/run.sh [BUILD_DIR]     (build/bench-unity)
# Environment: BENCH_CALLBACKS (2000 callbacks of 1024 frames per figure).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
unity=$(dirname "$here")
root=$(cd "$unity/../.." && pwd)
build=${1:-$root/build/bench-unity}
jobs=$(nproc)
[ "$jobs" -le 4 ] || jobs=4

"$root/tools/ensure-deps.sh" build mono
cmake -S "$root" -B "$build" -DORVIK_WERROR=ON -DCMAKE_BUILD_TYPE=Release \
  -DORVIK_BUILD_TESTS=OFF -DORVIK_BUILD_TOOLS=OFF > "$build.configure.log"
cmake --build "$build" -j"$jobs" --target OrvikPlugin_osc > "$build.build.log"
library_dir=$(dirname "$(find "$build/plugin" -name 'libOrvikPlugin_osc.so' | head -n 1)")

out=$build/unity-bench
mkdir -p "$out"
flags=(-nologo -warn:4 -warnaserror+ -debug -unsafe -r:System.Core.dll)
mcs "${flags[@]}" -target:exe -out:"$out/OrvikBench.exe" \
  "$unity"/*.cs "$unity/tests/UnityEngineStandIn.cs" "$here/OrvikBench.cs"
mcs "${flags[@]}" -target:exe -out:"$out/AssemblyClosure.exe" "$unity/tests/AssemblyClosure.cs"
"$unity/tests/full_aot.sh" mono "$out/AssemblyClosure.exe" "$out/OrvikBench.exe" "$out/aot" "$out/aot/stamp" >&2

callbacks=${BENCH_CALLBACKS:-2000}
echo "Unity component, Mono JIT (1024 frames a callback at 48 kHz):"
LD_LIBRARY_PATH=$library_dir mono "$out/OrvikBench.exe" "$callbacks"
echo
echo "Unity component, Mono full AOT:"
LD_LIBRARY_PATH=$library_dir MONO_PATH=$out/aot mono --full-aot "$out/aot/OrvikBench.exe" "$callbacks"
