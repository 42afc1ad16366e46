#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a set time, one after the other, then
# prints executions, speed, findings and corpus size per target.
#
#   scripts/fuzz.sh [seconds per target, default 60] [target ...]
#
# New inputs go to build/fuzz/corpus/<target> (the seed corpus in fuzz/corpus stays as it is);
# crashes are saved as build/fuzz/findings/<target>/crash-* and reproduce with
# `build/fuzz/fuzz/<target> <file>`. Run it at low priority on a shared machine: nice -n 10.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(strings_table string_format json_defaults)

scripts/install-deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null

build=build/fuzz
# The defaults target writes, syncs and renames a file per input: keep that in memory when we can.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
summary=()
for t in "${targets[@]}"; do
  work="$build/corpus/$t"
  findings="$build/findings/$t"
  mkdir -p "$work" "$findings"
  log="$build/fuzz-$t.log"
  echo "== $t: ${seconds}s"
  # -fork keeps going after a crash so one finding does not end the run; the crashes are counted.
  set +e
  "$build/fuzz/$t" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$findings/" \
    -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    "$work" "fuzz/corpus/$t" >"$log" 2>&1
  set -e
  # In fork mode the parent prints one status line per job; the last one has the totals:
  # "#258823: cov: 481 ft: 1194 corp: 226 exec/s 23846 oom/timeout/crash: 0/0/0 time: 12s ..."
  last=$(grep -E '^#[0-9]+: cov: ' "$log" | tail -n 1 || true)
  execs=$(sed -nE 's/^#([0-9]+): .*/\1/p' <<<"$last")
  execs=${execs:-0}
  # The status line's own exec/s is the last job's; the whole run's rate is worked out here.
  rate=$(( execs / (seconds > 0 ? seconds : 1) ))
  crashes=$(find "$findings" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  corpus=$(find "$work" -maxdepth 1 -type f | wc -l)
  line=$(printf '%-14s %12s executions  %8s exec/s  %3s findings  corpus %6s inputs' \
    "$t" "$execs" "$rate" "$crashes" "$corpus")
  echo "$line"
  summary+=("$line")
done
echo
echo "Fuzzing, ${seconds}s per target:"
printf '%s\n' "${summary[@]}"
