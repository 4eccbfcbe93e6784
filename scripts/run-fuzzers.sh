#!/usr/bin/env bash
# Runs every built fuzz target for a bounded time, each from an empty scratch corpus
# seeded by fuzz/corpus/<target>/ when that folder exists. The targets run side by side, one
# per core, each printing its lines when it ends; a target that finds a fault prints the end of
# its report and fails the run.
set -euo pipefail
dir=$1
seconds=$2
root="$(cd "$(dirname "$0")/.." && pwd)"
shopt -s nullglob
targets=("$dir"/*_fuzz)
if [ "${#targets[@]}" -eq 0 ]; then
    echo "no fuzz targets built"
    exit 0
fi

run_one() {
    local target=$1 name scratch output rc=0
    name=$(basename "$target")
    scratch=$(mktemp -d)
    output=$(mktemp)
    local seeds=()
    [ -d "$root/fuzz/corpus/$name" ] && seeds=("$root/fuzz/corpus/$name")
    "$target" -max_total_time="$seconds" -print_final_stats=0 "$scratch" "${seeds[@]}" >"$output" 2>&1 || rc=$?
    if [ "$rc" -eq 0 ]; then
        printf '=== fuzz: %s for %ss\n%s\n' "$name" "$seconds" "$(tail -n 3 "$output")"
    else
        printf '=== fuzz: %s for %ss FAILED (%s)\n%s\n' "$name" "$seconds" "$rc" "$(tail -n 40 "$output")"
    fi
    rm -rf "$scratch" "$output"
    return "$rc"
}
export -f run_one
export root seconds

# xargs exits non-zero when any target did.
printf '%s\0' "${targets[@]}" | xargs -0 -n 1 -P "$(nproc)" bash -c 'run_one "$1"' _
