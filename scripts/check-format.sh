#!/usr/bin/env bash
# Fails, naming the files, when a tracked C++ file differs from what clang-format makes of it with
# the project's .clang-format; `clang-format -i` on those files mends them. The files are checked
# in batches, one per core.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find apps bench fuzz src tests -name '*.cpp' -o -name '*.h')
command -v clang-format >/dev/null || {
    echo "check-format: clang-format is not installed" >&2
    exit 2
}
report=$(mktemp)
trap 'rm -f "$report"' EXIT
# --Werror makes clang-format fail on a file it would change, naming it in a warning line; a
# batch that fails without naming any file failed for another reason.
status=0
printf '%s\0' "${files[@]}" |
    xargs -0 -n 40 -P "$(nproc)" clang-format --dry-run --Werror >/dev/null 2>"$report" || status=$?
mapfile -t unformatted < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' "$report" | sort -u)
if [ "${#unformatted[@]}" -gt 0 ]; then
    echo "check-format: not formatted with clang-format:" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
fi
if [ "$status" -ne 0 ]; then
    echo "check-format: clang-format failed:" >&2
    head -n 20 "$report" >&2
    exit 2
fi
echo "check-format: ${#files[@]} files formatted"
