#!/usr/bin/env python3
"""Writes the package's API page from the compiler's XML documentation.

    api_reference.py XML [--check PAGE]

Prints the page (Markdown): each public type of the Orvik namespace, then
its members with their summaries, parameters and what they return, in the
order of the XML. With --check,
compares it with PAGE instead and fails when they differ, so that the page
the package ships says what the comments say.
"""
import re
import sys
import xml.etree.ElementTree as ET

NAMESPACE = "Orvik."


def text_of(element):
    if element is None:
        return ""
    parts = [element.text or ""]
    for child in element:
        if child.tag in ("see", "paramref", "typeparamref"):
            name = child.get("cref") or child.get("name") or ""
            parts.append("`" + re.sub(r"^[A-Z]:", "", name).replace(NAMESPACE, "") + "`")
        else:
            parts.append(text_of(child))
        parts.append(child.tail or "")
    return re.sub(r"\s+", " ", "".join(parts)).strip()


def readable(kind, name):
    """A member's name without the namespace, its parameters' types short."""
    name = name.replace(NAMESPACE, "")
    match = re.fullmatch(r"([^(]*)(\((.*)\))?", name)
    base, params = match.group(1), match.group(3)
    if kind == "M":
        base = base.replace("#ctor", "(constructor)")
        shown = ", ".join(p.split(".")[-1] for p in params.split(",")) if params else ""
        return base + "(" + shown + ")"
    return base


def page(xml_path):
    root = ET.parse(xml_path).getroot()
    types, members = [], {}
    for member in root.iter("member"):
        kind, _, name = member.get("name").partition(":")
        if not name.startswith(NAMESPACE):
            continue
        entry = (readable(kind, name), text_of(member.find("summary")), text_of(member.find("remarks")),
                 [(p.get("name"), text_of(p)) for p in member.findall("param")], text_of(member.find("returns")))
        if kind == "T":
            types.append((name, entry))
        else:
            owner = name.split("(")[0].rsplit(".", 1)[0]
            members.setdefault(owner, []).append((kind, entry))
    lines = ["# Orvik API", "",
             "Generated from the scripts' XML documentation (bindings/unity/tools/api_reference.py);",
             "units are Hz, dB, frames and dspTime seconds as each member says.", ""]
    for name, (shown, summary, remarks, _, _) in types:
        lines += ["## " + shown, "", summary, ""]
        if remarks:
            lines += [remarks, ""]
        for kind, (member, text, more, params, returns) in members.get(name, []):
            short = member[len(shown) + 1:] if member.startswith(shown + ".") else member
            lines.append("- `" + short + "`: " + text + (" " + more if more else ""))
            lines += ["  - `" + p + "`: " + t for p, t in params]
            if returns:
                lines.append("  - Returns: " + returns)
        lines.append("")
    return "\n".join(lines).rstrip("\n") + "\n"


def main(argv):
    generated = page(argv[1])
    if len(argv) > 3 and argv[2] == "--check":
        with open(argv[3], encoding="utf-8") as f:
            if f.read() != generated:
                print(argv[3] + " differs from the XML documentation; regenerate it with " +
                      "api_reference.py " + argv[1] + " > " + argv[3], file=sys.stderr)
                return 1
        return 0
    sys.stdout.write(generated)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
