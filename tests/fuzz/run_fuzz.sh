#!/bin/sh
# Runs the examination fuzz target for SECONDS (default 20): first every
# committed regression input, then libFuzzer from a seed corpus made by the
# fixture script. Fails on a crash, a leak, a hang or a report that differs
# from the model; the failing input lands in build/fuzz/artifacts/.
set -eu
SECONDS_TO_RUN=${1:-20}
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
OUT=$ROOT/build/fuzz
TARGET=$OUT/fuzz_examine

make -s -C "$HERE" OUT="$OUT"

SEEDS=$OUT/seeds
rm -rf "$SEEDS" "$OUT/fixtures"
mkdir -p "$SEEDS" "$OUT/corpus" "$OUT/artifacts"
python3 "$ROOT/tests/fixtures/make_fixtures.py" "$OUT/fixtures"
for file in "$OUT"/fixtures/*/*; do
    cp "$file" "$SEEDS/$(basename "$(dirname "$file")")-$(basename "$file")"
done

set -- "$HERE"/regressions/*
if [ -e "$1" ]; then
    echo "replaying $# regression input(s)"
    "$TARGET" -runs=1 "$@"
fi

LOG=$OUT/fuzz.log
status=0
"$TARGET" -max_total_time="$SECONDS_TO_RUN" -max_len=8192 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$OUT/artifacts/" \
    "$OUT/corpus" "$SEEDS" >"$LOG" 2>&1 || status=$?
grep -E '^(stat::number_of_executed_units|stat::new_units_added)' "$LOG" || true
if [ "$status" -ne 0 ]; then
    tail -40 "$LOG"
    echo "fuzzing failed (exit $status); inputs in $OUT/artifacts/" >&2
    exit "$status"
fi
echo "no finding in $SECONDS_TO_RUN s"
