"""What a native library is, read from its own headers: ELF, PE, Mach-O (thin
or universal, a macOS bundle's executable) and static archives of Mach-O
objects (iOS).

    describe(path) -> Binary(format, machines, exports, stripped)

`format` is "ELF", "PE", "Mach-O", "archive" or "not a library" (with the
reason in `problem`); `machines` the CPUs it holds code for ("x86_64",
"x86", "arm64", "armv7"); `exports` the names of the functions it gives a
loader (Mach-O's leading underscore removed); `stripped` whether its
symbol table is gone (None where that is not asked: Mach-O, archives).
"""
import os
import struct
from collections import namedtuple

Binary = namedtuple("Binary", "format machines exports stripped problem")

ELF_MACHINES = {3: "x86", 40: "armv7", 62: "x86_64", 183: "arm64"}
PE_MACHINES = {0x14C: "x86", 0x8664: "x86_64", 0xAA64: "arm64", 0x1C4: "armv7"}
MACHO_MACHINES = {0x01000007: "x86_64", 0x0100000C: "arm64", 7: "x86", 12: "armv7"}


def _not_a_library(why):
    return Binary("not a library", frozenset(), frozenset(), None, why)


def _c_string(data, offset):
    end = data.find(b"\0", offset)
    return data[offset:end if end >= 0 else len(data)].decode("latin-1")


def _elf(data):
    bits = {1: 32, 2: 64}.get(data[4])
    endian = {1: "<", 2: ">"}.get(data[5])
    if bits is None or endian is None:
        return _not_a_library("an ELF file of unknown class")
    if bits == 64:
        kind, machine = struct.unpack_from(endian + "HH", data, 16)
        shoff, = struct.unpack_from(endian + "Q", data, 40)
        shentsize, shnum = struct.unpack_from(endian + "HH", data, 58)
    else:
        kind, machine = struct.unpack_from(endian + "HH", data, 16)
        shoff, = struct.unpack_from(endian + "I", data, 32)
        shentsize, shnum = struct.unpack_from(endian + "HH", data, 46)
    if kind != 3:
        return _not_a_library("an ELF file that is not a shared library (type %d)" % kind)

    def section(index):  # (type, offset, size, link, entsize)
        base = shoff + index * shentsize
        if bits == 64:
            _, kind, _, _, offset, size, link, _, _, entsize = struct.unpack_from(endian + "IIQQQQIIQQ", data, base)
        else:
            _, kind, _, _, offset, size, link, _, _, entsize = struct.unpack_from(endian + "IIIIIIIIII", data, base)
        return kind, offset, size, link, entsize

    sections = [section(i) for i in range(shnum)]
    exports = set()
    for kind, offset, size, link, entsize in sections:
        if kind != 11 or entsize == 0:  # SHT_DYNSYM
            continue
        strings = sections[link][1]
        for at in range(offset + entsize, offset + size, entsize):
            if bits == 64:
                name, info, other, shndx = struct.unpack_from(endian + "IBBH", data, at)
            else:
                name, _, _, info, other, shndx = struct.unpack_from(endian + "IIIBBH", data, at)
            defined = shndx != 0
            visible = (info >> 4) in (1, 2) and (other & 3) in (0, 3)  # global or weak, default or protected
            if defined and visible and (info & 0xF) == 2:  # STT_FUNC
                exports.add(_c_string(data, strings + name))
    stripped = not any(kind == 2 for kind, *_ in sections)  # no SHT_SYMTAB
    return Binary("ELF", frozenset([ELF_MACHINES.get(machine, "machine %d" % machine)]), frozenset(exports),
                  stripped, None)


def _pe(data):
    at, = struct.unpack_from("<I", data, 0x3C)
    if data[at:at + 4] != b"PE\0\0":
        return _not_a_library("an MZ file without a PE header")
    machine, sections, _, symbols_at, symbols, optional_size, characteristics = \
        struct.unpack_from("<HHIIIHH", data, at + 4)
    if not characteristics & 0x2000:  # IMAGE_FILE_DLL
        return _not_a_library("a PE file that is not a DLL")
    optional = at + 24
    magic, = struct.unpack_from("<H", data, optional)
    directories = optional + (112 if magic == 0x20B else 96)
    export_rva, _ = struct.unpack_from("<II", data, directories)
    table = []
    for i in range(sections):
        base = optional + optional_size + 40 * i
        _, virtual_size, virtual_address, raw_size, raw_at = struct.unpack_from("<8sIIII", data, base)
        table.append((virtual_address, max(virtual_size, raw_size), raw_at))

    def offset_of(rva):
        for start, size, raw in table:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError("RVA %#x outside every section" % rva)

    exports = set()
    if export_rva:
        directory = offset_of(export_rva)
        names, names_rva = struct.unpack_from("<I4xI", data, directory + 24)
        for i in range(names):
            name_rva, = struct.unpack_from("<I", data, offset_of(names_rva) + 4 * i)
            exports.add(_c_string(data, offset_of(name_rva)))
    return Binary("PE", frozenset([PE_MACHINES.get(machine, "machine %#x" % machine)]), frozenset(exports),
                  symbols_at == 0 and symbols == 0, None)


