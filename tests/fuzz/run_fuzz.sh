#!/bin/sh
# Runs each fuzz target for SECONDS (default 20): first every committed
# regression input, then libFuzzer from a seed corpus made by our scripts:
#   fuzz_examine  the checker's examination (seeds: the fixture files)
#   fuzz_decode   the library's LZH decoder (seeds: tests/fuzz/decode_seeds.py)
# Fails on a crash, a leak, a hang or a report that differs from the
# target's model; the failing input lands in build/fuzz/artifacts/.
set -eu
SECONDS_TO_RUN=${1:-20}
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
OUT=$ROOT/build/fuzz

make -s -C "$HERE" OUT="$OUT"

# run_target NAME SEEDS REGRESSIONS MAX_LEN
run_target() {
    target=$OUT/$1
    seeds=$2
    regressions=$3
    mkdir -p "$OUT/corpus-$1" "$OUT/artifacts"
    set -- "$regressions"/*
    if [ -e "$1" ]; then
        echo "$target: replaying $# regression input(s)"
        "$target" -runs=1 "$@"
    fi
    log=$OUT/$(basename "$target").log
    status=0
    "$target" -max_total_time="$SECONDS_TO_RUN" -max_len="$MAX_LEN" -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$OUT/artifacts/" \
        "$OUT/corpus-$(basename "$target")" "$seeds" >"$log" 2>&1 || status=$?
    echo "$(basename "$target"):"
    grep -E '^(stat::number_of_executed_units|stat::new_units_added)' "$log" || true
    if [ "$status" -ne 0 ]; then
        tail -40 "$log"
        echo "fuzzing failed (exit $status); inputs in $OUT/artifacts/" >&2
        exit "$status"
    fi
}

SEEDS=$OUT/seeds
rm -rf "$SEEDS" "$OUT/fixtures" "$OUT/decode-seeds"
mkdir -p "$SEEDS"
python3 "$ROOT/tests/fixtures/make_fixtures.py" "$OUT/fixtures"
for file in "$OUT"/fixtures/*/*; do
    cp "$file" "$SEEDS/$(basename "$(dirname "$file")")-$(basename "$file")"
done
python3 "$HERE/decode_seeds.py" "$OUT/decode-seeds"

MAX_LEN=8192 run_target fuzz_examine "$SEEDS" "$HERE/regressions"
MAX_LEN=16384 run_target fuzz_decode "$OUT/decode-seeds" "$HERE/regressions-decode"
echo "no finding in $SECONDS_TO_RUN s per target"
