#!/usr/bin/env python3
"""Turns the benchmark suites' JSON output into one table for both builds.

Usage: report.py X64_DIR I686_DIR

Each directory holds run-*.json (orvik_bench, any number of rounds) and
memory.json (orvik_bench_memory). Timings are the median over every
repetition of every round; the derived rows and the target checks follow
from those medians.
"""
import glob
import json
import os
import statistics
import sys

def load_runs(directory):
    """Every repetition's figures, by benchmark run name."""
    samples = {}
    for path in sorted(glob.glob(os.path.join(directory, "run-*.json"))):
        with open(path) as f:
            data = json.load(f)
        for b in data["benchmarks"]:
            if b.get("run_type") != "iteration":
                continue
            samples.setdefault(b["run_name"], []).append(b)
    return samples


def load_memory(directory):
    path = os.path.join(directory, "memory.json")
    if not os.path.exists(path):
        return {}
    with open(path) as f:
        data = json.load(f)
    return {b["run_name"]: b for b in data["benchmarks"] if b.get("run_type") == "iteration"}


def ns_per_item(runs, name):
    """Median nanoseconds per item (sample, voice-sample or call)."""
    values = [1e9 / b["items_per_second"] for b in runs.get(name, []) if b.get("items_per_second")]
    return statistics.median(values) if values else None


def microseconds(runs, name):
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
    values = [b["real_time"] * scale[b["time_unit"]] for b in runs.get(name, [])]
    return statistics.median(values) if values else None


def median_counter(runs, name, key):
    values = [b[key] for b in runs.get(name, []) if key in b]
    return statistics.median(values) if values else None


def counter(memory, name, key):
    b = memory.get(name)
    return b.get(key) if b else None


def fmt(value, digits=2):
    return "-" if value is None else f"{value:.{digits}f}"


