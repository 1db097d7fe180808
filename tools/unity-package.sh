#!/usr/bin/env bash
# Lays out the Unity Package Manager package: package.json, the C# files
# under Runtime/ with their assembly definition, the plug-in for each
# platform with the import settings that tell the editor which platform and
# CPU it is for, the sample, documentation and changelog.
#
#   tools/unity-package.sh OUTPUT --linux-x86_64 LIB [--windows-x86_64 DLL]
#     [--macos BUNDLE] [--android-arm64-v8a LIB] [--android-armeabi-v7a LIB]
#     [--android-x86 LIB] [--android-x86_64 LIB] [--ios ARCHIVE]
#     [--mixer-PLATFORM LIB]... [--mixer-ios ARCHIVE]
#
# ARCHIVE is libOrvikPlugin_osc.a, built for iOS by an iOS configuration of
# CMake (on a Mac with Xcode): iOS players link it into the app.
# --mixer-PLATFORM (any platform above but iOS) adds the Audio Mixer
# library, libAudioPluginOrvik, for it, set to load on startup as the engine
# needs for mixer effects; --mixer-ios adds its iOS archive,
# libAudioPluginOrvik.a. With any of them comes the iOS registration source
# under Plugins/iOS.
#
# OUTPUT is replaced. Every imported file and folder gets a .meta whose GUID
# comes from its path inside the package, so that a newer package keeps the
# references a project's scenes hold to the component.
set -euo pipefail

usage() {
  echo "usage: $0 OUTPUT --linux-x86_64 LIB [--windows-x86_64 DLL] [--macos BUNDLE]" \
    "[--android-{arm64-v8a,armeabi-v7a,x86,x86_64} LIB]... [--ios ARCHIVE] [--mixer-PLATFORM LIB]..." \
    "[--mixer-ios ARCHIVE]" >&2
  exit 2
}

[ $# -ge 1 ] || usage
output=$1
shift
declare -A lib=()
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || usage
  case "$1" in
    --linux-x86_64 | --windows-x86_64 | --macos | --android-arm64-v8a | --android-armeabi-v7a | \
      --android-x86 | --android-x86_64 | --ios) lib[${1#--}]=$2 ;;
    --mixer-linux-x86_64 | --mixer-windows-x86_64 | --mixer-macos | --mixer-android-arm64-v8a | \
      --mixer-android-armeabi-v7a | --mixer-android-x86 | --mixer-android-x86_64 | --mixer-ios) lib[${1#--}]=$2 ;;
    *) usage ;;
  esac
  shift 2
done
[ -n "${lib[linux-x86_64]-}" ] || usage
for platform in "${!lib[@]}"; do
  [ -e "${lib[$platform]}" ] || { echo "no such library: ${lib[$platform]}" >&2; exit 1; }
done

sources=$(cd "$(dirname "$0")/../bindings/unity" && pwd)

# A stable GUID: 32 hex digits from the asset's path inside the package.
# The prefix is the one the package's first layout used, so that projects
# made with it keep their references.
guid_of() {
  printf 'Orvik/%s' "$1" | md5sum | cut -c1-32
}

# Trailer shared by every importer.
importer_tail() {
  cat <<EOF
  userData: 
  assetBundleName: 
  assetBundleVariant: 
EOF
}

folder_meta() {
  printf 'fileFormatVersion: 2\nguid: %s\nfolderAsset: yes\nDefaultImporter:\n  externalObjects: {}\n' "$(guid_of "$1")"
  importer_tail
}

script_meta() {
  cat <<EOF
fileFormatVersion: 2
guid: $(guid_of "$1")
MonoImporter:
  externalObjects: {}
  serializedVersion: 2
  defaultReferences: []
  executionOrder: 0
  icon: {instanceID: 0}
EOF
  importer_tail
}

# IMPORTER_META IMPORTER ASSET: an importer with no settings of its own.
plain_meta() {
  printf 'fileFormatVersion: 2\nguid: %s\n%s:\n  externalObjects: {}\n' "$(guid_of "$2")" "$1"
  importer_tail
}

# A native plug-in: the "any platform" entry with each platform's
# exclusion (0 only for those given), then the entries on standard input.
# PRELOADED 1 loads it when the editor or player starts, before any mixer
# asset needs its effects.
plugin_meta() {  # ASSET "INCLUDED TARGETS" [PRELOADED]
  local asset=$1 included=" $2 " preloaded=${3:-0}
  cat <<EOF
fileFormatVersion: 2
guid: $(guid_of "$asset")
PluginImporter:
  externalObjects: {}
  serializedVersion: 2
  iconMap: {}
  executionOrder: {}
  defineConstraints: []
  isPreloaded: $preloaded
  isOverridable: 0
  isExplicitlyReferenced: 0
  validateReferences: 1
  platformData:
  - first:
      '': Any
    second:
      enabled: 0
      settings:
EOF
  local target
  for target in Android Editor Linux64 OSXUniversal Win Win64 iOS; do
    case "$included" in
      *" $target "*) echo "        Exclude $target: 0" ;;
      *) echo "        Exclude $target: 1" ;;
    esac
  done
  cat <<EOF
  - first:
      Any: 
    second:
      enabled: 0
      settings: {}
EOF
  cat
  importer_tail
}

# The editor and the standalone player of one desktop system.
desktop_platforms() {  # EDITOR_OS STANDALONE_TARGET CPU
  cat <<EOF
  - first:
      Editor: Editor
    second:
      enabled: 1
      settings:
        CPU: $3
        DefaultValueInitialized: true
        OS: $1
  - first:
      Standalone: $2
    second:
      enabled: 1
      settings:
        CPU: $3
EOF
}

