#!/usr/bin/env bash
# Lays out a folder to copy into a Unity project's Assets: the C# files, and
# the plug-in for each platform with the import settings that tell the
# editor which platform and CPU it is for.
#
#   tools/unity-package.sh OUTPUT --linux-x86_64 LIB [--android-x86 LIB] [--android-x86_64 LIB]
#
# OUTPUT is replaced. The .meta files carry GUIDs derived from each file's
# place in the folder, so copying a newer package over an older one keeps
# the references a project's scenes hold to the component.
set -euo pipefail

usage() {
  echo "usage: $0 OUTPUT --linux-x86_64 LIB [--android-x86 LIB] [--android-x86_64 LIB]" >&2
  exit 2
}

[ $# -ge 1 ] || usage
output=$1
shift
linux_x86_64= android_x86= android_x86_64=
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || usage
  case "$1" in
    --linux-x86_64) linux_x86_64=$2 ;;
    --android-x86) android_x86=$2 ;;
    --android-x86_64) android_x86_64=$2 ;;
    *) usage ;;
  esac
  shift 2
done
[ -n "$linux_x86_64" ] || usage
for lib in "$linux_x86_64" "$android_x86" "$android_x86_64"; do
  [ -z "$lib" ] || [ -f "$lib" ] || { echo "no such library: $lib" >&2; exit 1; }
done

sources=$(cd "$(dirname "$0")/../bindings/unity" && pwd)
package=$(basename "$output")

# A stable GUID: 32 hex digits from the asset's path inside the package.
guid_of() {
  printf '%s' "$package/$1" | md5sum | cut -c1-32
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
  userData: 
  assetBundleName: 
  assetBundleVariant: 
EOF
}

# A native plug-in enabled for the platforms given as YAML entries on
# standard input, and for no other ("Any" off).
plugin_meta() {
  cat <<EOF
fileFormatVersion: 2
guid: $(guid_of "$1")
PluginImporter:
  externalObjects: {}
  serializedVersion: 2
  iconMap: {}
  executionOrder: {}
  defineConstraints: []
  isPreloaded: 0
  isOverridable: 0
  isExplicitlyReferenced: 0
  validateReferences: 1
  platformData:
  - first:
      Any: 
    second:
      enabled: 0
      settings: {}
EOF
  cat
  cat <<EOF
  userData: 
  assetBundleName: 
  assetBundleVariant: 
EOF
}

linux_platforms() {
  cat <<EOF
  - first:
      Editor: Editor
    second:
      enabled: 1
      settings:
        CPU: x86_64
        DefaultValueInitialized: true
        OS: Linux
  - first:
      Standalone: Linux64
    second:
      enabled: 1
      settings:
        CPU: x86_64
EOF
}

android_platform() {
  cat <<EOF
  - first:
      Android: Android
    second:
      enabled: 1
      settings:
        CPU: $1
EOF
}

# add_plugin RELATIVE_DIR LIB: copies the library and writes its .meta from
# the platform entries on standard input.
add_plugin() {
  local asset="$1/libOrvikPlugin_osc.so"
  mkdir -p "$output/$1"
  cp "$2" "$output/$asset"
  plugin_meta "$asset" > "$output/$asset.meta"
}

rm -rf "$output"
mkdir -p "$output/Runtime"
for file in OrvikNative.cs OrvikContext.cs OrvikSynth.cs; do
  cp "$sources/$file" "$output/Runtime/$file"
  script_meta "Runtime/$file" > "$output/Runtime/$file.meta"
done
linux_platforms | add_plugin Plugins/x86_64 "$linux_x86_64"
if [ -n "$android_x86" ]; then
  android_platform X86 | add_plugin Plugins/Android/x86 "$android_x86"
fi
if [ -n "$android_x86_64" ]; then
  android_platform X86_64 | add_plugin Plugins/Android/x86_64 "$android_x86_64"
fi
echo "Unity package laid out in $output"
