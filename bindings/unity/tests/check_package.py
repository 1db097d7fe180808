#!/usr/bin/env python3
"""Checks a laid-out Unity package as the editor and the Package Manager read it.

    check_package.py PACKAGE [--guids LISTING] [--print-guids]

- package.json: the fields the Package Manager needs, valid; its samples exist.
- Every file and folder the editor imports (everything but the root, hidden
  files and folders ending in "~") has a .meta beside it, and every .meta has
  its asset; files in Samples~ carry theirs too, for stable GUIDs on import.
- Every .meta is YAML with a 32-digit lowercase hex GUID, unique in the
  package, and the importer its kind of asset needs.
- Each native library is enabled for exactly its platform and CPU.
- The assembly definition is valid and holds the runtime scripts.
- With --guids, the path and GUID of every asset equal the listing's lines
  (a changed GUID breaks every scene that uses the component).
"""
import json
import os
import re
import sys

import yaml

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


def imported_assets(root):
    """Package-relative paths of everything that needs a .meta. A macOS
    .bundle is one asset: its inside is not imported."""
    assets = []
    for folder, dirs, files in os.walk(root):
        relative = os.path.relpath(folder, root)
        dirs[:] = sorted(d for d in dirs if not d.startswith("."))
        for name in dirs + sorted(files):
            path = os.path.normpath(os.path.join(relative, name))
            if name.endswith(".meta") or name.startswith("."):
                continue
            # Folders ending in "~" are not imported; the sample's files are
            # copied into the project, so they keep .meta files as well.
            hidden = [p for p in path.split(os.sep) if p.endswith("~")]
            if hidden and (hidden[0] != "Samples~" or os.path.isdir(os.path.join(root, path))):
                continue
            assets.append(path)
        dirs[:] = [d for d in dirs if not d.endswith(".bundle")]
    return assets


SEMVER = r"(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(-[0-9A-Za-z.-]+)?(\+[0-9A-Za-z.-]+)?"


def check_manifest(root):
    path = os.path.join(root, "package.json")
    if not check(os.path.isfile(path), "package.json at the root"):
        return
    with open(path, encoding="utf-8") as f:
        manifest = json.load(f)
    name = manifest.get("name", "")
    check(re.fullmatch(r"[a-z0-9][a-z0-9_-]*(\.[a-z0-9][a-z0-9_-]*){2,}", name) is not None,
          "name %r: reverse domain, lowercase letters, digits, - _ ." % name)
    check(len(name) <= 50 and "unity" not in name, "name %r: at most 50 characters, no 'unity'" % name)
    check(re.fullmatch(SEMVER, manifest.get("version", "")) is not None, "version: semver")
    for field in ("displayName", "description"):
        check(isinstance(manifest.get(field), str) and manifest[field].strip() != "", field + ": a text")
    check(re.fullmatch(r"\d{4}\.\d+|\d{4}", str(manifest.get("unity", ""))) is not None,
          "unity: the lowest editor as MAJOR.MINOR")
    if "unityRelease" in manifest:
        check(re.fullmatch(r"\d+[abfp]\d+", manifest["unityRelease"]) is not None, "unityRelease like 0f1")
    for dependency, version in manifest.get("dependencies", {}).items():
        check(re.fullmatch(SEMVER, version) is not None, "dependency %s: an exact version" % dependency)
    author = manifest.get("author")
    if author is not None:
        check(isinstance(author, dict) and author.get("name"), "author: an object with a name")
    for sample in manifest.get("samples", []):
        sample_path = sample.get("path", "")
        check(sample.get("displayName") and sample.get("description"), "sample %s: name and description" % sample_path)
        check(sample_path.startswith("Samples~/") and os.path.isdir(os.path.join(root, sample_path)),
              "sample %s: a folder under Samples~" % sample_path)


def importer_for(root, path):
    if os.path.isdir(os.path.join(root, path)) and not path.endswith(".bundle"):
        return "DefaultImporter"
    extension = os.path.splitext(path)[1]
    return {
        ".cs": "MonoImporter",
        ".md": "TextScriptImporter",
        ".json": "TextScriptImporter",
        ".asmdef": "AssemblyDefinitionImporter",
        ".so": "PluginImporter",
        ".dll": "PluginImporter",
        ".bundle": "PluginImporter",
        ".a": "PluginImporter",
        ".mm": "PluginImporter",
    }.get(extension)


# What each library folder must be enabled for: the "any platform"
# exclusions left off, and each platform entry's settings.
DESKTOP = {
    "Plugins/Linux/x86_64": ({"Editor", "Linux64"},
                             {("Editor", "Editor"): {"OS": "Linux", "CPU": "x86_64"},
                              ("Standalone", "Linux64"): {"CPU": "x86_64"}}),
    "Plugins/Windows/x86_64": ({"Editor", "Win64"},
                               {("Editor", "Editor"): {"OS": "Windows", "CPU": "x86_64"},
                                ("Standalone", "Win64"): {"CPU": "x86_64"}}),
    "Plugins/macOS": ({"Editor", "OSXUniversal"},
                      {("Editor", "Editor"): {"OS": "OSX", "CPU": "AnyCPU"},
                       ("Standalone", "OSXUniversal"): {"CPU": "AnyCPU"}}),
}
ANDROID_CPU = {"arm64-v8a": "ARM64", "armeabi-v7a": "ARMv7", "x86_64": "X86_64", "x86": "X86"}
EXCLUDABLE = {"Android", "Editor", "Linux64", "OSXUniversal", "Win", "Win64", "iOS"}
# What iOS players link (the plug-in's static archive, the mixer's
# registration source): for devices, never the editor.
IOS = ({"iOS"}, {("iPhone", "iOS"): {"CPU": "AnyCPU", "AddToEmbeddedBinaries": False}})
# The Audio Mixer library: the engine finds its effects only if it is loaded
# on startup.
PRELOADED = re.compile(r"(lib)?AudioPluginOrvik\.(so|dll|bundle)$")


