#!/usr/bin/env python3
"""Checks the C# side's one brace style (see bindings/unity/.editorconfig).

    check_braces.py FILE...

A brace alone on a line must follow a type, member or property head; a
statement (if, else, for, foreach, while, do, switch, try, catch, finally,
using, lock, a lambda) keeps its brace on its own line; `else`, `catch` and
`finally` follow the closing brace. Prints each line that breaks it.
"""
import re
import sys

STATEMENT = re.compile(r"^\s*(\}\s*)?(if|else|for|foreach|while|do|switch|try|catch|finally|using|lock|fixed|unsafe)\b(?!.*;\s*$)")
LAMBDA = re.compile(r"=>\s*$")
HEAD_WITH_BRACE = re.compile(
    r"^\s*(\[.*\]\s*)?((public|internal|private|protected|static|sealed|readonly|unsafe|partial|abstract|override|"
    r"extern)\s+)*(class|struct|enum|interface|namespace)\b.*\{\s*$")
ALONE_KEYWORD = re.compile(r"^\s*(else|catch|finally)\b")


def check(path):
    problems = []
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    in_string = False
    for n, line in enumerate(lines):
        code = line.split("//")[0]
        if '@"' in code or '"""' in code:
            in_string = not in_string
        if in_string:
            continue
        if code.strip() == "{" and n > 0:
            previous = lines[n - 1].split("//")[0]
            if STATEMENT.match(previous) or LAMBDA.search(previous):
                problems.append((n + 1, "a statement's brace on a line of its own"))
        if HEAD_WITH_BRACE.match(code):
            problems.append((n + 1, "a type's brace at the end of its line"))
        if ALONE_KEYWORD.match(code) and n > 0 and lines[n - 1].strip() == "}":
            problems.append((n + 1, "else, catch or finally after the closing brace's line, not on it"))
    return problems


def main(paths):
    failed = False
    for path in paths:
        for line, what in check(path):
            print("%s:%d: %s" % (path, line, what), file=sys.stderr)
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
