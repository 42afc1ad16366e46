#!/usr/bin/env bash
# Runs the X11 tests N times in a row (default 10) while every core is kept busy with other
# work, and says which tests failed in which run. A test that only passes on an idle machine is
# a test that waits on luck; this is how to find it. Extra arguments go to ctest (a -R filter,
# say).
#
#   scripts/stress-x11.sh [N] [ctest arguments...]
set -uo pipefail
cd "$(dirname "$0")/.."

runs=10
if [[ $# -gt 0 && $1 =~ ^[0-9]+$ ]]; then
    runs=$1
    shift
fi

scripts/install-deps.sh
cmake --preset default >/dev/null && cmake --build --preset default || exit 1

# One busy loop per core, at the same priority as the tests.
load=()
for _ in $(seq "$(nproc)"); do
    (while :; do :; done) &
    load+=($!)
done
trap 'kill "${load[@]}" 2>/dev/null' EXIT

logs=$(mktemp -d)
failedRuns=0
declare -A failures=()
start=$SECONDS
for run in $(seq "$runs"); do
    log="$logs/run-$run.log"
    runStart=$SECONDS
    if ctest --preset default -L x11 --output-on-failure "$@" >"$log" 2>&1; then
        echo "run $run/$runs: passed in $((SECONDS - runStart)) s"
    else
        failedRuns=$((failedRuns + 1))
        echo "run $run/$runs: FAILED in $((SECONDS - runStart)) s (log: $log)"
        while read -r name; do
            failures[$name]=$((${failures[$name]:-0} + 1))
            echo "    $name"
        done < <(sed -n '/The following tests FAILED:/,$p' "$log" | grep -E '^\s*[0-9]+ - ' |
            sed -E 's/^\s*[0-9]+ - (.*) \([^)]*\)$/\1/')
    fi
done

echo
echo "$runs runs of the X11 tests with $(nproc) busy loops beside them, $((SECONDS - start)) s in all:"
echo "failed runs: $failedRuns"
for name in "${!failures[@]}"; do echo "  ${failures[$name]}x $name"; done
[[ $failedRuns -eq 0 ]]
