#!/usr/bin/env bash
# Lays out the Unity package as `make package` and `make release` do and
# checks what a Unity project would get: the package check
# (check_package.py) on the folder and on the tarball, with and without the
# optional libraries, GUIDs equal to package-guids.txt and the same whatever
# the output folder, each library copied (those built here stripped), the
# runtime and sample scripts compiling against the engine's types, and
# every kind of wrong library refused with its reason. The check is also
# shown to fail on broken packages.
# Stand-ins of each platform's format stand for the libraries not built
# here (stand_in_library.py).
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

stand_in() { python3 "$here/stand_in_library.py" "$@"; }
# The exports of each library, from the lists the build reads.
plugin_exports=$(sed -n 's/^ *X(\([A-Za-z_0-9]*\),.*/\1/p' "$here/../../../plugin/OrvikEntryPoints.h")
mixer_exports=$(sed -n 's/^ *\([A-Za-z_][A-Za-z_0-9]*\);.*/\1/p' "$here/../../../mixer/AudioPluginOrvik.map")

# Linux only, as on a machine that built nothing else.
given=$(md5sum < "$library")
linux=$work/linux/com.orvik.plugin-osc
"$packager" "$linux" --add linux-x86_64="$library" --add linux-x86_64="$mixer" >/dev/null
check "the Linux-only package" $checker "$linux"
check "only the Linux libraries and the iOS registration" \
  test "$(cd "$linux/Plugins" && find . -name '*Orvik*' ! -name '*.meta' | LC_ALL=C sort)" = \
  "$(printf '%s\n' ./Linux/x86_64/libAudioPluginOrvik.so ./Linux/x86_64/libOrvikPlugin_osc.so \
    ./iOS/OrvikMixerRegistration.mm)"
check "the Linux library stripped" test "$(stat -c %s "$linux/Plugins/Linux/x86_64/libOrvikPlugin_osc.so")" -lt \
  "$(stat -c %s "$library")"
check "the library given left as it was" test "$(md5sum < "$library")" = "$given"
plain=$work/plain/com.orvik.plugin-osc
"$packager" "$plain" --add linux-x86_64="$library" >/dev/null
check "no mixer library, no iOS registration" test ! -e "$plain/Plugins/iOS"

# Every platform: the libraries of the platforms not built here are the
# smallest stand-ins of their format and CPU with the right exports.
in=$work/in
mkdir -p "$in"
everything=(--add linux-x86_64="$library" --add linux-x86_64="$mixer")
# PLATFORM FORMAT CPU FILE_PATTERN
while read -r key format cpu pattern; do
  mkdir -p "$in/$key"
  for name in OrvikPlugin_osc AudioPluginOrvik; do
    exports=$plugin_exports
    [ $name = AudioPluginOrvik ] && exports=$mixer_exports
    file=$in/$key/${pattern/NAME/$name}
    # shellcheck disable=SC2086 # one name a word
    stand_in "$format" "$cpu" "$file" $exports
    everything+=(--add "$key=$file")
  done
done <<'EOF_PLATFORMS'
windows-x86_64 PE x86_64 NAME.dll
macos Mach-O arm64 NAME.bundle
android-arm64-v8a ELF arm64 libNAME.so
android-armeabi-v7a ELF armv7 libNAME.so
android-x86_64 ELF x86_64 libNAME.so
android-x86 ELF x86 libNAME.so
ios archive arm64 libNAME.a
EOF_PLATFORMS
full=$work/full/com.orvik.plugin-osc
"$packager" "$full" "${everything[@]}" >/dev/null
check "the full package, GUIDs as listed" $checker "$full" --guids "$here/package-guids.txt"
check "every listed asset in the full package" test "$($checker "$full" --print-guids)" = "$(cat "$here/package-guids.txt")"
for copy in Windows/x86_64/OrvikPlugin_osc.dll Android/arm64-v8a/libOrvikPlugin_osc.so \
  Android/x86/libAudioPluginOrvik.so iOS/libOrvikPlugin_osc.a iOS/libAudioPluginOrvik.a; do
  check "$copy copied unchanged" cmp -s "$in/$(dirname "$copy" | sed 's|Windows/x86_64|windows-x86_64|; s|Android/|android-|; s|iOS|ios|')/$(basename "$copy")" "$full/Plugins/$copy"
done
check "the bundle copied whole" diff -r "$in/macos/OrvikPlugin_osc.bundle" "$full/Plugins/macOS/OrvikPlugin_osc.bundle"

# The same .meta files from another run into another folder.
"$packager" "$work/again/Elsewhere" "${everything[@]}" >/dev/null
metas() { (cd "$1" && find . -name '*.meta' | sort | xargs cat); }
check "the same .meta files on another run" test "$(metas "$full")" = "$(metas "$work/again/Elsewhere")"

# The tarball: NAME-VERSION.tgz, every entry under package/, the same bytes
# from the same package, and what the check reads.
version=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["version"])' "$full/package.json")
SOURCE_DATE_EPOCH=1 "$packager" "$work/tar1/P" --tarball "$work/tar1" "${everything[@]}" >/dev/null
SOURCE_DATE_EPOCH=1 "$packager" "$work/tar2/Q" --tarball "$work/tar2" "${everything[@]}" >/dev/null
tarball=$work/tar1/com.orvik.plugin-osc-$version.tgz
check "the tarball named after the package" test -f "$tarball"
check "every entry under package/" test -z "$(tar tzf "$tarball" | grep -v '^package/')"
check "the same tarball from the same package" cmp -s "$tarball" "$work/tar2/com.orvik.plugin-osc-$version.tgz"
check "the tarball checked as the Package Manager reads it" $checker "$tarball" --guids "$here/package-guids.txt" \
  --no-path "$work"

