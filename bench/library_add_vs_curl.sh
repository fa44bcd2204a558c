#!/usr/bin/env bash
# `tolv library add FILE` next to `curl -F file=@FILE` uploading the same file to the same loopback
# server, taking turns: wall time, and peak resident memory of each. The upload must take within 1.5
# times curl's time. The file is read while it is sent, so tolv's peak memory stays far below its size.
# Usage: bench/library_add_vs_curl.sh [path to tolv] [megabytes, default 200] [runs, default 5]
# Build tolv for release first: cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tolv=${1:-$root/build-rel/tolv}
megabytes=${2:-200}
runs=${3:-5}
source "$root/bench/canned_server.sh"

head -c "$((megabytes * 1024 * 1024))" /dev/urandom >"$work/upload.pdf"
printf '{"source_id":"src1","space_id":"default"}' >"$work/reply.json"
start_canned_server "$work/reply.json"

run_tolv() { "$tolv" --api-url "$base" library add "$work/upload.pdf" >/dev/null; }
run_curl() { curl -s -F "file=@$work/upload.pdf;type=application/pdf" "$base/sources/ingest/file" >/dev/null; }
# Both must succeed once before they are timed.
run_tolv
run_curl

# Wall seconds and peak resident kilobytes of one run, appended to the figures of `which`.
measure() {  # measure <tolv|curl>
  /usr/bin/time -f '%e %M' -o "$work/time" bash -c "$(declare -f "run_$1"); tolv='$tolv' base='$base' work='$work' run_$1"
  cat "$work/time" >>"$work/$1.figures"
}
: >"$work/tolv.figures"; : >"$work/curl.figures"
for ((i = 0; i < runs; i++)); do
  if ((i % 2 == 0)); then measure tolv; measure curl; else measure curl; measure tolv; fi
done

# Median seconds and largest peak kilobytes of one file of figures.
stats() { awk '{ print $1 }' "$1" | sort -n | awk '{ v[NR] = $1 } END {
  printf "%s ", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
  awk '{ if ($2 > m) m = $2 } END { print m }' "$1"; }
read -r tolv_s tolv_kb < <(stats "$work/tolv.figures")
read -r curl_s curl_kb < <(stats "$work/curl.figures")
ratio=$(echo "scale=2; $tolv_s / ($curl_s + 0.005)" | bc)
echo "$megabytes MiB upload, $runs runs each against $base, taking turns (load: $(cut -d' ' -f1-3 /proc/loadavg))"
printf '  tolv library add  %6.2f s median  peak %7d KB\n' "$tolv_s" "$tolv_kb"
printf '  curl -F           %6.2f s median  peak %7d KB\n' "$curl_s" "$curl_kb"
echo "  ratio $ratio"
if (($(echo "$tolv_s <= 1.5 * ($curl_s + 0.005)" | bc))); then echo "  ok: within 1.5x of curl"; else echo "  MISSED: within 1.5x of curl"; exit 1; fi
