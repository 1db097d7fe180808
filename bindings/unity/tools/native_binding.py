#!/usr/bin/env python3
"""Writes the C# binding of one plug-in library from the osc library's.

    native_binding.py TEMPLATE NAME [--check FILE]

TEMPLATE is OrvikNative.cs, the binding of libOrvikPlugin_osc; NAME is
another DSP's name (as orvik_add_plugin takes it). Prints the binding of
libOrvikPlugin_NAME: the same declarations in the class OrvikNative<Name>,
imported from the constant "OrvikPlugin_NAME" (a DllImport library name is a
compile-time constant, which is what IL2CPP needs). With --check, compares
it with FILE instead and fails when they differ.
"""
import re
import sys


def binding(template, name):
    title = "".join(part.capitalize() for part in name.split("_"))
    # The template's own opening comment gives way to this file's.
    lines = template.splitlines(keepends=True)
    first = next(i for i, line in enumerate(lines) if not line.startswith("//"))
    text = "".join(lines[first:]).replace("OrvikPlugin_osc", "OrvikPlugin_" + name)
    # The class and every use of it: OrvikNativeBuzz.
    text = re.sub(r"\bOrvikNative\b", "OrvikNative" + title, text)
    header = ("// The C entry points of libOrvikPlugin_" + name + ", the \"" + name + "\" DSP's library,\n"
              "// declared for P/Invoke as OrvikNative.cs declares libOrvikPlugin_osc's.\n"
              "// Written by tools/native_binding.py from OrvikNative.cs; do not edit, run\n"
              "//   python3 tools/native_binding.py OrvikNative.cs " + name + " > OrvikNative" + title + ".cs\n")
    return header + text


def main():
    args = sys.argv[1:]
    if len(args) not in (2, 4) or (len(args) == 4 and args[2] != "--check"):
        sys.exit(__doc__)
    with open(args[0], encoding="utf-8") as f:
        text = binding(f.read(), args[1])
    if len(args) == 2:
        sys.stdout.write(text)
        return
    with open(args[3], encoding="utf-8") as f:
        if f.read() != text:
            sys.exit(args[3] + " is not what native_binding.py writes from " + args[0] + ": run it again")


if __name__ == "__main__":
    main()
