#!/usr/bin/env bash
# The reliability run behind `make reliability`: every test configuration
# of `make test`, then each harness again with a longer budget, summed up
# in one table. Exits non-zero when any run failed or found something.
#
# Budgets (environment):
#   FUZZ_SECONDS     seconds per fuzzer                      (default 600)
#   THREAD_REPEATS   repetitions of the thread tests (TSan)  (default 20)
#   CYCLE_REPEATS    repetitions of the 10,000-cycle test    (default 5)
#   JOBS             parallel build jobs                     (default 2)
set -uo pipefail
cd "$(dirname "$0")/.."

FUZZ_SECONDS=${FUZZ_SECONDS:-600}
THREAD_REPEATS=${THREAD_REPEATS:-20}
CYCLE_REPEATS=${CYCLE_REPEATS:-5}
JOBS=${JOBS:-2}
LOGS=build/reliability
rm -rf "$LOGS" && mkdir -p "$LOGS"

failed=0
rows=()
row() { rows+=("$(printf '| %-28s | %-20s | %-36s | %-48s |' "$1" "$2" "$3" "$4")"); }
fail() { failed=1; echo "FAILED: $*" >&2; }

# The value of one ORVIK_FIGURE line in a log, summed over repetitions.
figure() { awk -v name="$1" '$1 == "ORVIK_FIGURE" && $2 == name { sum += $3; seen = 1 } END { print seen ? sum : "n/a" }' "$2"; }
# Bytes a LeakSanitizer report counts as leaked.
leaked_bytes() { awk '/SUMMARY: (Leak|Address)Sanitizer: [0-9]+ byte\(s\) leaked/ { sum += $3 } END { print sum + 0 }' "$1"; }
count() { grep -c "$1" "$2" || true; }

echo "== every configuration of make test (the fuzzers follow with their own budget)"
for target in test-x64 test-i686 test-asan test-tsan test-rtsan test-lifecycle; do
  if ! make --no-print-directory "$target" JOBS="$JOBS" > "$LOGS/$target.log" 2>&1; then
    fail "make $target (see $LOGS/$target.log)"
  fi
  summary=$(grep -Eo '[0-9]+ tests failed out of [0-9]+' "$LOGS/$target.log" | tail -1)
  row "make $target" "${target#test-}" "${summary##* } tests" "${summary%% tests*} failed"
done

echo "== processing grid and audio-path heap calls"
for config in x64 i686 asan; do
  log="$LOGS/grid-$config.log"
  build/$config/tests/reliability/reliability_tests --gtest_filter='ProcessingGrid*' > "$log" 2>&1 || fail "grid ($config)"
  row "processing grid" "$config" "$(figure grid_sessions "$log") sessions, $(figure grid_output_samples "$log") samples" \
      "$(figure grid_non_finite_samples "$log") non-finite, $(figure grid_subnormal_samples "$log") subnormal"
done
for config in x64 i686; do
  log="$LOGS/heap-$config.log"
  build/$config/tests/reliability/reliability_alloc_tests > "$log" 2>&1 || fail "audio-path heap calls ($config)"
  row "heap calls on the audio path" "$config" "$(figure audio_path_cells "$log") cells" \
      "$(figure audio_path_heap_calls "$log") mallocs + frees"
done

echo "== ThreadSanitizer, thread tests x$THREAD_REPEATS"
log="$LOGS/tsan-threads.log"
TSAN_OPTIONS=halt_on_error=0 build/tsan/tests/reliability/reliability_tests --gtest_filter='ThreadSafety*' \
  --gtest_repeat="$THREAD_REPEATS" > "$log" 2>&1 || fail "thread tests under ThreadSanitizer"
TSAN_OPTIONS=halt_on_error=0 build/tsan/tests/gui/gui_tests --gtest_filter='*SeveralThreads*' \
  --gtest_repeat="$THREAD_REPEATS" >> "$log" 2>&1 || fail "GUI list test under ThreadSanitizer"
reports=$(count 'WARNING: ThreadSanitizer' "$log")
[ "$reports" = 0 ] || fail "ThreadSanitizer reports"
row "ThreadSanitizer" "tsan (gcc)" "3 thread tests x $THREAD_REPEATS" "$reports reports"

