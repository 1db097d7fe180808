#!/usr/bin/env bash
# Lays out the Unity Package Manager package (and with --tarball, the
# tarball "Add package from tarball" reads) from the package's table,
# bindings/unity/tools/package_table.py: package.json, the C# runtime and
# its tests, the samples, documentation and changelog, and each native
# library given with its import settings. Every library is checked against
# its platform (format, CPU, exported functions) before anything is written.
#
#   tools/unity-package.sh OUTPUT [--tarball FOLDER] --add PLATFORM=FILE...
#
# e.g. --add linux-x86_64=build/x64/plugin/libOrvikPlugin_osc.so
#      --add windows-x86_64=build/mingw64/mixer/AudioPluginOrvik.dll
#      --add macos=build/macos/plugin/OrvikPlugin_osc.bundle
# PLATFORM: linux-x86_64 windows-x86_64 macos android-arm64-v8a
# android-armeabi-v7a android-x86_64 android-x86 ios (see the table).
exec python3 "$(dirname "$0")/../bindings/unity/tools/lay_out_package.py" "$@"
