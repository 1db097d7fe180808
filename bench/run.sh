#!/usr/bin/env bash
# Runs both builds' benchmark suites in alternating rounds, so that a busy
# spell on the machine falls on both alike, then prints the table.
# Usage: bench/run.sh X64_DIR I686_DIR
# Environment: BENCH_ROUNDS (3), BENCH_REPETITIONS (5), BENCH_MIN_TIME (0.1 s).
set -euo pipefail
x64="$1"
i686="$2"
rounds="${BENCH_ROUNDS:-3}"
flags=(--benchmark_repetitions="${BENCH_REPETITIONS:-5}"
       --benchmark_min_time="${BENCH_MIN_TIME:-0.1}"
       --benchmark_enable_random_interleaving=true
       --benchmark_out_format=json)

for dir in "$x64" "$i686"; do
  rm -f "$dir"/run-*.json "$dir"/memory.json
  "$dir/bench/orvik_bench_memory" --benchmark_out="$dir/memory.json" --benchmark_out_format=json \
    > "$dir/memory.log" 2>&1
done
for round in $(seq 1 "$rounds"); do
  for dir in "$x64" "$i686"; do
    echo "benchmark round $round of $rounds: $dir" >&2
    "$dir/bench/orvik_bench" "${flags[@]}" --benchmark_out="$dir/run-$round.json" > "$dir/run-$round.log" 2>&1
  done
done
python3 "$(dirname "$0")/report.py" "$x64" "$i686"
