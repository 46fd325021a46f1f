#!/usr/bin/env bash
# The engine's speed in the Windows build (under Wine, which adds nothing to pure computation)
# beside the Linux build's, scenario by scenario and on each SIMD path. Both run the same
# benchmark on the same harness (engine_bench_mini), one after the other in rounds, so that
# whatever the machine does meanwhile falls on both alike; each figure is the median of the
# rounds, and the ratio of the two builds' fastest rounds stands beside theirs. Builds nothing:
# give it two build folders where engine_bench_mini is built.
#
# usage: windows_vs_linux.sh LINUX_BUILD_DIR WINDOWS_BUILD_DIR [ROUNDS] [FILTER]
#   ROUNDS  how many Linux-then-Windows rounds (default 5)
#   FILTER  a benchmark name regex (default: all)
# environment: BENCH_CORE, the one core both runs are pinned to (default 14);
#              BENCH_MIN_TIME, the seconds each benchmark runs at least (default 0.5).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 2 ] || { sed -n '9,13p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }
linux_exe=$1/bench/engine_bench_mini
windows_exe=$2/bench/engine_bench_mini.exe
rounds=${3:-5}
filter=${4:-.}
core=${BENCH_CORE:-14}
min_time=${BENCH_MIN_TIME:-0.5}
for exe in "$linux_exe" "$windows_exe"; do
  [ -x "$exe" ] || [ -f "$exe" ] || { echo "no $exe: build engine_bench_mini there first" >&2; exit 1; }
done

# Wine's own processes (its server and the services it starts with a prefix) must not share the
# benchmark's core: pinned beside it they take tens of thousands of context switches from it.
# So the runs get a prefix of their own, whose server is started first, unpinned, and stays up
# between the rounds; it is stopped at the end. Nothing else uses that prefix.
export WINEPREFIX=${BENCH_WINEPREFIX:-$HOME/.local/share/yawpa-bench-wineprefix}
wineserver=$(command -v wineserver || true)
[ -n "$wineserver" ] || wineserver=/usr/lib/wine/wineserver
dir=$(mktemp -d)
trap '"$wineserver" -k 2>/dev/null || true; rm -rf "$dir"' EXIT
"$here/../scripts/wine-run.sh" "$windows_exe" --benchmark_filter='^$' > /dev/null  # creates the prefix
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w
"$wineserver" -p
"$here/../scripts/wine-run.sh" "$windows_exe" --benchmark_filter='^$' > /dev/null
args=(--benchmark_filter="$filter" --benchmark_min_time="$min_time")
for round in $(seq 1 "$rounds"); do
  echo "round $round of $rounds: Linux" >&2
  taskset -c "$core" "$linux_exe" "${args[@]}" > "$dir/linux.$round"
  echo "round $round of $rounds: Windows" >&2
  taskset -c "$core" "$here/../scripts/wine-run.sh" "$windows_exe" "${args[@]}" | tr -d '\r' > "$dir/windows.$round"
done

# Each output line: the benchmark's name, then counters; per_sample is in seconds.
cat "$dir"/linux.* | sed 's/^/linux /' > "$dir/all"
cat "$dir"/windows.* | sed 's/^/windows /' >> "$dir/all"
awk '
  function sorted(list, v,    n, i, j, t) {
    n = split(list, v, " ")
    for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (v[j] + 0 < v[i] + 0) { t = v[i]; v[i] = v[j]; v[j] = t }
    return n
  }
  function median(list,    v, n) {
    n = sorted(list, v)
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  function minimum(list,    v) { sorted(list, v); return v[1] }
  $2 ~ /^BM_/ {
    figure = ""
    for (i = 3; i <= NF; ++i) if ($i ~ /^per_sample=/) { sub(/^per_sample=/, "", $i); figure = $i * 1e9 }
    if (figure == "") next  # skipped: this processor does not run that path
    if (!($2 in seen)) { seen[$2] = 1; order[++count] = $2 }
    runs[$1, $2] = runs[$1, $2] " " figure
  }
  END {
    printf "%-11s %-5s %5s %16s %18s %7s %10s\n", "scenario", "path", "block", "Linux ns/sample", "Windows ns/sample", "ratio", "min ratio"
    worst = 0; worst_min = 0
    for (k = 1; k <= count; ++k) {
      name = order[k]
      split(name, part, "/")
      sub(/^BM_/, "", part[1]); sub(/^block:/, "", part[2]); sub(/^path:/, "", part[3])
      path = part[3] == 0 ? "SSE2" : "AVX2"
      l = median(runs["linux", name]); w = median(runs["windows", name])
      ratio = l > 0 ? w / l : 0
      min_ratio = minimum(runs["windows", name]) / minimum(runs["linux", name])
      if (ratio > worst) worst = ratio
      if (min_ratio > worst_min) worst_min = min_ratio
      printf "%-11s %-5s %5s %16.3f %18.3f %7.3f %10.3f\n", part[1], path, part[2], l, w, ratio, min_ratio
    }
    printf "worst ratio %.3f of the medians, %.3f of the minima (Windows over Linux, %d rounds)\n", worst, worst_min, rounds
  }' rounds="$rounds" "$dir/all"
