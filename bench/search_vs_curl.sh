#!/usr/bin/env bash
# The cost of `tolv --json memories search q` next to curl fetching and printing the same reply from
# the same loopback server, run side by side.
# Usage: bench/search_vs_curl.sh [path to tolv] [runs]
# Build tolv for release first: cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tolv=${1:-$root/build-rel/tolv}
runs=${2:-300}
source "$root/bench/canned_server.sh"

# A search reply of ten hits, about the size a real one has.
{
  printf '{"memories":['
  for ((i = 0; i < 10; i++)); do
    ((i > 0)) && printf ','
    printf '{"id":"mem-%d","title":"Release notes %d","content":"%s","importance":0.%d,' "$i" "$i" \
      "We ship the release notes with every build; this memory records decision $i and why it was taken." "$i"
    printf '"source":"cli","unit_type":"decision","labels":["release","notes"],"created_at":"2024-05-0%dT12:00:00Z",' \
      "$((i % 9 + 1))"
    printf '"space_id":"default","metadata":{"similarity_score":0.%d}}' "$((9 - i))"
  done
  printf '],"search_metadata":{"total_found":10,"search_mode":"hybrid"}}'
} >"$work/reply.json"

start_canned_server "$work/reply.json"
url="$base/memories/search?q=q&limit=10&mode=fast"

# Both must succeed once before they are timed.
"$tolv" --json --api-url "$base" memories search q >/dev/null
curl -s "$url" >/dev/null

# The machine may be busy with other work, so the two commands take turns run by run (each going
# first every other time) and every run is timed on its own with $EPOCHREALTIME, which costs no
# process: a change of load then weighs on both alike, and the median shrugs off the runs that a
# neighbour's burst slowed down. CPU time (user + system of the finished children, from `times`) is
# the cost of the runs whatever the load.
#
# Total user + system milliseconds of this shell's finished children so far, in $cpu. Builtins only,
# so that measuring starts no process of its own; `times` prints "XmY.ZZZs" figures, children last.
cpu_now() {
  local user sys minutes seconds
  times >"$work/times"
  { read -r _; read -r user sys; } <"$work/times"
  minutes=${user%%m*}; seconds=${user#*m}; seconds=${seconds%s}; cpu=$((minutes * 60000 + 10#${seconds/./}))
  minutes=${sys%%m*}; seconds=${sys#*m}; seconds=${seconds%s}; cpu=$((cpu + minutes * 60000 + 10#${seconds/./}))
}
# Microseconds since the epoch, from $EPOCHREALTIME ("seconds.micros").
now_us() { local t=${EPOCHREALTIME/./}; now=$((10#$t)); }
run_tolv() { "$tolv" --json --api-url "$base" memories search q >/dev/null; }
run_curl() { curl -s "$url" >/dev/null; }

: >"$work/tolv.us"; : >"$work/curl.us"
cpu_tolv=0 cpu_curl=0
for ((i = 0; i < runs; i++)); do
  if ((i % 2 == 0)); then order="tolv curl"; else order="curl tolv"; fi
  for which in $order; do
    cpu_now; c0=$cpu; now_us; t0=$now
    "run_$which"
    now_us; t1=$now; cpu_now
    echo $((t1 - t0)) >>"$work/$which.us"  # builtin echo: no process
    if [[ $which == tolv ]]; then cpu_tolv=$((cpu_tolv + cpu - c0)); else cpu_curl=$((cpu_curl + cpu - c0)); fi
  done
done

# Median and mean, in milliseconds, of one file of microsecond figures.
stats() { sort -n "$1" | awk '{ v[NR] = $1; sum += $1 } END {
  m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
  printf "%.3f %.3f\n", m / 1000, sum / NR / 1000 }'; }
read -r tolv_median tolv_mean < <(stats "$work/tolv.us")
read -r curl_median curl_mean < <(stats "$work/curl.us")

echo "$runs runs each against $base, taking turns (load: $(cut -d' ' -f1-3 /proc/loadavg))"
printf 'wall, median: tolv %s ms  curl %s ms  ratio %.2f\n' "$tolv_median" "$curl_median" \
  "$(echo "scale=6; $tolv_median / $curl_median" | bc)"
printf 'wall, mean:   tolv %s ms  curl %s ms  ratio %.2f\n' "$tolv_mean" "$curl_mean" \
  "$(echo "scale=6; $tolv_mean / $curl_mean" | bc)"
printf 'CPU, mean:    tolv %.3f ms  curl %.3f ms  ratio %.2f\n' "$(echo "scale=6; $cpu_tolv / $runs" | bc)" \
  "$(echo "scale=6; $cpu_curl / $runs" | bc)" "$(echo "scale=6; $cpu_tolv / $cpu_curl" | bc)"
