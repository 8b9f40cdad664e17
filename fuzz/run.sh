#!/usr/bin/env bash
# Runs the fuzz targets one after another for a fixed time each and fails when
# any of them finds a crash, a hang, a leak or a sanitizer report.
#   fuzz/run.sh [-t seconds] [-o timeout] [-s seed] [target...]
# -t: seconds per target (default 30); -s: libFuzzer's random seed (default:
# a new one each run; CI fixes it, so that a run takes the same paths again);
# -o: wall-clock seconds after which libFuzzer stops an input that never ends
# (default 60). An input that takes more than a second of CPU time per 100 KB
# (four for the compress target, whose engine scripts run at every tag)
# fails inside the target (TCpuBudget), so a busy machine (or a low priority)
# does not turn fast inputs into hangs. Without targets, every *_fuzz program
# of build/fuzz/bin runs. Build them first with the "fuzz" preset. The corpus
# each target grows is kept in build/fuzz/corpus/<target> for the next run;
# the seeds (made afresh by fuzz/make-seeds.sh in build/fuzz/seeds) and the
# saved regression inputs (fuzz/regressions/<target>) are read too. A failing
# input is written to build/fuzz/artifacts/<target>/, the whole log to
# build/fuzz/logs/<target>.log.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$top/build/fuzz"
seconds=30
hang=60
seed=()
while getopts "t:o:s:" opt; do
    case "$opt" in
    t) seconds="$OPTARG" ;;
    o) hang="$OPTARG" ;;
    s) seed=(-seed="$OPTARG") ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for program in "$build"/bin/*_fuzz; do
        targets+=("$(basename "$program" _fuzz)")
    done
fi
if [ ${#targets[@]} -eq 0 ]; then
    echo "No fuzz targets in $build/bin: build them with the fuzz preset first." >&2
    exit 2
fi
"$top/fuzz/make-seeds.sh" "$build/seeds" >/dev/null

failed=()
for target in "${targets[@]}"; do
    program="$build/bin/${target}_fuzz"
    corpus="$build/corpus/$target"
    artifacts="$build/artifacts/$target"
    log="$build/logs/$target.log"
    mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
    inputs=("$corpus")
    for extra in "$build/seeds/$target" "$top/fuzz/regressions/$target"; do
        [ -d "$extra" ] && inputs+=("$extra")
    done
    echo "== $target: $seconds s"
    if "$program" -max_total_time="$seconds" -timeout="$hang" -rss_limit_mb=2048 "${seed[@]}" \
        -print_final_stats=1 -artifact_prefix="$artifacts/" "${inputs[@]}" >"$log" 2>&1; then
        grep -E '^#[0-9]+[[:space:]]+DONE' "$log" || true
    else
        failed+=("$target")
        grep -E 'ERROR|SUMMARY|Test unit written|fuzz property' "$log" || tail -20 "$log"
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "Fuzz targets that failed: ${failed[*]} (logs in $build/logs)" >&2
    exit 1
fi
