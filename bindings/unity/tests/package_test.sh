#!/usr/bin/env bash
# Lays out the Unity package as `make package` does and checks what a Unity
# project would get: the layout check (check_package.py) with and without
# the optional libraries, GUIDs equal to package-guids.txt and the same
# whatever the output folder, each library copied unchanged, the runtime and
# sample scripts compiling against the engine's types, and bad input
# refused. The check is also shown to fail on broken packages.
#   package_test.sh PACKAGER LIBRARY MCS STAND_IN MIXER_LIBRARY
set -uo pipefail
packager=$1 library=$2 mcs=$3 stand_in=$4 mixer=$5
here=$(cd "$(dirname "$0")" && pwd)
checker="python3 $here/check_package.py"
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

# Linux only, as on a machine that built nothing else.
linux=$work/linux/com.orvik.plugin-osc
"$packager" "$linux" --linux-x86_64 "$library" --mixer-linux-x86_64 "$mixer" >/dev/null
check "the Linux-only package" $checker "$linux"
check "only the Linux libraries and the iOS registration" \
  test "$(cd "$linux/Plugins" && find . -name '*Orvik*' ! -name '*.meta' | LC_ALL=C sort)" = \
  "$(printf '%s\n' ./Linux/x86_64/libAudioPluginOrvik.so ./Linux/x86_64/libOrvikPlugin_osc.so \
    ./iOS/OrvikMixerRegistration.mm)"
plain=$work/plain/com.orvik.plugin-osc
"$packager" "$plain" --linux-x86_64 "$library" >/dev/null
check "no mixer library, no iOS registration" test ! -e "$plain/Plugins/iOS"

# Every platform; any file stands in for the other libraries, a folder for
# the macOS bundle.
bundle=$work/in/OrvikPlugin_osc.bundle
mkdir -p "$bundle/Contents/MacOS"
cp "$library" "$bundle/Contents/MacOS/OrvikPlugin_osc"
printf '<plist/>\n' > "$bundle/Contents/Info.plist"
mixer_bundle=$work/in/AudioPluginOrvik.bundle
mkdir -p "$mixer_bundle/Contents/MacOS"
cp "$mixer" "$mixer_bundle/Contents/MacOS/AudioPluginOrvik"
everything=(--linux-x86_64 "$library" --windows-x86_64 "$library" --macos "$bundle"
  --mixer-linux-x86_64 "$mixer" --mixer-windows-x86_64 "$mixer" --mixer-macos "$mixer_bundle")
for abi in arm64-v8a armeabi-v7a x86 x86_64; do
  cp "$library" "$work/in/$abi.so"
  cp "$mixer" "$work/in/mixer-$abi.so"
  everything+=(--android-$abi "$work/in/$abi.so" --mixer-android-$abi "$work/in/mixer-$abi.so")
done
# An archive of the host's library stands in for the iOS one.
ar rc "$work/in/libOrvikPlugin_osc.a" "$library"
ar rc "$work/in/libAudioPluginOrvik.a" "$mixer"
everything+=(--ios "$work/in/libOrvikPlugin_osc.a" --mixer-ios "$work/in/libAudioPluginOrvik.a")
full=$work/full/com.orvik.plugin-osc
"$packager" "$full" "${everything[@]}" >/dev/null
check "the full package, GUIDs as listed" $checker "$full" --guids "$here/package-guids.txt"
for copy in Linux/x86_64/libOrvikPlugin_osc.so Windows/x86_64/OrvikPlugin_osc.dll \
  Android/arm64-v8a/libOrvikPlugin_osc.so Android/x86/libOrvikPlugin_osc.so; do
  check "$copy copied unchanged" cmp -s "$library" "$full/Plugins/$copy"
done
check "the iOS archive copied unchanged" cmp -s "$work/in/libOrvikPlugin_osc.a" "$full/Plugins/iOS/libOrvikPlugin_osc.a"
check "the mixer's iOS archive copied unchanged" \
  cmp -s "$work/in/libAudioPluginOrvik.a" "$full/Plugins/iOS/libAudioPluginOrvik.a"
for copy in Linux/x86_64/libAudioPluginOrvik.so Windows/x86_64/AudioPluginOrvik.dll \
  Android/armeabi-v7a/libAudioPluginOrvik.so; do
  check "$copy copied unchanged" cmp -s "$mixer" "$full/Plugins/$copy"
done
check "the bundle copied whole" diff -r "$bundle" "$full/Plugins/macOS/OrvikPlugin_osc.bundle"

# The same .meta files from another run into another folder.
"$packager" "$work/again/Elsewhere" "${everything[@]}" >/dev/null
metas() { (cd "$1" && find . -name '*.meta' | sort | xargs cat); }
check "the same .meta files on another run" test "$(metas "$full")" = "$(metas "$work/again/Elsewhere")"

