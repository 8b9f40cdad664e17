#!/usr/bin/env bash
# Does all set-up (packages, configure, build) and compresses the bundled
# example site with the default engine data file into out/example, then shows
# the size of every file before and after.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$top"

scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target tscmd

target="$top/out/example"
build/default/bin/tscmd build/default/bin/Normal.tse examples/example.ls5 "$target"

echo
printf '%-28s %10s %10s\n' "file" "before" "after"
total_in=0
total_out=0
while IFS= read -r -d '' f; do
    rel="${f#"$top/examples/site/"}"
    in=$(stat -c %s "$f")
    out=$(stat -c %s "$target/$rel")
    total_in=$((total_in + in))
    total_out=$((total_out + out))
    printf '%-28s %10d %10d\n' "$rel" "$in" "$out"
done < <(find "$top/examples/site" -type f -print0 | sort -z)
printf '%-28s %10d %10d\n' "total" "$total_in" "$total_out"
echo "Output: $target"
