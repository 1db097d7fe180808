"""The one description of the Unity package: what goes where, and with which
import settings. tools/unity-package.sh lays the package out from it and
bindings/unity/tests/check_package.py checks a package against it.

- LIBRARIES: each native library the engine loads, with its export list.
- PLATFORMS: for each platform a library can be built for, its folder in
  the package, the file name, what the binary must be (format, CPU) and the
  import settings that enable it for exactly that platform.
- SOURCES: the package's other files, copied from the tree.
- ASSEMBLIES: the assembly definitions and the platforms each claims.
"""
import os
import re
from collections import namedtuple

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
UNITY = os.path.join(ROOT, "bindings", "unity")
PACKAGE_SOURCES = os.path.join(UNITY, "package")


def _entry_points(header):
    with open(os.path.join(ROOT, header), encoding="utf-8") as f:
        return frozenset(re.findall(r"^\s*X\(([A-Za-z_]\w*),", f.read(), re.M))


def _version_script(script):
    with open(os.path.join(ROOT, script), encoding="utf-8") as f:
        return frozenset(re.findall(r"^\s+([A-Za-z_]\w*);", f.read(), re.M))


# A library the engine loads: its base name, the functions it must export,
# and whether it is loaded on startup (the engine finds Audio Mixer effects
# only in libraries loaded then).
Library = namedtuple("Library", "name exports preloaded")
LIBRARIES = [
    Library("OrvikPlugin_osc", _entry_points("plugin/OrvikEntryPoints.h"), False),
    Library("AudioPluginOrvik", _version_script("mixer/AudioPluginOrvik.map"), True),
]

# Every target a plug-in can be excluded from on the "any platform" entry.
EXCLUDABLE = ("Android", "Editor", "Linux64", "OSXUniversal", "Win", "Win64", "iOS")

# A platform entry of a plug-in's import settings: first = {group: target},
# enabled, and its settings in the order the editor writes them.
Entry = namedtuple("Entry", "group target enabled settings")


def _desktop(os_name, standalone, cpu):
    return (Entry("Editor", "Editor", 1, (("CPU", cpu), ("DefaultValueInitialized", True), ("OS", os_name))),
            Entry("Standalone", standalone, 1, (("CPU", cpu),)))


# The editor's entry for a library it must not load itself.
EDITOR_OFF = Entry("Editor", "Editor", 0, (("CPU", "AnyCPU"), ("DefaultValueInitialized", True), ("OS", "AnyOS")))


def _android(cpu):
    # The editor stays off, or it would find two plug-ins of one name.
    return (Entry("Android", "Android", 1, (("CPU", cpu),)), EDITOR_OFF)


# iOS devices link it statically into the player. The empty settings are
# those the editor writes for an archive with no framework dependencies.
IOS_ENTRIES = (EDITOR_OFF, Entry("iPhone", "iOS", 1, (("AddToEmbeddedBinaries", False), ("CPU", "AnyCPU"),
                                                     ("CompileFlags", None), ("FrameworkDependencies", None))))

# key: the name --add takes; folder and file (from the library's base
# name) in the package; format and the CPUs the binary may hold;
# `included`: the targets not excluded; `entries`: its platform entries;
# `strip`: the tool that strips it, for the platforms built here (a
# library built here ships stripped; others come stripped from their SDK).
Platform = namedtuple("Platform", "key folder file format machines included entries strip")
PLATFORMS = [
    Platform("linux-x86_64", "Plugins/Linux/x86_64", "lib{}.so", "ELF", {"x86_64"}, ("Editor", "Linux64"),
             _desktop("Linux", "Linux64", "x86_64"), ("strip", "--strip-unneeded")),
    Platform("windows-x86_64", "Plugins/Windows/x86_64", "{}.dll", "PE", {"x86_64"}, ("Editor", "Win64"),
             _desktop("Windows", "Win64", "x86_64"), ("x86_64-w64-mingw32-strip", "--strip-all")),
    Platform("macos", "Plugins/macOS", "{}.bundle", "Mach-O", {"x86_64", "arm64"}, ("Editor", "OSXUniversal"),
             _desktop("OSX", "OSXUniversal", "AnyCPU"), None),
    Platform("android-arm64-v8a", "Plugins/Android/arm64-v8a", "lib{}.so", "ELF", {"arm64"}, ("Android",),
             _android("ARM64"), None),
    Platform("android-armeabi-v7a", "Plugins/Android/armeabi-v7a", "lib{}.so", "ELF", {"armv7"}, ("Android",),
             _android("ARMv7"), None),
    Platform("android-x86_64", "Plugins/Android/x86_64", "lib{}.so", "ELF", {"x86_64"}, ("Android",),
             _android("X86_64"), None),
    Platform("android-x86", "Plugins/Android/x86", "lib{}.so", "ELF", {"x86"}, ("Android",), _android("X86"), None),
    Platform("ios", "Plugins/iOS", "lib{}.a", "archive", {"arm64"}, ("iOS",), IOS_ENTRIES, None),
]