def expected_platforms(path):
    folder = os.path.dirname(path)
    if folder in DESKTOP:
        return DESKTOP[folder]
    if folder == "Plugins/iOS":
        return IOS
    match = re.fullmatch(r"Plugins/Android/([^/]+)", folder)
    if match and match.group(1) in ANDROID_CPU:
        return {"Android"}, {("Android", "Android"): {"CPU": ANDROID_CPU[match.group(1)]}}
    return None


def check_plugin(path, importer):
    expected = expected_platforms(path)
    if not check(expected is not None, path + ": a library in a folder of a known platform"):
        return
    included, entries = expected
    preloaded = 1 if PRELOADED.search(os.path.basename(path)) else 0
    check(importer.get("isPreloaded") == preloaded, path + ": isPreloaded %d" % preloaded)
    enabled = {}
    exclusions = None
    for item in importer.get("platformData", []):
        first, second = item["first"], item["second"]
        key = next(iter(first.items()))
        if key == ("", "Any"):
            exclusions = {k[len("Exclude "):]: v for k, v in second["settings"].items()}
        elif second.get("enabled") == 1:
            enabled[key] = second.get("settings", {})
    check(exclusions is not None and set(exclusions) == EXCLUDABLE and
          {k for k, v in exclusions.items() if v == 0} == included,
          path + ": excluded everywhere but %s (%r)" % (sorted(included), exclusions))
    check(set(enabled) == set(entries), path + ": enabled for %s, not %s" % (sorted(entries), sorted(enabled)))
    for key, settings in entries.items():
        for setting, value in settings.items():
            check(enabled.get(key, {}).get(setting) == value,
                  path + ": %s %s is %s" % (":".join(key), setting, value))


def check_metas(root):
    assets = imported_assets(root)
    guids = {}
    for path in assets:
        meta_path = os.path.join(root, path + ".meta")
        if not check(os.path.isfile(meta_path), path + ": a .meta"):
            continue
        with open(meta_path, encoding="utf-8") as f:
            meta = yaml.safe_load(f)
        guid = str(meta.get("guid", ""))
        check(meta.get("fileFormatVersion") == 2, path + ": fileFormatVersion 2")
        check(re.fullmatch(r"[0-9a-f]{32}", guid) is not None, path + ": a GUID of 32 lowercase hex digits")
        check(guid not in guids.values(), path + ": GUID %s unique" % guid)
        guids[path] = guid
        importer = importer_for(root, path)
        check(importer is not None and isinstance(meta.get(importer), dict),
              path + ": imported by %s (keys %s)" % (importer, sorted(meta)))
        is_folder = importer == "DefaultImporter"
        check((meta.get("folderAsset") is True) == is_folder, path + ": folderAsset only for folders")
        if importer == "PluginImporter":
            check_plugin(path, meta[importer])
    # No .meta without its asset: the editor would warn and drop it.
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.endswith(".bundle")]
        for name in files:
            if name.endswith(".meta"):
                asset = os.path.normpath(os.path.join(os.path.relpath(folder, root), name[:-5]))
                check(asset in guids, asset + ".meta: its asset is there and imported")
    return guids


def check_assembly(root):
    path = os.path.join(root, "Runtime", "Orvik.Runtime.asmdef")
    if not check(os.path.isfile(path), "Runtime/Orvik.Runtime.asmdef"):
        return
    with open(path, encoding="utf-8") as f:
        definition = json.load(f)
    check(definition.get("name") == "Orvik.Runtime", "the assembly is named Orvik.Runtime")
    check(definition.get("autoReferenced", True), "the assembly is referenced by the project's scripts")
    check(not (definition.get("includePlatforms") and definition.get("excludePlatforms")),
          "not both includePlatforms and excludePlatforms")
    scripts = sorted(f for f in os.listdir(os.path.join(root, "Runtime")) if f.endswith(".cs"))
    check({"OrvikContext.cs", "OrvikMixerSynth.cs", "OrvikNative.cs", "OrvikSynth.cs"} <= set(scripts) and
          all(s.startswith("Orvik") for s in scripts), "the runtime scripts: %s" % scripts)
    # The audio path pins its buffers with fixed statements.
    check(definition.get("allowUnsafeCode") is True, "the assembly allows unsafe code")


def main(argv):
    root = argv[1]
    check_manifest(root)
    guids = check_metas(root)
    check_assembly(root)
    listing = "".join("%s %s\n" % (guids[p], p) for p in sorted(guids))
    if "--print-guids" in argv:
        sys.stdout.write(listing)
    if "--guids" in argv:
        with open(argv[argv.index("--guids") + 1], encoding="utf-8") as f:
            expected = f.read()
        if not check(listing == expected, "the GUIDs of the listing"):
            for line in sorted(set(listing.splitlines()) ^ set(expected.splitlines())):
                print(("  in the package:  " if line in listing else "  in the listing:  ") + line,
                      file=sys.stderr)
    for failure in failures:
        print("check failed: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
