#!/usr/bin/env python3
"""Lays out the Unity Package Manager package from package_table.py: the
files of SOURCES, each library given with --add in its platform's folder,
and a .meta for every file and folder the editor imports.

    lay_out_package.py OUTPUT [--tarball FOLDER] --add PLATFORM=FILE...

PLATFORM is a key of the table (linux-x86_64, windows-x86_64, macos,
android-arm64-v8a, android-armeabi-v7a, android-x86_64, android-x86, ios);
FILE is one of the libraries as that platform names it (libOrvikPlugin_osc.so,
AudioPluginOrvik.dll, OrvikPlugin_osc.bundle, libAudioPluginOrvik.a, ...).
Each is checked before anything is written: its format, CPU and exported
functions must be those of the platform and library, or nothing is laid
out. A library of a platform built here is stripped in the package (its
copy, not the file given).

OUTPUT is replaced. --tarball also writes FOLDER/NAME-VERSION.tgz (NAME and
VERSION from package.json), the form "Add package from tarball" reads:
every file under a top folder "package/", as npm pack makes it.

Every GUID comes from the asset's path inside the package, so that a newer
package keeps the references a project's scenes hold to its assets.
"""
import glob
import gzip
import hashlib
import io
import json
import os
import shutil
import subprocess
import sys
import tarfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import package_table as table  # noqa: E402

IMPORTER_TAIL = "  userData: \n  assetBundleName: \n  assetBundleVariant: \n"


def guid_of(path):
    # The prefix is the one the package's first layout used, so that
    # projects made with it keep their references.
    return hashlib.md5(("Orvik/" + path).encode("utf-8")).hexdigest()


def folder_meta(path):
    return ("fileFormatVersion: 2\nguid: %s\nfolderAsset: yes\nDefaultImporter:\n  externalObjects: {}\n"
            % guid_of(path)) + IMPORTER_TAIL


def script_meta(path):
    return ("fileFormatVersion: 2\nguid: %s\nMonoImporter:\n  externalObjects: {}\n  serializedVersion: 2\n"
            "  defaultReferences: []\n  executionOrder: 0\n  icon: {instanceID: 0}\n" % guid_of(path)) + IMPORTER_TAIL


def plain_meta(importer, path):
    return "fileFormatVersion: 2\nguid: %s\n%s:\n  externalObjects: {}\n" % (guid_of(path), importer) + IMPORTER_TAIL


def _value(value):
    if value is True or value is False:
        return "true" if value else "false"
    if value is None:
        return ""
    return str(value)


def plugin_meta(path, row, preloaded):
    lines = ["fileFormatVersion: 2", "guid: " + guid_of(path), "PluginImporter:", "  externalObjects: {}",
             "  serializedVersion: 2", "  iconMap: {}", "  executionOrder: {}", "  defineConstraints: []",
             "  isPreloaded: %d" % preloaded, "  isOverridable: 0", "  isExplicitlyReferenced: 0",
             "  validateReferences: 1", "  platformData:",
             "  - first:", "      '': Any", "    second:", "      enabled: 0", "      settings:"]
    lines += ["        Exclude %s: %d" % (t, 0 if t in row.included else 1) for t in table.EXCLUDABLE]
    lines += ["  - first:", "      Any: ", "    second:", "      enabled: 0", "      settings: {}"]
    for entry in row.entries:
        lines += ["  - first:", "      %s: %s" % (entry.group, entry.target), "    second:",
                  "      enabled: %d" % entry.enabled, "      settings:"]
        lines += ["        %s: %s" % (k, _value(v)) for k, v in entry.settings]
    return "\n".join(line.rstrip() if not line.endswith(": ") else line for line in lines) + "\n" + IMPORTER_TAIL


def meta_for(path, is_folder):
    if is_folder:
        return folder_meta(path)
    importer = table.IMPORTERS.get(os.path.splitext(path)[1])
    if importer == "MonoImporter":
        return script_meta(path)
    if importer is None or importer == "PluginImporter":
        raise SystemExit("no importer for %s" % path)
    return plain_meta(importer, path)