echo "== RealtimeSanitizer over the grid"
log="$LOGS/rtsan.log"
# Without halting, so that every report is counted; the test that shows
# the sanitizer stops an allocation needs halting and runs in make test.
RTSAN_OPTIONS=halt_on_error=false build/rtsan/tests/reliability/reliability_realtime_tests \
  --gtest_filter='*OverTheGrid*' > "$log" 2>&1 || fail "RealtimeSanitizer run"
reports=$(count 'ERROR: RealtimeSanitizer' "$log")
[ "$reports" = 0 ] || fail "RealtimeSanitizer reports"
row "RealtimeSanitizer" "rtsan (clang-22)" \
    "$(figure rtsan_grid_cells "$log") cells, $(figure rtsan_steals "$log") steals" "$reports reports"

echo "== lifecycle x$CYCLE_REPEATS under LeakSanitizer and AddressSanitizer"
for config in lifecycle asan; do
  log="$LOGS/cycles-$config.log"
  LSAN_OPTIONS=exitcode=23 ASAN_OPTIONS=detect_leaks=1 build/$config/tests/reliability/reliability_lifecycle_tests \
    --gtest_repeat="$CYCLE_REPEATS" > "$log" 2>&1 || fail "lifecycle ($config)"
  growth=$(awk '$1 == "ORVIK_FIGURE" && $2 == "lifecycle_resident_growth_kib" && $3 > max { max = $3 } END { print max + 0 }' "$log")
  rss="resident +${growth} KiB"; [ "$config" = asan ] && rss="resident not judged (quarantine)"
  row "create/init/process/delete" "$config" "$(figure lifecycle_cycles "$log") cycles" \
      "$(leaked_bytes "$log") bytes leaked, $rss"
done

echo "== locale"
log="$LOGS/locale.log"
( cd build/x64 && ctest -R '^(generate_de_DE_locale|EntryPointLocaleTest\.)' --output-on-failure ) > "$log" 2>&1 \
  || fail "locale tests"
summary=$(grep -Eo '[0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
row "locale of entry points" "x64, de_DE.UTF-8" "${summary##* } tests (setup included)" "${summary%% tests*} failed"

echo "== fuzzers, $FUZZ_SECONDS s each"
make --no-print-directory fuzz-build JOBS="$JOBS" > "$LOGS/fuzz-build.log" 2>&1 || fail "fuzz build"
for name in json_decoder json_roundtrip entry_points mixer_entry_points midi_file; do
  log="$LOGS/fuzz-$name.log"
  ( cd build/fuzz && ctest -R "^fuzz_${name}_replay\$" --output-on-failure ) > "$LOGS/fuzz-$name-replay.log" 2>&1 \
    || fail "corpus replay of $name"
  ( cd build/fuzz && cmake -DORVIK_FUZZ_SECONDS="$FUZZ_SECONDS" . > /dev/null && \
    ctest -V -R "^fuzz_${name}_run\$" --timeout $((FUZZ_SECONDS + 300)) ) > "$log" 2>&1 \
    || fail "fuzzer $name"
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | awk '{ print $2 }' | tail -1)
  crashes=$(find "build/fuzz/fuzz/artifacts/$name" -type f 2>/dev/null | wc -l)
  row "fuzz $name" "clang-14 ASan+UBSan" "${execs:-?} execs in $FUZZ_SECONDS s" "$crashes crashes"
done
# Back to the bounded budget of make test.
( cd build/fuzz && cmake -DORVIK_FUZZ_SECONDS=60 . > /dev/null )

echo
printf '| %-28s | %-20s | %-36s | %-48s |\n' "Check" "Configuration" "Run" "Found"
printf '|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..30})" "$(printf -- '-%.0s' {1..22})" "$(printf -- '-%.0s' {1..38})" "$(printf -- '-%.0s' {1..50})"
printf '%s\n' "${rows[@]}"
echo
echo "Logs: $LOGS/"
[ "$failed" = 0 ] && echo "All reliability checks passed." || echo "Some reliability checks FAILED (see above)."
exit "$failed"
