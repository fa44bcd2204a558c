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
work=$(mktemp -d)
server_pid=
cleanup() {
  if [[ -n $server_pid ]]; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Neither program may read the user's settings or go through a proxy, and tolv skips its update check.
export HOME=$work TOLV_NO_UPDATE_NOTICE=1 TOLV_CLI_CONFIG_DIR=$work/config
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY all_proxy NO_PROXY no_proxy \
  TOLV_API_URL TOLV_API_KEY TOLV_SPACE TOLV_SPACE_ID

head -c "$((megabytes * 1024 * 1024))" /dev/urandom >"$work/upload.pdf"
printf '{"source_id":"src1","space_id":"default"}' >"$work/reply.json"
g++ -O2 -o "$work/canned_server" "$root/bench/canned_server.cpp"
"$work/canned_server" "$work/reply.json" >"$work/port" &
server_pid=$!
for ((i = 0; i < 100; i++)); do [[ -s $work/port ]] && break; sleep 0.02; done
base="http://127.0.0.1:$(head -n1 "$work/port")"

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