def _macho_slice(data, base):
    """(machine, external defined symbols) of one 64- or 32-bit Mach-O image."""
    magic, = struct.unpack_from("<I", data, base)
    bits = 64 if magic == 0xFEEDFACF else 32
    cputype, _, _, commands, _ = struct.unpack_from("<iiIII", data, base + 4)
    at = base + (32 if bits == 64 else 28)
    exports = set()
    for _ in range(commands):
        command, size = struct.unpack_from("<II", data, at)
        if command == 0x2:  # LC_SYMTAB
            symbols_at, symbols, strings_at, _ = struct.unpack_from("<IIII", data, at + 8)
            entry = 16 if bits == 64 else 12
            for i in range(symbols):
                name, kind = struct.unpack_from("<IB", data, base + symbols_at + entry * i)
                if kind & 0x01 and kind & 0x0E == 0x0E:  # N_EXT, N_SECT
                    exports.add(_c_string(data, base + strings_at + name).lstrip("_"))
        at += size
    return MACHO_MACHINES.get(cputype & 0xFFFFFFFF, "cpu %#x" % cputype), exports


def _macho(data):
    magic, = struct.unpack_from(">I", data, 0)
    if magic == 0xCAFEBABE:  # universal: big-endian table of slices
        count, = struct.unpack_from(">I", data, 4)
        slices = [struct.unpack_from(">iiIII", data, 8 + 20 * i)[2] for i in range(count)]
    else:
        slices = [0]
    machines, exports = set(), None
    for base in slices:
        machine, names = _macho_slice(data, base)
        machines.add(machine)
        # A function counts as exported only if every slice has it.
        exports = names if exports is None else exports & names
    return Binary("Mach-O", frozenset(machines), frozenset(exports or ()), None, None)


def _archive(data):
    """An ar archive (BSD long names too) of Mach-O objects."""
    at, machines, exports = 8, set(), set()
    while at + 60 <= len(data):
        name = data[at:at + 16].decode("latin-1").strip()
        size = int(data[at + 48:at + 58].decode("latin-1").strip() or 0)
        body = at + 60
        if name.startswith("#1/"):  # the name follows the header
            name_length = int(name[3:])
            name = data[body:body + name_length].rstrip(b"\0").decode("latin-1")
            member = data[body + name_length:body + size]
        else:
            member = data[body:body + size]
        if not name.startswith("__.SYMDEF") and name not in ("/", "//"):
            if member[:4] not in (b"\xcf\xfa\xed\xfe", b"\xce\xfa\xed\xfe"):
                return _not_a_library("an archive holding %s, not a Mach-O object" % name.rstrip("/"))
            machine, names = _macho_slice(member, 0)
            machines.add(machine)
            exports |= names
        at = body + size + (size & 1)
    return Binary("archive", frozenset(machines), frozenset(exports), None, None)


def describe(path):
    if os.path.isdir(path):
        executable = os.path.join(path, "Contents", "MacOS", os.path.splitext(os.path.basename(path))[0])
        if not os.path.isfile(executable):
            return _not_a_library("a folder without Contents/MacOS/" + os.path.basename(executable))
        path = executable
    with open(path, "rb") as f:
        data = f.read()
    try:
        if data[:4] == b"\x7fELF":
            return _elf(data)
        if data[:2] == b"MZ":
            return _pe(data)
        if data[:4] in (b"\xcf\xfa\xed\xfe", b"\xce\xfa\xed\xfe", b"\xca\xfe\xba\xbe"):
            return _macho(data)
        if data[:8] == b"!<arch>\n":
            return _archive(data)
    except (struct.error, ValueError, IndexError) as error:
        return _not_a_library("a truncated or damaged library (%s)" % error)
    if data and all(32 <= b < 127 or b in b"\t\r\n" for b in data[:512]):
        return _not_a_library("a text file")
    return _not_a_library("no ELF, PE, Mach-O or archive header")
