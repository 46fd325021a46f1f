#!/usr/bin/env bash
# The engine's speed in the Windows build (under Wine, which adds nothing to pure computation)
# beside the Linux build's, scenario by scenario and on each SIMD path. Both run the same
# benchmark on the same harness (engine_bench_mini), pinned to one core. Each benchmark runs in
# both builds back to back, in rounds, the first build alternating from round to round, so
# that a change in what the rest of the machine does falls on both alike. The table gives each
# build's median over the rounds and the median of the rounds' ratios, with the ratio of the
# two builds' fastest rounds beside it. Builds nothing: give it two build folders where
# engine_bench_mini is built.
#
# usage: windows_vs_linux.sh LINUX_BUILD_DIR WINDOWS_BUILD_DIR [ROUNDS] [FILTER]
#   ROUNDS  how many rounds (default 5)
#   FILTER  a benchmark name regex (default: all)
# environment: BENCH_CORE, the one core both runs are pinned to (default 14);
#              BENCH_MIN_TIME, the seconds each benchmark runs at least (default 0.5).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 2 ] || { sed -n '11,15p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }
linux_exe=$1/bench/engine_bench_mini
windows_exe=$2/bench/engine_bench_mini.exe
rounds=${3:-5}
filter=${4:-.}
core=${BENCH_CORE:-14}
min_time=${BENCH_MIN_TIME:-0.5}
for exe in "$linux_exe" "$windows_exe"; do
  [ -f "$exe" ] || { echo "no $exe: build engine_bench_mini there first" >&2; exit 1; }
done

# Wine's own processes (its server and the services it starts with a prefix) must not share the
# benchmark's core: pinned beside it they take tens of thousands of context switches from it.
# So the runs get a prefix of their own, whose server is started first, unpinned, and stays up
# between the runs; it is stopped at the end. Nothing else uses that prefix.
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

# One benchmark in one build; prints "BUILD ROUND NAME NS_PER_SAMPLE" (nothing if it was
# skipped: the processor does not run that path).
run_one() {
  local build=$1 round=$2 name=$3 out
  if [ "$build" = linux ]; then
    out=$(taskset -c "$core" "$linux_exe" --benchmark_filter="^$name\$" --benchmark_min_time="$min_time")
  else
    out=$(taskset -c "$core" "$here/../scripts/wine-run.sh" "$windows_exe" --benchmark_filter="^$name\$" \
      --benchmark_min_time="$min_time" | tr -d '\r')
  fi
  printf '%s\n' "$out" | awk -v build="$build" -v round="$round" '
    $1 ~ /^BM_/ { for (i = 2; i <= NF; ++i) if ($i ~ /^per_sample=/) { sub(/^per_sample=/, "", $i); print build, round, $1, $i * 1e9 } }'
}

# The benchmarks' names, from a run too short to measure anything.
names=$("$linux_exe" --benchmark_filter="$filter" --benchmark_min_time=0 | awk '$1 ~ /^BM_/ && $2 != "ERROR:" { print $1 }')
[ -n "$names" ] || { echo "no benchmark matches $filter" >&2; exit 1; }
for round in $(seq 1 "$rounds"); do
  echo "round $round of $rounds" >&2
  for name in $names; do
    if [ $((round % 2)) = 1 ]; then
      run_one linux "$round" "$name"; run_one windows "$round" "$name"
    else
      run_one windows "$round" "$name"; run_one linux "$round" "$name"
    fi
  done
done > "$dir/all"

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
  {
    if (!($3 in seen)) { seen[$3] = 1; order[++count] = $3 }
    runs[$1, $3] = runs[$1, $3] " " $4
    figure[$1, $2, $3] = $4
  }
  END {
    printf "%-11s %-5s %5s %16s %18s %7s %10s\n", "scenario", "path", "block", "Linux ns/sample", "Windows ns/sample", "ratio",
           "min ratio"
    worst = 0; worst_min = 0
    for (k = 1; k <= count; ++k) {
      name = order[k]
      split(name, part, "/")
      sub(/^BM_/, "", part[1]); sub(/^block:/, "", part[2]); sub(/^path:/, "", part[3])
      path = part[3] == 0 ? "SSE2" : "AVX2"
      ratios = ""
      for (r = 1; r <= rounds; ++r)
        if (figure["linux", r, name] > 0 && figure["windows", r, name] > 0) ratios = ratios " " figure["windows", r, name] / figure["linux", r, name]
      ratio = median(ratios)
      min_ratio = minimum(runs["windows", name]) / minimum(runs["linux", name])
      if (ratio > worst) worst = ratio
      if (min_ratio > worst_min) worst_min = min_ratio
      printf "%-11s %-5s %5s %16.3f %18.3f %7.3f %10.3f\n", part[1], path, part[2], median(runs["linux", name]),
             median(runs["windows", name]), ratio, min_ratio
    }
    printf "worst: %.3f of the rounds'"'"' ratios, %.3f of the fastest rounds (Windows over Linux, %d rounds)\n", worst, worst_min,
           rounds
  }' rounds="$rounds" "$dir/all"