# With any Audio Mixer library comes the iOS registration source, which
# the engine's generated Xcode project compiles.
MIXER_REGISTRATION = ("iOS/OrvikMixerRegistration.mm", "Plugins/iOS/OrvikMixerRegistration.mm")


def platform(key):
    return next((p for p in PLATFORMS if p.key == key), None)


def preloaded(row, library):
    """Whether the library is loaded on startup there: a static archive is
    linked into the player, never loaded."""
    return int(library.preloaded and row.format != "archive")


def library_of(file_name, row):
    """The library a file is, by its name as `row`'s platform names it."""
    return next((lib for lib in LIBRARIES if row.file.format(lib.name) == file_name), None)


# Files copied from the tree: (source from the repository's root, path in
# the package). A pattern source stands for every file it matches, into
# the folder of the package path.
SOURCES = [
    ("bindings/unity/package/package.json", "package.json"),
    ("bindings/unity/package/README.md", "README.md"),
    ("bindings/unity/package/CHANGELOG.md", "CHANGELOG.md"),
    ("bindings/unity/package/LICENSE.md", "LICENSE.md"),
    ("bindings/unity/package/Documentation~/*.md", "Documentation~/"),
    ("bindings/unity/package/Orvik.Runtime.asmdef", "Runtime/Orvik.Runtime.asmdef"),
    ("bindings/unity/Orvik*.cs", "Runtime/"),
    ("bindings/unity/package/Tests/Runtime/*", "Tests/Runtime/"),
    ("bindings/unity/package/Samples~/*/*", "Samples~/"),
]

# The importer each kind of asset needs (folders: DefaultImporter).
IMPORTERS = {
    ".cs": "MonoImporter",
    ".md": "TextScriptImporter",
    ".json": "TextScriptImporter",
    ".asmdef": "AssemblyDefinitionImporter",
    ".so": "PluginImporter",
    ".dll": "PluginImporter",
    ".bundle": "PluginImporter",
    ".a": "PluginImporter",
    ".mm": "PluginImporter",
}

# The platform names an assembly definition may list.
ASSEMBLY_PLATFORMS = {"Editor", "Android", "LinuxStandalone64", "WindowsStandalone64", "macOSStandalone", "iOS",
                      "WebGL"}
# Each assembly definition: the fields it must have as they are. Play-mode
# tests run in the editor and in players, so neither claims a platform.
ASSEMBLIES = {
    "Runtime/Orvik.Runtime.asmdef": {
        "name": "Orvik.Runtime", "includePlatforms": [], "excludePlatforms": [], "autoReferenced": True,
        # The audio path pins its buffers with fixed statements.
        "allowUnsafeCode": True},
    "Tests/Runtime/Orvik.Tests.Runtime.asmdef": {
        "name": "Orvik.Tests.Runtime", "includePlatforms": [], "excludePlatforms": [], "autoReferenced": False,
        "references": ["Orvik.Runtime", "UnityEngine.TestRunner", "UnityEditor.TestRunner"],
        "overrideReferences": True, "precompiledReferences": ["nunit.framework.dll"],
        "defineConstraints": ["UNITY_INCLUDE_TESTS"]},
}


def binary_problems(path, row, library, stripped):
    """What is wrong with `path` as `library` for `row`'s platform: its
    format and CPUs, the functions it exports, and with `stripped`, for a
    platform built here, whether it is stripped. Empty when it is right."""
    from binaries import describe  # beside this file
    binary = describe(path)
    takes = "%s takes %s libraries" % (row.key, row.format)
    if binary.problem:
        return ["%s: %s; %s" % (path, binary.problem, takes)]
    if binary.format != row.format:
        article = "an" if binary.format[0] in "AEIOU" else "a"
        return ["%s: %s %s library; %s" % (path, article, binary.format, takes)]
    problems = []
    if not binary.machines or not binary.machines <= row.machines:
        problems.append("%s holds code for %s; %s takes %s" %
                        (path, ", ".join(sorted(binary.machines)) or "no CPU", row.key, " or ".join(sorted(row.machines))))
    missing = sorted(library.exports - binary.exports)
    if missing:
        named = ", ".join(missing[:3]) + (" and %d more" % (len(missing) - 3) if len(missing) > 3 else "")
        problems.append("%s does not export %s: not a build of %s" % (path, named, library.name))
    if stripped and row.strip and binary.stripped is False:
        problems.append("%s is not stripped" % path)
    return problems
