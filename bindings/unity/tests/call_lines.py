#!/usr/bin/env python3
"""Compiles script lines against the package's scripts and checks which compile.

    call_lines.py MCS RUNTIME_DLL

No public call may let a note number, velocity or frame count become a time
by implicit conversion: a line a script writer could mean two ways either
compiles to what it reads as (the Mono tests check what those lines do) or
fails to compile. The lines that must compile are compiled together first,
so that a failure below is the call's and not the harness's.
"""
import os
import subprocess
import sys
import tempfile

PRELUDE = """using Orvik;
static class Script
{
    static void Run(OrvikSynth synth, OrvikContext context, double t, long frame)
    {
"""
END = """
    }
}
"""

# Each reads as it does: pitch 72 released with velocity 64, and so on.
COMPILES = [
    "synth.KeyOff(72, 64);",
    "synth.KeyOffAtDspTime(t, 72, 64);",
    "synth.KeyOnAtDspTime(t, 60, 100);",
    "synth.AllNotesOffAtDspTime(t, true);",
    "context.KeyOff(72, 64);",
    "context.KeyOnAtFrame(frame, 60, 100);",
    "OrvikMixerSynth.KeyOff(0, 72, 64);",
    "OrvikMixerSynth.KeyOnAtDspTime(0, t, 60, 100);",
    "synth.PitchBendAtDspTime(t, 8192);",
    "context.PitchBendAtFrame(frame, 8192);",
    "OrvikMixerSynth.PitchBendAtDspTime(0, t, 8192);",
]

# Each is a time written where a number goes, or the old timed overloads.
FAILS = [
    "synth.KeyOn(60, 100, t);",
    "synth.KeyOff(72, t);",
    "synth.KeyOnAtDspTime(60, 100, t);",
    "synth.ControlChange(7, 100, t);",
    "synth.AllNotesOff(true, t);",
    'synth.SetParameter("volume", -6f, t);',
    "context.KeyOn(60, 100, t);",
    "context.KeyOnAtFrame(t, 60, 100);",
    "context.KeyOff(72, frame);",
    "OrvikMixerSynth.KeyOn(0, 60, 100, t);",
    "OrvikMixerSynth.KeyOff(0, 60, t);",
    "OrvikMixerSynth.KeyOnAtDspTime(0, 60, 100, t);",
    "synth.PitchBend(8192, t);",
    "synth.PitchBendAtDspTime(8192, t);",
    "context.PitchBendAtFrame(t, 8192);",
    "context.PitchBend(8192, frame);",
    "OrvikMixerSynth.PitchBend(0, 8192, t);",
]

# Errors that say an argument does not fit the call; any other error
# means the line is broken in another way.
MISMATCH = ("CS1501", "CS1502", "CS1503")


def compile_lines(mcs, runtime, lines, folder):
    source = os.path.join(folder, "Script.cs")
    with open(source, "w", encoding="utf-8") as f:
        f.write(PRELUDE + "\n".join("        " + line for line in lines) + END)
    result = subprocess.run([mcs, "-nologo", "-target:library", "-r:" + runtime,
                             "-out:" + os.path.join(folder, "Script.dll"), source],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)
    return result.returncode == 0, result.stdout


def main(argv):
    mcs, runtime = argv[1], argv[2]
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        ok, output = compile_lines(mcs, runtime, COMPILES, folder)
        if not ok:
            print("lines that must compile did not:\n" + output, file=sys.stderr)
            return 1
        for line in FAILS:
            ok, output = compile_lines(mcs, runtime, [line], folder)
            if ok:
                print("compiles, but must not: " + line, file=sys.stderr)
                failures += 1
            elif not any(code in output for code in MISMATCH):
                print("fails for another reason than its arguments: " + line + "\n" + output, file=sys.stderr)
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