# The editor's entry for a library it must not load itself.
editor_off() {
  cat <<EOF
  - first:
      Editor: Editor
    second:
      enabled: 0
      settings:
        CPU: AnyCPU
        DefaultValueInitialized: true
        OS: AnyOS
EOF
}

# Android for one CPU; the editor stays off for it, or it would find two
# plug-ins of one name.
android_platform() {  # CPU
  cat <<EOF
  - first:
      Android: Android
    second:
      enabled: 1
      settings:
        CPU: $1
EOF
  editor_off
}

# iOS devices, linked statically into the player; the editor stays off
# for it. The empty settings are those the editor writes for an archive
# with no framework dependencies.
ios_platform() {
  editor_off
  cat <<EOF
  - first:
      iPhone: iOS
    second:
      enabled: 1
      settings:
        AddToEmbeddedBinaries: false
        CPU: AnyCPU
        CompileFlags: 
        FrameworkDependencies: 
EOF
}

# Writes the .meta of every folder from the package root down to DIR.
add_folders() {
  local path=
  local part
  IFS=/ read -ra parts <<< "$1"
  for part in "${parts[@]}"; do
    path=${path:+$path/}$part
    [ -f "$output/$path.meta" ] || folder_meta "$path" > "$output/$path.meta"
  done
}

# add_plugin DIR FILE_NAME LIB "INCLUDED TARGETS" [PRELOADED]: copies the
# library (a file, or a macOS bundle folder, imported whole) and writes its
# .meta from the platform entries on standard input.
add_plugin() {
  local asset="$1/$2"
  mkdir -p "$output/$1"
  add_folders "$1"
  cp -R "$3" "$output/$asset"
  plugin_meta "$asset" "$4" "${5:-0}" > "$output/$asset.meta"
}

# iOS only: a source the engine's generated Xcode project compiles.

rm -rf "$output"
mkdir -p "$output/Runtime"
package=$sources/package
for file in package.json README.md CHANGELOG.md; do
  cp "$package/$file" "$output/$file"
  plain_meta TextScriptImporter "$file" > "$output/$file.meta"
done
cp -R "$package/Documentation~" "$output/"

add_folders Runtime
cp "$package/Orvik.Runtime.asmdef" "$output/Runtime/"
plain_meta AssemblyDefinitionImporter Runtime/Orvik.Runtime.asmdef > "$output/Runtime/Orvik.Runtime.asmdef.meta"
for path in "$sources"/Orvik*.cs; do
  file=${path##*/}
  cp "$path" "$output/Runtime/$file"
  script_meta "Runtime/$file" > "$output/Runtime/$file.meta"
done

# The sample is copied into the project on import; its .meta files keep its
# GUIDs the same from one import to the next.
sample=Samples~/Basic
mkdir -p "$output/$sample"
cp "$package/$sample/OrvikSamplePlayer.cs" "$package/$sample/README.md" "$output/$sample/"
script_meta "$sample/OrvikSamplePlayer.cs" > "$output/$sample/OrvikSamplePlayer.cs.meta"
plain_meta TextScriptImporter "$sample/README.md" > "$output/$sample/README.md.meta"

# add_libraries PREFIX BASE_NAME PRELOADED: every platform's library given
# with --PREFIX<platform>, named after BASE_NAME as each platform names it.
add_libraries() {
  local prefix=$1 name=$2 preloaded=$3 library abi
  if [ -n "${lib[${prefix}linux-x86_64]-}" ]; then
    desktop_platforms Linux Linux64 x86_64 |
      add_plugin Plugins/Linux/x86_64 "lib$name.so" "${lib[${prefix}linux-x86_64]}" "Editor Linux64" "$preloaded"
  fi
  if [ -n "${lib[${prefix}windows-x86_64]-}" ]; then
    desktop_platforms Windows Win64 x86_64 |
      add_plugin Plugins/Windows/x86_64 "$name.dll" "${lib[${prefix}windows-x86_64]}" "Editor Win64" "$preloaded"
  fi
  if [ -n "${lib[${prefix}macos]-}" ]; then
    desktop_platforms OSX OSXUniversal AnyCPU |
      add_plugin Plugins/macOS "$name.bundle" "${lib[${prefix}macos]}" "Editor OSXUniversal" "$preloaded"
  fi
  for abi in arm64-v8a:ARM64 armeabi-v7a:ARMv7 x86_64:X86_64 x86:X86; do
    library=${lib[${prefix}android-${abi%%:*}]-}
    [ -n "$library" ] || continue
    android_platform "${abi##*:}" |
      add_plugin "Plugins/Android/${abi%%:*}" "lib$name.so" "$library" Android "$preloaded"
  done
}
add_libraries "" OrvikPlugin_osc 0
# The engine finds mixer effects only in libraries loaded on startup.
add_libraries mixer- AudioPluginOrvik 1
if printf '%s\n' "${!lib[@]}" | grep -q '^mixer-'; then
  ios_platform | add_plugin Plugins/iOS OrvikMixerRegistration.mm "$package/iOS/OrvikMixerRegistration.mm" iOS
fi
if [ -n "${lib[ios]-}" ]; then
  ios_platform | add_plugin Plugins/iOS libOrvikPlugin_osc.a "${lib[ios]}" iOS
fi
if [ -n "${lib[mixer-ios]-}" ]; then
  ios_platform | add_plugin Plugins/iOS libAudioPluginOrvik.a "${lib[mixer-ios]}" iOS
fi
echo "Unity package laid out in $output"
