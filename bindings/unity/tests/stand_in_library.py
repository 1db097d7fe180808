#!/usr/bin/env python3
"""Writes the smallest library of a platform not built here that still has
what the package check reads: its format's header, its CPU and a table of
exported functions. The package test puts them where an Android, macOS or
iOS library goes.

    stand_in_library.py FORMAT CPU OUTPUT NAME...

FORMAT: ELF, PE, Mach-O (a bundle folder when OUTPUT ends in .bundle) or
archive (of one Mach-O object); CPU: x86_64, x86, arm64, armv7.
"""
import os
import struct
import sys

ELF_MACHINES = {"x86": (3, 32), "armv7": (40, 32), "x86_64": (62, 64), "arm64": (183, 64)}
MACHO_CPUS = {"x86_64": 0x01000007, "arm64": 0x0100000C}


def elf(cpu, names):
    machine, bits = ELF_MACHINES[cpu]
    strings = b"\0" + b"".join(n.encode() + b"\0" for n in names)
    offsets = [strings.index(b"\0" + n.encode() + b"\0") + 1 for n in names]
    section_names = b"\0.dynstr\0.dynsym\0.shstrtab\0"
    if bits == 64:
        symbol = lambda name: struct.pack("<IBBHQQ", name, 0x12, 0, 1, 0, 0)  # noqa: E731 GLOBAL FUNC
        header_size, section_size, symbol_size = 64, 64, 24
    else:
        symbol = lambda name: struct.pack("<IIIBBH", name, 0, 0, 0x12, 0, 1)  # noqa: E731
        header_size, section_size, symbol_size = 52, 40, 16
    symbols = b"\0" * symbol_size + b"".join(symbol(o) for o in offsets)
    strings_at = header_size
    symbols_at = strings_at + len(strings)
    names_at = symbols_at + len(symbols)
    sections_at = names_at + len(section_names)
    # (name, type, offset, size, link, entry size)
    table = [(0, 0, 0, 0, 0, 0), (1, 3, strings_at, len(strings), 0, 0),
             (9, 11, symbols_at, len(symbols), 1, symbol_size), (17, 3, names_at, len(section_names), 0, 0)]
    ident = b"\x7fELF" + bytes([1 if bits == 32 else 2, 1, 1]) + b"\0" * 9
    if bits == 64:
        header = ident + struct.pack("<HHIQQQIHHHHHH", 3, machine, 1, 0, 0, sections_at, 0, header_size, 0, 0,
                                     section_size, len(table), 3)
        sections = b"".join(struct.pack("<IIQQQQIIQQ", n, t, 0, 0, o, s, link, 0, 1, e)
                            for n, t, o, s, link, e in table)
    else:
        header = ident + struct.pack("<HHIIIIIHHHHHH", 3, machine, 1, 0, 0, sections_at, 0, header_size, 0, 0,
                                     section_size, len(table), 3)
        sections = b"".join(struct.pack("<IIIIIIIIII", n, t, 0, 0, o, s, link, 0, 1, e)
                            for n, t, o, s, link, e in table)
    return header + strings + symbols + section_names + sections


def pe(cpu, names):
    machine = {"x86_64": 0x8664, "x86": 0x14C}[cpu]
    base, raw_at = 0x1000, 0x200
    name_strings = b"".join(n.encode() + b"\0" for n in names)
    directory_size = 40
    names_rva = base + directory_size
    strings_rva = names_rva + 4 * len(names)
    name_rvas, at = [], strings_rva
    for n in names:
        name_rvas.append(at)
        at += len(n) + 1
    body = struct.pack("<IIHHIIIIIII", 0, 0, 0, 0, 0, 1, 0, len(names), 0, names_rva, 0)
    body += b"".join(struct.pack("<I", r) for r in name_rvas) + name_strings
    dos = b"MZ" + b"\0" * 58 + struct.pack("<I", 64)
    coff = b"PE\0\0" + struct.pack("<HHIIIHH", machine, 1, 0, 0, 0, 240, 0x2022)
    optional = struct.pack("<H", 0x20B) + b"\0" * 106 + struct.pack("<I", 16)
    optional += struct.pack("<II", base, len(body)) + b"\0" * (15 * 8)
    section = struct.pack("<8sIIIIIIHHI", b".edata", len(body), base, len(body), raw_at, 0, 0, 0, 0, 0x40000040)
    head = dos + coff + optional + section
    return head + b"\0" * (raw_at - len(head)) + body


def macho(cpu, names, file_type):
    strings = b"\0" + b"".join(b"_" + n.encode() + b"\0" for n in names)
    offsets = [strings.index(b"\0_" + n.encode() + b"\0") + 1 for n in names]
    symbols_at = 32 + 24
    symbols = b"".join(struct.pack("<IBBHQ", o, 0x0F, 1, 0, 0) for o in offsets)  # N_SECT | N_EXT
    header = struct.pack("<IiiIIIII", 0xFEEDFACF, MACHO_CPUS[cpu], 0, file_type, 1, 24, 0, 0)
    command = struct.pack("<IIIIII", 2, 24, symbols_at, len(names), symbols_at + len(symbols), len(strings))
    return header + command + symbols + strings


def archive(cpu, names):
    member = macho(cpu, names, 1)
    header = b"%-16s%-12d%-6d%-6d%-8o%-10d`\n" % (b"orvik.o/", 0, 0, 0, 0o644, len(member))
    return b"!<arch>\n" + header + member + (b"\n" if len(member) % 2 else b"")


def main(argv):
    kind, cpu, output, names = argv[1], argv[2], argv[3], argv[4:]
    if kind == "Mach-O" and output.endswith(".bundle"):
        executable = os.path.join(output, "Contents", "MacOS", os.path.basename(output)[:-len(".bundle")])
        os.makedirs(os.path.dirname(executable), exist_ok=True)
        with open(os.path.join(output, "Contents", "Info.plist"), "w") as f:
            f.write("<plist/>\n")
        output = executable
    data = {"ELF": lambda: elf(cpu, names), "PE": lambda: pe(cpu, names),
            "Mach-O": lambda: macho(cpu, names, 8), "archive": lambda: archive(cpu, names)}[kind]()
    with open(output, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(sys.argv)