def ratio(a, b):
    return a / b if a is not None and b else None


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    runs = [load_runs(d) for d in sys.argv[1:3]]
    memory = [load_memory(d) for d in sys.argv[1:3]]
    rounds = [len(glob.glob(os.path.join(d, "run-*.json"))) for d in sys.argv[1:3]]
    reps = [max((len(v) for v in r.values()), default=0) for r in runs]

    rows = []  # (label, unit, x64 value, i686 value, digits)

    def timed(label, unit, name, per_item=True, digits=2):
        values = [ns_per_item(r, name) if per_item else microseconds(r, name) for r in runs]
        rows.append((label, unit, values[0], values[1], digits))
        return values

    def section(title):
        rows.append((title, None, None, None, 0))

    section("Oscillator (block 512)")
    osc = timed("  mydsp::compute, one instance", "ns/sample", "BM_OscillatorCompute")
    ref = timed("  reference loop", "ns/sample", "BM_ReferenceCompute")
    lanes = {}
    for v in (4, 16, 64):
        lanes[v] = timed(f"  {v} instances in lanes (computeInstances)", "ns/voice-sample",
                         f"BM_OscillatorLanes/voices:{v}")
    section("Voices (block 512)")
    alone = {}
    alloc = {}
    for v in (1, 4, 8, 16, 32, 64):
        alloc[v] = timed(f"  allocator compute, {v} sounding", "ns/voice-sample",
                         f"BM_AllocatorCompute/voices:{v}")
    for v in (8, 16, 32, 64):
        alone[v] = timed(f"  {v} oscillators one by one, no mixing", "ns/voice-sample",
                         f"BM_OscillatorVoices/voices:{v}")
    summed = {}
    for v in (1, 16, 64):
        summed[v] = timed(f"  reference loop per voice, summed, {v}", "ns/voice-sample",
                          f"BM_ReferenceVoicesSummed/voices:{v}")
    section("The buzz instrument (block 512)")
    buzz = timed("  BuzzVoice::compute, one voice", "ns/sample", "BM_BuzzVoiceCompute")
    buzz_ref = timed("  its reference model", "ns/sample", "BM_BuzzReferenceCompute")
    for v in (1, 16, 64):
        for fresh, label in ((0, "held"), (1, "fresh notes (each struck every 75 ms)")):
            timed(f"  allocator, {v} voice{'s' if v > 1 else ''}, {label}", "ns/voice-sample",
                  f"BM_BuzzVoices/voices:{v}/fresh:{fresh}")
    section("Orvik_process end to end (interleaved stereo)")
    process = {}
    for v in (1, 4):
        process[(512, v)] = timed(f"  {v} voice{'s' if v > 1 else ''}, block 512", "ns/voice-sample",
                                  f"BM_Process/block:512/voices:{v}")
    for block in (64, 256, 512, 1024):
        process[(block, 16)] = timed(f"  16 voices, block {block}", "ns/voice-sample",
                                     f"BM_Process/block:{block}/voices:16")
    process[(512, 64)] = timed("  64 voices, block 512", "ns/voice-sample", "BM_Process/block:512/voices:64")
    for v in (1, 16):
        timed(f"  {v} voice{'s' if v > 1 else ''}, volume moving every block", "ns/voice-sample",
              f"BM_ProcessGliding/block:512/voices:{v}")
    for v in (1, 16):
        timed(f"  {v} voice{'s' if v > 1 else ''}, pitch wheel moving every block", "ns/voice-sample",
              f"BM_ProcessBending/block:512/voices:{v}")
    fresh = {}
    for v in (1, 16, 64):
        fresh[v] = timed(f"  {v} voice{'s' if v > 1 else ''}, fresh notes (each struck every 75 ms)", "ns/voice-sample",
                         f"BM_ProcessFreshNotes/voices:{v}")
    released = {}
    for v in (1, 16, 64):
        released[v] = timed(f"  {v} note{'s' if v > 1 else ''} released and struck every 96 ms, 50 ms fade",
                            "ns/voice-sample", f"BM_ProcessReleases/notes:{v}/fading:1")
    timed("  16 notes, the same with release 0 (stolen, not faded)", "ns/voice-sample",
          "BM_ProcessReleases/notes:16/fading:0")
    mixer_synth = timed("  \"Orvik Synth\" process, 16 voices, block 512", "ns/voice-sample",
                        "BM_MixerSynthProcess/block:512/voices:16")
    silent = timed("  no voice sounding: the exchange, block 512", "ns/frame", "BM_ProcessSilent")
    for channels in (2, 6, 8):
        timed(f"  1 voice into {channels} host channels, block 512", "ns/frame", f"BM_ProcessSurround/channels:{channels}")
    straight = {}
    for v in (1, 16, 64):
        straight[v] = timed(f"  straightforward loop end to end, {v}", "ns/voice-sample",
                            f"BM_ReferenceProcess/voices:{v}")
    section("Subnormal input, 16 voices, block 512")
    for subnormal, flushed, label in ((0, 0, "noise, caller's mode"), (1, 0, "subnormal, caller's mode"),
                                      (0, 1, "noise, Orvik_process"), (1, 1, "subnormal, Orvik_process")):
        timed(f"  {label}", "ns/voice-sample", f"BM_ProcessSubnormalInput/subnormal:{subnormal}/flushed:{flushed}")
    section("Host calls")
    timed("  key-on (free voice)", "ns/call", "BM_KeyOn/manual_time")
    timed("  key-off", "ns/call", "BM_KeyOff/manual_time")
    timed("  parameter write", "ns/call", "BM_SetParameter")
    timed("  pitch wheel, 16 notes sounding", "ns/call", "BM_PitchWheel")
    section("Context (block size 512)")
    create = {}
    for v in (1, 16, 64):
        create[v] = timed(f"  create + init, {v} voices", "us", f"BM_ContextCreateInit/voices:{v}/manual_time",
                          per_item=False, digits=1)
    for v in (1, 16, 64):
        timed(f"  create + init + delete, {v} voices", "us", f"BM_ContextLifecycle/voices:{v}",
              per_item=False, digits=1)
    live = {}
    for v in (1, 16, 64):
        name = f"BM_ContextMemory/voices:{v}/iterations:20"
        values = [counter(m, name, "allocations") for m in memory]
        rows.append((f"  heap calls, {v} voices (new+init+delete)", "calls", values[0], values[1], 0))
        values = [counter(m, name, "bytes_allocated") for m in memory]
        rows.append((f"  bytes allocated, {v} voices", "bytes", values[0], values[1], 0))
        live[v] = [counter(m, name, "bytes_live") for m in memory]
        rows.append((f"  heap held while alive, {v} voices", "bytes", live[v][0], live[v][1], 0))

    print(f"Orvik benchmarks: medians over {reps[0]} (x86-64) and {reps[1]} (i686) runs of each "
          f"benchmark in {rounds[0]} and {rounds[1]} rounds")
    print()
    header = f"{'':46} {'unit':>16} {'x86-64':>10} {'i686':>10} {'i686/x64':>9}"
    print(header)
    print("-" * len(header))
    for label, unit, a, b, digits in rows:
        if unit is None:
            print(label)
            continue
        print(f"{label:46} {unit:>16} {fmt(a, digits):>10} {fmt(b, digits):>10} {fmt(ratio(b, a)):>9}")

    print()
    print("Derived figures and targets")
    print("-" * len(header))
    checks = []

    def derived(label, values, digits=2, limit=None, unit="", names=("x86-64", "i686"), checked=None):
        """`checked`: how many of the values (from the first) the limit applies to; all by default."""
        shown = "  ".join(f"{name} {fmt(v, digits)}{unit}" for name, v in zip(names, values))
        verdict = ""
        if limit is not None:
            ok = all(v is not None and v <= limit for v in values[:checked])
            verdict = "met" if ok else "NOT MET"
            checks.append(ok)
        print(f"  {label:76} {shown:30} {verdict}")

    derived("oscillator speed-up over the reference loop (x)", [ratio(r, o) for r, o in zip(ref, osc)])
    derived("buzz voice against its reference model (x)", [ratio(r, b) for r, b in zip(buzz_ref, buzz)])
    derived("16 voices in lanes: speed-up over one by one (x)", [ratio(a, l) for a, l in zip(alone[16], lanes[16])])
    # The speed targets are x86-64's; i686 is held to its ratio below.
    derived("1 voice: Orvik_process / straightforward loop end to end (x86-64 <= 0.30)",
            [ratio(p, r) for p, r in zip(process[(512, 1)], straight[1])], limit=0.30, checked=1)
    derived("16 voices: Orvik_process / straightforward loop end to end (x86-64 <= 0.22)",
            [ratio(p, r) for p, r in zip(process[(512, 16)], straight[16])], limit=0.22, checked=1)
    derived("64 voices: Orvik_process / plain reference loop (x86-64 <= 0.20)",
            [ratio(p, r) for p, r in zip(process[(512, 64)], ref)], limit=0.20, checked=1)
    derived("16 voices: \"Orvik Synth\" process / Orvik_process, block 512 (x86-64 <= 1.05)",
            [ratio(m, p) for m, p in zip(mixer_synth, process[(512, 16)])], limit=1.05, checked=1)
    # Each regime against held notes of the same count, in the same run.
    for v in (1, 16, 64):
        derived(f"{v} voice{'s' if v > 1 else ''}: fresh notes / held notes (x)",
                [ratio(f, h) for f, h in zip(fresh[v], process[(512, v)])])
    for v, limit in ((1, 4.5), (16, 2.0), (64, 2.0)):
        derived(f"{v} note{'s' if v > 1 else ''} released and struck every 96 ms / held notes (<= {limit})",
                [ratio(r, h) for r, h in zip(released[v], process[(512, v)])], limit=limit)
    for v in (1, 16, 64):
        i686_vs_x64 = ratio(process[(512, v)][1], process[(512, v)][0])
        derived(f"i686 / x86-64, {v}-voice Orvik_process per voice-sample (<= 1.2)", [i686_vs_x64],
                limit=1.2, names=("i686/x86-64",))
    for v in (8, 32, 64):
        overhead = [median_counter(r, f"BM_MixingOverhead/voices:{v}/released:0/manual_time", "overhead_percent")
                    for r in runs]
        derived(f"mixing on top of the voices' own compute in lanes, {v} voices (<= 10%)", overhead, digits=1,
                limit=10.0, unit="%")
    for v in (8, 32, 64):
        overhead = [median_counter(r, f"BM_MixingOverhead/voices:{v}/released:1/manual_time", "overhead_percent")
                    for r in runs]
        derived(f"the same, {v} voices released and sounding on, their peaks measured", overhead, digits=1, unit="%")
    derived("create + init, 16 voices (< 100 us)", create[16], digits=1, limit=100.0, unit=" us")
    for v in (1, 16, 64):
        budget = 64 * 1024 + 2048 * v
        derived(f"heap held by a {v}-voice context (<= {budget} bytes)", live[v], digits=0, limit=budget)
    load = [None if t is None else 100.0 * t * 64 * 48000 / 1e9 for t in process[(512, 64)]]
    derived("real-time load: 64 voices at 48 kHz, share of one core", load, digits=1, unit="%")
    print()
    print("all targets met" if all(checks) else "some targets NOT met (see above)")


if __name__ == "__main__":
    main()
