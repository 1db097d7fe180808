#!/usr/bin/env python3
"""Checks a Unity package as the Package Manager and the editor read it,
against the package's table (bindings/unity/tools/package_table.py).

    check_package.py PACKAGE [--guids LISTING] [--print-guids] [--no-path PATH]...

PACKAGE is a laid-out folder or a tarball (.tgz), unpacked as "Add package
from tarball" does: every entry under one top folder, package/.

- package.json: the fields the Package Manager needs, valid; its samples exist.
- Every file and folder the editor imports (everything but the root, hidden
  files and folders ending in "~") has a .meta beside it, and every .meta has
  its asset; files in Samples~ carry theirs too, for stable GUIDs on import.
- Every .meta is YAML with a 32-digit lowercase hex GUID, unique in the
  package, and the importer its kind of asset needs.
- Each native library sits where a platform of the table puts it, is enabled
  for exactly that platform and CPU, and is what its import settings say:
  format, CPU and exported functions read from its headers.
- The assembly definitions are valid JSON with the fields and platforms the
  table gives them, and hold the scripts of their folders.
- With --guids, every asset is in the listing with the same GUID (a changed
  GUID breaks every scene that uses the component); --print-guids writes
  the package's listing.
- With --no-path, no file holds that text (the build machine's folders).
"""
import json
import os
import re
import sys
import tarfile
import tempfile

import yaml

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import package_table as table  # noqa: E402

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
            path = os.path.normpath(os.path.join(relative, name)).replace(os.sep, "/")
            if name.endswith(".meta") or name.startswith("."):
                continue
            # Folders ending in "~" are not imported; the sample's files are
            # copied into the project, so they keep .meta files as well.
            hidden = [p for p in path.split("/") if p.endswith("~")]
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
    for field in ("displayName", "description", "license"):
        check(isinstance(manifest.get(field), str) and manifest[field].strip() != "", field + ": a text")
    check(os.path.isfile(os.path.join(root, "LICENSE.md")), "LICENSE.md beside package.json")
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
    return table.IMPORTERS.get(os.path.splitext(path)[1])


def where(path):
    """(platform row, library) the table puts at `path`, or (row, None) for
    the mixer's iOS registration, or None."""
    if path == table.MIXER_REGISTRATION[1]:
        return table.platform("ios"), None
    folder, name = path.rsplit("/", 1)
    for row in table.PLATFORMS:
        if row.folder == folder and table.library_of(name, row):
            return row, table.library_of(name, row)
    return None


def check_plugin(root, path, importer):
    found = where(path)
    if not check(found is not None, path + ": a library the table places there"):
        return
    row, library = found
    preloaded = table.preloaded(row, library) if library is not None else 0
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
    included = set(row.included)
    check(exclusions is not None and set(exclusions) == set(table.EXCLUDABLE) and
          {k for k, v in exclusions.items() if v == 0} == included,
          path + ": excluded everywhere but %s (%r)" % (sorted(included), exclusions))
    expected = {(e.group, e.target): dict(e.settings) for e in row.entries if e.enabled}
    check(set(enabled) == set(expected), path + ": enabled for %s, not %s" % (sorted(expected), sorted(enabled)))
    for key, settings in expected.items():
        for setting, value in settings.items():
            check(enabled.get(key, {}).get(setting) == value, path + ": %s %s is %s" % (":".join(key), setting, value))
    if library is not None:
        for problem in table.binary_problems(os.path.join(root, path), row, library, stripped=True):
            check(False, problem.replace(root + os.sep, ""))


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
            check_plugin(root, path, meta[importer])
    # No .meta without its asset: the editor would warn and drop it.
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.endswith(".bundle")]
        for name in files:
            if name.endswith(".meta"):
                asset = os.path.normpath(os.path.join(os.path.relpath(folder, root), name[:-5])).replace(os.sep, "/")
                check(asset in guids, asset + ".meta: its asset is there and imported")
    return guids


def check_assemblies(root):
    found = set()
    for folder, _, files in os.walk(root):
        found |= {os.path.relpath(os.path.join(folder, f), root).replace(os.sep, "/")
                  for f in files if f.endswith(".asmdef")}
    check(found == set(table.ASSEMBLIES), "the assembly definitions %s, not %s" % (sorted(table.ASSEMBLIES),
                                                                                  sorted(found)))
    for path, fields in table.ASSEMBLIES.items():
        if path not in found:
            continue
        try:
            with open(os.path.join(root, path), encoding="utf-8") as f:
                definition = json.load(f)
        except ValueError as error:
            check(False, "%s: JSON (%s)" % (path, error))
            continue
        for field, value in fields.items():
            check(definition.get(field, [] if isinstance(value, list) else None) == value,
                  "%s: %s is %r, not %r" % (path, field, definition.get(field), value))
        for field in ("includePlatforms", "excludePlatforms"):
            unknown = set(definition.get(field, [])) - table.ASSEMBLY_PLATFORMS
            check(not unknown, "%s: %s names no platform %s" % (path, field, sorted(unknown)))
        check(not (definition.get("includePlatforms") and definition.get("excludePlatforms")),
              path + ": not both includePlatforms and excludePlatforms")
        folder = os.path.join(root, os.path.dirname(path))
        check(any(f.endswith(".cs") for f in os.listdir(folder)), path + ": scripts beside it")
    runtime = set(os.listdir(os.path.join(root, "Runtime"))) if os.path.isdir(os.path.join(root, "Runtime")) else set()
    check({"OrvikContext.cs", "OrvikMixerSynth.cs", "OrvikNative.cs", "OrvikSynth.cs"} <= runtime,
          "the runtime scripts: %s" % sorted(runtime))


def check_no_paths(root, paths):
    for folder, _, files in os.walk(root):
        for name in files:
            with open(os.path.join(folder, name), "rb") as f:
                data = f.read()
            for path in paths:
                check(path.encode() not in data, "%s holds the build machine's path %s" %
                      (os.path.relpath(os.path.join(folder, name), root), path))


def unpack(tarball, into):
    """The package folder of a tarball, as the Package Manager unpacks it."""
    with tarfile.open(tarball, "r:gz") as tar:
        members = tar.getmembers()
        for member in members:
            check(member.name.startswith("package/") and ".." not in member.name.split("/")
                  and (member.isfile() or member.isdir()),
                  "%s: a file or folder under package/" % member.name)
        if failures:
            return None
        tar.extractall(into, members=members)
    return os.path.join(into, "package")


def check_package(root, argv):
    check_manifest(root)
    guids = check_metas(root)
    check_assemblies(root)
    check_no_paths(root, [argv[i + 1] for i, a in enumerate(argv) if a == "--no-path"])
    listing = "".join("%s %s\n" % (guids[p], p) for p in sorted(guids))
    if "--print-guids" in argv:
        sys.stdout.write(listing)
    if "--guids" in argv:
        # The listing holds every platform's assets; a package built with
        # fewer has fewer, each with its listed GUID.
        with open(argv[argv.index("--guids") + 1], encoding="utf-8") as f:
            listed = dict(reversed(line.split(" ", 1)) for line in f.read().splitlines())
        for path in sorted(guids):
            check(listed.get(path) == guids[path], "%s: GUID %s, listed %s" % (path, guids[path], listed.get(path)))


def main(argv):
    package = argv[1]
    if not os.path.exists(package):
        print("no such package: " + package, file=sys.stderr)
        return 1
    with tempfile.TemporaryDirectory() as work:
        if os.path.isfile(package):
            package = unpack(package, work)
        if package is not None:
            check_package(package, argv)
    for failure in failures:
        print("check failed: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
