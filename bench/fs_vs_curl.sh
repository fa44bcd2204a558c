#!/usr/bin/env bash
# The cost of `tolv fs cat PATH` and `tolv fs grep QUERY` next to curl sending the same request to the
# same loopback server and printing the reply, run side by side. Agents call both every turn: each
# must take within 1.3 times curl's time.
# Usage: bench/fs_vs_curl.sh [path to tolv] [runs, default 300]
# Build tolv for release first: cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tolv=${1:-$root/build-rel/tolv}
runs=${2:-300}
work=$(mktemp -d)
server_pids=()
cleanup() {
  for pid in "${server_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Neither program may read the user's settings or go through a proxy, and tolv skips its update check.
export HOME=$work TOLV_NO_UPDATE_NOTICE=1 TOLV_CLI_CONFIG_DIR=$work/config
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY all_proxy NO_PROXY no_proxy \
  TOLV_API_URL TOLV_API_KEY TOLV_SPACE TOLV_SPACE_ID

# A note of about 8 KB with frontmatter, and a grep reply of 50 matches with a cursor: the sizes an
# agent's turn reads.
{
  printf '{"path":"/memories/notes/release.md","frontmatter":{"title":"Release notes","tags":["release","notes"]},"body":"'
  for ((i = 0; i < 100; i++)); do
    printf '## Step %d\\nWe ship the release notes with every build; step %d records why.\\n' "$i" "$i"
  done
  printf '"}'
} >"$work/cat.json"
{
  printf '{"matches":['
  for ((i = 0; i < 50; i++)); do
    ((i > 0)) && printf ','
    printf '{"path":"/memories/notes/n%d.md","line":%d,"match":"the deadline for release %d is friday"}' \
      "$((i % 17))" "$((i * 3 + 1))" "$i"
  done
  printf '],"next_cursor":"c2"}'
} >"$work/grep.json"

g++ -O2 -o "$work/canned_server" "$root/bench/canned_server.cpp"
start_server() {  # start_server <reply file> <port file>
  "$work/canned_server" "$1" >"$2" &
  server_pids+=($!)
  for ((i = 0; i < 100; i++)); do [[ -s $2 ]] && break; sleep 0.02; done
}
start_server "$work/cat.json" "$work/cat.port"
start_server "$work/grep.json" "$work/grep.port"
cat_base="http://127.0.0.1:$(head -n1 "$work/cat.port")"
grep_base="http://127.0.0.1:$(head -n1 "$work/grep.port")"

run_tolv_cat() { "$tolv" --api-url "$cat_base" fs cat /memories/notes/release.md >/dev/null; }
run_curl_cat() { curl -s "$cat_base/fs/cat?path=%2Fmemories%2Fnotes%2Frelease.md" >/dev/null; }
run_tolv_grep() { "$tolv" --api-url "$grep_base" fs grep deadline >/dev/null; }
run_curl_grep() { curl -s "$grep_base/fs/grep?path=%2Fmemories&q=deadline&limit=50&ignore_case=true" >/dev/null; }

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
# Median and mean, in milliseconds, of one file of microsecond figures.
stats() { sort -n "$1" | awk '{ v[NR] = $1; sum += $1 } END {
  m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
  printf "%.3f %.3f\n", m / 1000, sum / NR / 1000 }'; }

# The two programs take turns run by run (each going first every other time), every run timed on its
# own: a change of load weighs on both alike, and the median shrugs off runs a neighbour slowed down.
compare() {  # compare <cat|grep>
  local verb=$1 which order c0 t0 t1 cpu_tolv=0 cpu_curl=0
  # Both must succeed once before they are timed.
  "run_tolv_$verb"
  "run_curl_$verb"
  : >"$work/tolv.us"; : >"$work/curl.us"
  for ((i = 0; i < runs; i++)); do
    if ((i % 2 == 0)); then order="tolv curl"; else order="curl tolv"; fi
    for which in $order; do
      cpu_now; c0=$cpu; now_us; t0=$now
      "run_${which}_$verb"
      now_us; t1=$now; cpu_now
      echo $((t1 - t0)) >>"$work/$which.us"
      if [[ $which == tolv ]]; then cpu_tolv=$((cpu_tolv + cpu - c0)); else cpu_curl=$((cpu_curl + cpu - c0)); fi
    done
  done
  local tolv_median tolv_mean curl_median curl_mean
  read -r tolv_median tolv_mean < <(stats "$work/tolv.us")
  read -r curl_median curl_mean < <(stats "$work/curl.us")
  echo "fs $verb: $runs runs each, taking turns (load: $(cut -d' ' -f1-3 /proc/loadavg))"
  printf '  wall, median: tolv %s ms  curl %s ms  ratio %.2f\n' "$tolv_median" "$curl_median" \
    "$(echo "scale=6; $tolv_median / $curl_median" | bc)"
  printf '  wall, mean:   tolv %s ms  curl %s ms  ratio %.2f\n' "$tolv_mean" "$curl_mean" \
    "$(echo "scale=6; $tolv_mean / $curl_mean" | bc)"
  printf '  CPU, mean:    tolv %.3f ms  curl %.3f ms  ratio %.2f\n' "$(echo "scale=6; $cpu_tolv / $runs" | bc)" \
    "$(echo "scale=6; $cpu_curl / $runs" | bc)" "$(echo "scale=6; $cpu_tolv / ($cpu_curl + ($cpu_curl == 0))" | bc)"
}

compare cat
compare grep