# The scripts compile on their own with the engine's types, the sample
# against the runtime.
check "runtime scripts compile" "$mcs" -nologo -warnaserror+ -unsafe -target:library -out:"$work/Orvik.Runtime.dll" \
  "$full"/Runtime/*.cs "$stand_in"
check "the sample compiles" "$mcs" -nologo -warnaserror+ -unsafe -target:library -out:"$work/Sample.dll" \
  "$full"/Samples~/Basic/*.cs "$full"/Runtime/*.cs "$stand_in"

# The layout check fails where Unity would: a missing .meta, a GUID used
# twice, a name the Package Manager refuses, a library for the wrong CPU.
broken() {  # broken WHAT COMMAND: a copy of the full package, broken by COMMAND, must fail the check
  rm -rf "$work/broken" && cp -R "$full" "$work/broken"
  (cd "$work/broken" && eval "$2")
  check "the layout check catches $1" bash -c "! $checker '$work/broken' 2>/dev/null"
}
broken "a missing .meta" "rm Runtime/OrvikSynth.cs.meta"
broken "a missing folder .meta" "rm Plugins/Android.meta"
broken "a .meta without its asset" "touch Runtime/Gone.cs.meta"
broken "a duplicate GUID" "sed -i 's/^guid: .*/guid: 188c968b989dc580d12216205eb69442/' Runtime/OrvikNative.cs.meta"
broken "an upper-case name" "sed -i 's/com.orvik.plugin-osc/com.Orvik.plugin-osc/' package.json"
broken "a version that is not semver" "sed -i 's/\"0.1.0\"/\"0.1\"/' package.json"
broken "a library for the wrong CPU" "sed -i 's/CPU: ARM64/CPU: ARMv7/' Plugins/Android/arm64-v8a/libOrvikPlugin_osc.so.meta"
broken "the iOS archive in the editor" \
  "sed -i '/Editor: Editor/,/OS: AnyOS/s/enabled: 0/enabled: 1/' Plugins/iOS/libOrvikPlugin_osc.a.meta"
broken "the iOS archive for Android" "sed -i 's/Exclude Android: 1/Exclude Android: 0/' Plugins/iOS/libOrvikPlugin_osc.a.meta"
broken "the mixer's iOS archive loaded on startup" \
  "sed -i 's/isPreloaded: 0/isPreloaded: 1/' Plugins/iOS/libAudioPluginOrvik.a.meta"
broken "the iOS archive embedded as a framework" \
  "sed -i 's/AddToEmbeddedBinaries: false/AddToEmbeddedBinaries: true/' Plugins/iOS/libOrvikPlugin_osc.a.meta"
broken "a mixer library not loaded on startup" \
  "sed -i 's/isPreloaded: 1/isPreloaded: 0/' Plugins/Windows/x86_64/AudioPluginOrvik.dll.meta"
broken "the plug-in loaded on startup" \
  "sed -i 's/isPreloaded: 0/isPreloaded: 1/' Plugins/Linux/x86_64/libOrvikPlugin_osc.so.meta"
broken "the iOS registration on Android" \
  "sed -i 's/Exclude Android: 1/Exclude Android: 0/' Plugins/iOS/OrvikMixerRegistration.mm.meta"
broken "an Android library in the editor" \
  "sed -i 's/Exclude Editor: 1/Exclude Editor: 0/' Plugins/Android/x86/libOrvikPlugin_osc.so.meta"
rm -rf "$work/broken" && cp -R "$full" "$work/broken"
sed -i 's/^guid: 188c.*/guid: 0123456789abcdef0123456789abcdef/' "$work/broken/Runtime/OrvikSynth.cs.meta"
check "the listing catches a changed GUID" \
  bash -c "! $checker '$work/broken' --guids '$here/package-guids.txt' 2>/dev/null"

# A missing library is an error, not an incomplete package.
check "missing library refused" bash -c "! '$packager' '$work/bad/P' --linux-x86_64 '$work/none.so' 2>/dev/null"
check "a missing optional library refused" \
  bash -c "! '$packager' '$work/bad/P' --linux-x86_64 '$library' --android-x86 '$work/none.so' 2>/dev/null"
check "an unknown option refused" bash -c "! '$packager' '$work/bad/P' --linux-x86_64 '$library' --tvos x 2>/dev/null"
check "a missing iOS archive refused" \
  bash -c "! '$packager' '$work/bad/P' --linux-x86_64 '$library' --ios '$work/none.a' 2>/dev/null"
check "nothing laid out for them" test ! -e "$work/bad"

# The binding imports from the program itself in iOS players, from the
# library by name everywhere else, the iOS editor included.
cat > "$work/Imports.cs" <<'EOF'
using System;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;

static class Imports
{
    static void Main(string[] args)
    {
        var names = Assembly.LoadFrom(args[0]).GetTypes()
            .SelectMany(t => t.GetMethods(BindingFlags.Public | BindingFlags.Static))
            .Select(m => (DllImportAttribute)Attribute.GetCustomAttribute(m, typeof(DllImportAttribute)))
            .Where(a => a != null).Select(a => a.Value).Distinct().OrderBy(n => n, StringComparer.Ordinal);
        Console.Write(string.Join(" ", names));
    }
}
EOF
"$mcs" -nologo -r:System.Core.dll -out:"$work/Imports.exe" "$work/Imports.cs"
imports() {  # imports DEFINE...: the libraries the binding imports from, built with those symbols
  local dll=$work/imports-$*.dll
  dll=${dll// /-}
  "$mcs" -nologo -warnaserror+ -unsafe -target:library -out:"$dll" "${@/#/-define:}" \
    "$full"/Runtime/*.cs "$stand_in" && mono "$work/Imports.exe" "$dll"
}
check "iOS players import from __Internal" test "$(imports UNITY_IOS)" = "__Internal"
check "the iOS editor imports the libraries" test "$(imports UNITY_IOS UNITY_EDITOR)" = "AudioPluginOrvik OrvikPlugin_buzz OrvikPlugin_osc"
check "other platforms import the libraries" test "$(imports UNITY_ANDROID)" = "AudioPluginOrvik OrvikPlugin_buzz OrvikPlugin_osc"

[ $failures -eq 0 ] && echo "package checks passed" || echo "$failures package check(s) failed"
exit $((failures > 0))
