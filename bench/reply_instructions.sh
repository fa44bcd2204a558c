#!/usr/bin/env bash
# Instructions (callgrind) that `tolv --json memories search q` spends on a 64 MiB reply of search hits
# from a loopback server, for one build or several side by side (e.g. before and after a change to the
# reply scanner): the whole run, then the functions that cost most. Instruction counts, unlike times,
# do not move with the machine's load, so builds can be compared to a fraction of a percent.
# Usage: bench/reply_instructions.sh [path to tolv]...
# Build tolv for release first: cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
(($# > 0)) || set -- "$root/build-rel/tolv"
command -v valgrind >/dev/null || { echo "needs valgrind (apt-get install valgrind)" >&2; exit 1; }
source "$root/bench/canned_server.sh"

# Hits as a search reply has them (strings, a few numbers of each kind, labels, metadata), written
# until the reply holds 64 MiB.
awk -v total=$((64 * 1024 * 1024)) 'BEGIN {
  printf "{\"memories\":["
  written = 14
  for (i = 0; written < total - 100; i++) {
    hit = sprintf("%s{\"id\":\"mem-%d\",\"title\":\"Release notes %d\",\"content\":\"We ship the release notes with every build; this memory records decision %d and why it was taken.\",\"importance\":0.%d,\"source\":\"cli\",\"unit_type\":\"decision\",\"labels\":[\"release\",\"notes\"],\"created_at\":\"2024-05-0%dT12:00:00Z\",\"space_id\":\"default\",\"version\":%d,\"metadata\":{\"similarity_score\":0.%d,\"rank\":%d}}", (i ? "," : ""), i, i, i, i % 10, i % 9 + 1, i % 7, 9 - i % 10, i)
    printf "%s", hit
    written += length(hit)
  }
  printf "],\"search_metadata\":{\"total_found\":%d,\"search_mode\":\"hybrid\"}}", i
}' >"$work/reply.json"

start_canned_server "$work/reply.json"
printf 'reply: %d bytes\n' "$(stat -c %s "$work/reply.json")"
for tolv in "$@"; do
  out=$work/callgrind.out
  valgrind --tool=callgrind --callgrind-out-file="$out" "$tolv" --json --api-url "$base" memories search q \
    >/dev/null 2>"$work/valgrind.err"
  callgrind_annotate --threshold=95 "$out" >"$work/annotated" 2>/dev/null
  total=$(awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1; exit }' "$work/annotated")
  printf '\n%s\n  instructions: %s\n' "$tolv" "$total"
  awk '/file:function/ { on = 1; next } on && NF && shown < 12 { shown++; print "  " $0 }' "$work/annotated"
done