class Layout:
    def __init__(self, output):
        self.output = output

    def add_folders(self, folder):
        """The .meta of every folder from the root down to `folder` (none
        inside folders the editor does not import, those ending in ~)."""
        parts = folder.split("/") if folder else []
        for i in range(1, len(parts) + 1):
            path = "/".join(parts[:i])
            if path.split("/")[0].endswith("~"):
                return
            meta = os.path.join(self.output, path + ".meta")
            if not os.path.exists(meta):
                self.write(path + ".meta", folder_meta(path))

    def write(self, path, text):
        with open(os.path.join(self.output, path), "w", encoding="utf-8") as f:
            f.write(text)

    def copy(self, source, path, meta):
        """Copies a file or a bundle folder to `path` with its .meta. Files
        in a ~ folder keep one too where the editor copies them into the
        project (the samples); the documentation needs none."""
        target = os.path.join(self.output, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        self.add_folders(os.path.dirname(path))
        if os.path.isdir(source):
            shutil.copytree(source, target)
        else:
            shutil.copyfile(source, target)
        if meta is not None and not path.startswith("Documentation~/"):
            self.write(path + ".meta", meta)
        return target


def sources():
    """(source file, package path) for every file of SOURCES."""
    for source, path in table.SOURCES:
        if "*" not in source:
            yield os.path.join(table.ROOT, source), path
            continue
        base = os.path.dirname(os.path.join(table.ROOT, source.split("*")[0]))
        for file in sorted(glob.glob(os.path.join(table.ROOT, source))):
            if os.path.isfile(file):
                yield file, path + os.path.relpath(file, base).replace(os.sep, "/")


def parse(argv):
    usage = "usage: %s OUTPUT [--tarball FOLDER] --add PLATFORM=FILE..." % os.path.basename(argv[0])
    if len(argv) < 2 or argv[1].startswith("-"):
        raise SystemExit(usage)
    output, tarball, libraries = argv[1], None, []
    args = argv[2:]
    while args:
        option = args.pop(0)
        if option not in ("--add", "--tarball") or not args:
            raise SystemExit(usage)
        value = args.pop(0)
        if option == "--tarball":
            tarball = value
            continue
        key, _, file = value.partition("=")
        row = table.platform(key)
        if row is None or not file:
            raise SystemExit("--add %s: PLATFORM=FILE, PLATFORM one of %s" %
                             (value, ", ".join(p.key for p in table.PLATFORMS)))
        libraries.append((row, file))
    if not libraries:
        raise SystemExit(usage)
    return output, tarball, libraries


def check_libraries(libraries):
    """Each library's table entry, or every reason to refuse the lot."""
    problems, checked, places = [], [], set()
    for row, file in libraries:
        if not os.path.exists(file):
            problems.append("no such library: %s" % file)
            continue
        name = os.path.basename(os.path.normpath(file))
        library = table.library_of(name, row)
        if library is None:
            problems.append("%s: %s takes %s" % (file, row.key, " or ".join(row.file.format(lib.name)
                                                                            for lib in table.LIBRARIES)))
            continue
        if (row.key, library.name) in places:
            problems.append("%s for %s given twice" % (library.name, row.key))
        places.add((row.key, library.name))
        problems += table.binary_problems(file, row, library, stripped=False)
        checked.append((row, library, file))
    if problems:
        raise SystemExit("\n".join("refused: " + p for p in problems))
    return checked


def strip(row, path):
    from binaries import describe
    if row.strip and describe(path).stripped is False:
        tool = shutil.which(row.strip[0])
        if tool is None:
            raise SystemExit("%s is needed to strip %s" % (row.strip[0], path))
        subprocess.run([tool, *row.strip[1:], path], check=True)


def lay_out(output, libraries):
    shutil.rmtree(output, ignore_errors=True)
    os.makedirs(output)
    layout = Layout(output)
    for source, path in sources():
        layout.copy(source, path, meta_for(path, False))
    for row, library, file in libraries:
        path = row.folder + "/" + row.file.format(library.name)
        strip(row, layout.copy(file, path, plugin_meta(path, row, table.preloaded(row, library))))
    if any(library.preloaded for _, library, _ in libraries):
        source, path = table.MIXER_REGISTRATION
        layout.copy(os.path.join(table.PACKAGE_SOURCES, source), path,
                    plugin_meta(path, table.platform("ios"), 0))


def write_tarball(output, folder):
    """NAME-VERSION.tgz of the package under "package/": files only, sorted,
    owned by no one, dated from SOURCE_DATE_EPOCH (0 without it), so that
    the same package gives the same bytes."""
    with open(os.path.join(output, "package.json"), encoding="utf-8") as f:
        manifest = json.load(f)
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "%s-%s.tgz" % (manifest["name"], manifest["version"]))
    when = int(os.environ.get("SOURCE_DATE_EPOCH", "0"))
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=tarfile.PAX_FORMAT) as tar:
        for root, dirs, files in os.walk(output):
            dirs.sort()
            for name in sorted(files):
                file = os.path.join(root, name)
                info = tar.gettarinfo(file, "package/" + os.path.relpath(file, output).replace(os.sep, "/"))
                info.uid = info.gid = 0
                info.uname = info.gname = ""
                info.mtime = when
                info.mode = 0o755 if os.access(file, os.X_OK) else 0o644
                with open(file, "rb") as f:
                    tar.addfile(info, f)
    with open(path, "wb") as f, gzip.GzipFile(fileobj=f, mode="wb", mtime=when, filename="") as gz:
        gz.write(buffer.getvalue())
    return path


def main(argv):
    output, tarball, libraries = parse(argv)
    lay_out(output, check_libraries(libraries))
    print("Unity package laid out in %s" % output)
    if tarball:
        print("Unity package tarball: %s" % write_tarball(output, tarball))


if __name__ == "__main__":
    main(sys.argv)
