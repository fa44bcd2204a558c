#!/usr/bin/env bash
# Instructions (callgrind) that `tolv --json memories search q` spends on a 64 MiB reply of search hits
# from a loopback server (hits of ASCII text, then hits of text past ASCII with escapes), and on a reply of
# one hit whose content is a single 16 MiB string (where the scanner's string loop is all), for one build
# or several side by side (e.g. before and after a change to the reply scanner): the whole run, then the
# functions that cost most. Instruction counts, unlike times, do not move with the machine's load, so
# builds can be compared to a fraction of a percent.
# Usage: bench/reply_instructions.sh [path to tolv]...
# Build tolv for release first: cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
(($# > 0)) || set -- "$root/build-rel/tolv"
command -v valgrind >/dev/null || { echo "needs valgrind (apt-get install valgrind)" >&2; exit 1; }
source "$root/bench/canned_server.sh"

# Hits as a search reply has them (strings, a few numbers of each kind, labels, metadata), each with the
# content given, written until the reply holds 64 MiB. Writes `file`.
make_reply() {
  local content=$1 file=$2
  CONTENT=$content LC_ALL=C awk -v total=$((64 * 1024 * 1024)) 'BEGIN {
    printf "{\"memories\":["
    written = 14
    for (i = 0; written < total - 100; i++) {
      hit = sprintf("%s{\"id\":\"mem-%d\",\"title\":\"Release notes %d\",\"content\":\"%s %d\",\"importance\":0.%d,\"source\":\"cli\",\"unit_type\":\"decision\",\"labels\":[\"release\",\"notes\"],\"created_at\":\"2024-05-0%dT12:00:00Z\",\"space_id\":\"default\",\"version\":%d,\"metadata\":{\"similarity_score\":0.%d,\"rank\":%d}}", (i ? "," : ""), i, i, ENVIRON["CONTENT"], i, i % 10, i % 9 + 1, i % 7, 9 - i % 10, i)
      printf "%s", hit
      written += length(hit)
    }
    printf "],\"search_metadata\":{\"total_found\":%d,\"search_mode\":\"hybrid\"}}", i
  }' >"$file"
}

# One hit whose content is a string of 16 MiB of ASCII prose, as a memory of a pasted log or document has
# it. Writes `file`.
make_one_string_reply() {
  local file=$1
  LC_ALL=C awk -v total=$((16 * 1024 * 1024)) 'BEGIN {
    printf "{\"memories\":[{\"id\":\"mem-0\",\"title\":\"One long memory\",\"content\":\""
    line = "We ship the release notes with every build; this memory records why the decision was taken. "
    for (written = 0; written + length(line) <= total; written += length(line)) {
      printf "%s", line
    }
    printf "%s", substr(line, 1, total - written)
    printf "\",\"importance\":0.5,\"source\":\"cli\",\"labels\":[\"log\"],\"space_id\":\"default\",\"version\":1}]"
    printf ",\"search_metadata\":{\"total_found\":1,\"search_mode\":\"hybrid\"}}"
  }' >"$file"
}

# Runs each build on the reply in `file`, told as `label`.
measure() {
  local label=$1 file=$2
  rm -f "$work/port"  # the last server's, which would be read before the new one writes its own
  start_canned_server "$file"
  printf '\n== %s (%d bytes)\n' "$label" "$(stat -c %s "$file")"
  for tolv in "${builds[@]}"; do
    out=$work/callgrind.out
    valgrind --tool=callgrind --callgrind-out-file="$out" "$tolv" --json --api-url "$base" memories search q \
      >/dev/null 2>"$work/valgrind.err"
    callgrind_annotate --threshold=95 "$out" >"$work/annotated" 2>/dev/null
    total=$(awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1; exit }' "$work/annotated")
    printf '\n%s\n  instructions: %s\n' "$tolv" "$total"
    awk '/file:function/ { on = 1; next } on && NF && shown < 12 { shown++; print "  " $0 }' "$work/annotated"
  done
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=
}

builds=("$@")
# Prose in ASCII, then prose past ASCII with escapes (each such character and escape is read on its own).
make_reply "We ship the release notes with every build; this memory records why the decision was taken." \
  "$work/ascii.json"
measure "hits of ASCII text" "$work/ascii.json"
make_reply 'Le café « naïve » — \"quoted\" text\nwith a line break, décision, 日本語のメモ \\ fin.' "$work/unicode.json"
measure "hits of text past ASCII, with escapes" "$work/unicode.json"
make_one_string_reply "$work/one_string.json"
measure "one hit of a 16 MiB string" "$work/one_string.json"
