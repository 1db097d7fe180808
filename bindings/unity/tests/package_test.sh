#!/usr/bin/env bash
# Lays out the Unity package as `make package` does and checks what a Unity
# project would get: the runtime C# files and nothing of the tests, each
# library with import settings for its platform and CPU, stable unique GUIDs,
# and C# files that compile on their own against the engine's types.
#   package_test.sh PACKAGER LIBRARY MCS STAND_IN
set -uo pipefail
packager=$1 library=$2 mcs=$3 stand_in=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if ! "$@"; then
    echo "check failed: $what" >&2
    failures=$((failures + 1))
  fi
}
files_of() { (cd "$1" && find . -type f | sort); }

# Desktop only.
"$packager" "$work/desktop/Orvik" --linux-x86_64 "$library" >/dev/null
expected_desktop="./Plugins/x86_64/libOrvikPlugin_osc.so
./Plugins/x86_64/libOrvikPlugin_osc.so.meta
./Runtime/OrvikContext.cs
./Runtime/OrvikContext.cs.meta
./Runtime/OrvikNative.cs
./Runtime/OrvikNative.cs.meta
./Runtime/OrvikSynth.cs
./Runtime/OrvikSynth.cs.meta"
check "desktop layout" test "$(files_of "$work/desktop/Orvik")" = "$expected_desktop"
check "the library itself" cmp -s "$library" "$work/desktop/Orvik/Plugins/x86_64/libOrvikPlugin_osc.so"
linux_meta="$work/desktop/Orvik/Plugins/x86_64/libOrvikPlugin_osc.so.meta"
check "Linux editor and player" grep -Pqz "(?s)Editor: Editor\n.*enabled: 1.*CPU: x86_64.*OS: Linux\n.*Standalone: Linux64\n.*enabled: 1" "$linux_meta"
check "no Android for the desktop library" bash -c "! grep -q Android '$linux_meta'"

# With both Android libraries (any file stands in for them here).
cp "$library" "$work/x86.so"
cp "$library" "$work/x86_64.so"
"$packager" "$work/full/Orvik" --linux-x86_64 "$library" --android-x86 "$work/x86.so" \
  --android-x86_64 "$work/x86_64.so" >/dev/null
for abi in x86:X86 x86_64:X86_64; do
  meta="$work/full/Orvik/Plugins/Android/${abi%%:*}/libOrvikPlugin_osc.so.meta"
  check "Android ${abi%%:*} library" test -f "${meta%.meta}"
  check "Android ${abi%%:*} for CPU ${abi##*:}" grep -Pqz "(?s)Android: Android\n.*enabled: 1.*CPU: ${abi##*:}\n" "$meta"
  check "Android ${abi%%:*} not for the editor" bash -c "! grep -q 'Editor\|Standalone' '$meta'"
  check "Android ${abi%%:*} off elsewhere" grep -Pqz "Any: *\n *second:\n *enabled: 0\n" "$meta"
done

# GUIDs: 32 hex digits, one per asset, the same on every run.
guids=$(cat "$work"/full/Orvik/*/*.meta "$work"/full/Orvik/Plugins/*/*.meta "$work"/full/Orvik/Plugins/Android/*/*.meta |
  sed -n 's/^guid: //p')
check "a guid per asset" test "$(echo "$guids" | grep -cE '^[0-9a-f]{32}$')" -eq 6
check "guids unique" test "$(echo "$guids" | sort -u | wc -l)" -eq 6
check "guids stable" diff -q "$work/desktop/Orvik/Runtime/OrvikSynth.cs.meta" "$work/full/Orvik/Runtime/OrvikSynth.cs.meta"

# The C# files compile alone with the engine's types.
check "runtime files compile" "$mcs" -nologo -warnaserror+ -target:library -out:"$work/Orvik.dll" \
  "$work"/full/Orvik/Runtime/*.cs "$stand_in"

# A missing library is an error, not an incomplete package.
check "missing library refused" bash -c "! '$packager' '$work/bad/Orvik' --linux-x86_64 '$work/none.so' 2>/dev/null"
check "nothing laid out for it" test ! -e "$work/bad"

[ $failures -eq 0 ] && echo "package checks passed" || echo "$failures package check(s) failed"
exit $((failures > 0))