# The scripts compile on their own with the engine's types, the samples
# against the runtime.
check "runtime scripts compile" "$mcs" -nologo -warnaserror+ -unsafe -target:library -out:"$work/Orvik.Runtime.dll" \
  "$full"/Runtime/*.cs "$stand_in"
for sample in "$full"/Samples~/*/; do
  check "the sample $(basename "$sample") compiles" "$mcs" -nologo -warnaserror+ -unsafe -target:library \
    -out:"$work/Sample.dll" "$sample"*.cs "$full"/Runtime/*.cs "$stand_in"
done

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
broken "a version that is not semver" "sed -i 's/\"version\": \"[^\"]*\"/\"version\": \"0.2\"/' package.json"
broken "no licence" "sed -i '/\"license\"/d' package.json"
broken "a library for the wrong CPU" "sed -i 's/CPU: ARM64/CPU: ARMv7/' Plugins/Android/arm64-v8a/libOrvikPlugin_osc.so.meta"
broken "an ARMv7 library where ARM64 goes" \
  "cp Plugins/Android/armeabi-v7a/libOrvikPlugin_osc.so Plugins/Android/arm64-v8a/libOrvikPlugin_osc.so"
broken "the mixer library in the plug-in's place" \
  "cp Plugins/Linux/x86_64/libAudioPluginOrvik.so Plugins/Linux/x86_64/libOrvikPlugin_osc.so"
broken "an unstripped library built here" "cp '$library' Plugins/Linux/x86_64/libOrvikPlugin_osc.so"
broken "a library in no platform's folder" \
  "mkdir Plugins/Other && cp Plugins/Linux.meta Plugins/Other.meta && sed -i 's/^guid: .*/guid: 0123456789abcdef0123456789abcde0/' Plugins/Other.meta && cp Plugins/Linux/x86_64/libOrvikPlugin_osc.so* Plugins/Other/ && sed -i 's/^guid: .*/guid: 0123456789abcdef0123456789abcde1/' Plugins/Other/libOrvikPlugin_osc.so.meta"
broken "an assembly definition that is not JSON" "echo '{' > Tests/Runtime/Orvik.Tests.Runtime.asmdef"
broken "an assembly definition for an unknown platform" \
  "sed -i 's/\"includePlatforms\": \[\]/\"includePlatforms\": [\"Nowhere\"]/' Runtime/Orvik.Runtime.asmdef"
broken "the tests referenced by every script" \
  "sed -i 's/\"autoReferenced\": false/\"autoReferenced\": true/' Tests/Runtime/Orvik.Tests.Runtime.asmdef"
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
printf 'built in %s\n' "$work/build" > "$work/broken/Documentation~/Leak.md"
check "the build machine's path found" bash -c "! $checker '$work/broken' --no-path '$work/build' 2>/dev/null"
(cd "$work" && mkdir -p outside/package && cp -R "$full"/. outside/package/ && touch outside/stray &&
  tar czf "$work/outside.tgz" -C outside package stray)
check "a tarball entry outside package/ refused" bash -c "! $checker '$work/outside.tgz' 2>/dev/null"

# A wrong library is refused, with the reason, and nothing is laid out.
printf 'not a library\n' > "$in/libOrvikPlugin_osc.so"
mkdir -p "$in/named" "$in/elf" && cp "$mixer" "$in/named/libOrvikPlugin_osc.so" && cp "$library" "$in/elf/OrvikPlugin_osc.dll"
refused() {  # refused WHAT MESSAGE ARGUMENT...: the packager fails, saying MESSAGE
  local said
  said=$("$packager" "$work/bad/P" "${@:3}" 2>&1 >/dev/null) && said="laid out: $said"
  check "$1 refused (said: $said)" grep -q -- "$2" <<< "$said"
}
refused "a text file" "libOrvikPlugin_osc.so: a text file; linux-x86_64 takes ELF libraries" --add linux-x86_64="$in/libOrvikPlugin_osc.so"
refused "a library for another CPU" "holds code for x86_64; android-arm64-v8a takes arm64" \
  --add android-arm64-v8a="$library"
refused "a library of another format" "OrvikPlugin_osc.dll: an ELF library; windows-x86_64 takes PE libraries" \
  --add linux-x86_64="$library" --add windows-x86_64="$in/elf/OrvikPlugin_osc.dll"
refused "a library without the entry points" "libOrvikPlugin_osc.so does not export .* not a build of OrvikPlugin_osc" \
  --add linux-x86_64="$in/named/libOrvikPlugin_osc.so"
refused "a missing library" "no such library" --add linux-x86_64="$work/none/libOrvikPlugin_osc.so"
refused "an unknown platform" "PLATFORM one of" --add tvos="$library"
refused "a file named as no library" "linux-x86_64 takes libOrvikPlugin_osc.so or libAudioPluginOrvik.so" \
  --add linux-x86_64="$in/ios/libOrvikPlugin_osc.a"
refused "a library given twice" "given twice" --add linux-x86_64="$library" --add linux-x86_64="$library"
refused "no library at all" "usage"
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
check "the iOS editor imports the libraries" test "$(imports UNITY_IOS UNITY_EDITOR)" = "AudioPluginOrvik OrvikPlugin_osc"
check "other platforms import the libraries" test "$(imports UNITY_ANDROID)" = "AudioPluginOrvik OrvikPlugin_osc"

[ $failures -eq 0 ] && echo "package checks passed" || echo "$failures package check(s) failed"
exit $((failures > 0))
