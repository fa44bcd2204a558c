#!/usr/bin/env bash
# Peak resident memory of `tolv memories list` reading large replies from a loopback server: a 150 MB
# page of a hundred long memories, the same size in many short memories, and a gzip body that
# inflates to 1 GiB (stopped by the 256 MiB cap on reply bodies). Each run is measured with GNU time.
# Usage: bench/reply_memory.sh [path to tolv]
# Build tolv for release first: cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tolv=${1:-$root/build-rel/tolv}
work=$(mktemp -d)
server_pid=
cleanup() {
  if [[ -n $server_pid ]]; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

[[ -x /usr/bin/time ]] || { echo "needs GNU time (apt-get install time)" >&2; exit 1; }

# tolv may not read the user's settings or go through a proxy, and skips its update check.
export HOME=$work TOLV_NO_UPDATE_NOTICE=1 TOLV_CLI_CONFIG_DIR=$work/config
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY all_proxy NO_PROXY no_proxy \
  TOLV_API_URL TOLV_API_KEY TOLV_SPACE TOLV_SPACE_ID

mb=$((1000 * 1000))
# A page of `count` memories whose content is `size` bytes of prose; one page, nothing more to fetch.
make_page() {
  awk -v count="$1" -v size="$2" 'BEGIN {
    sentence = "the release notes record each decision and why it was taken "
    content = sentence
    while (length(content) < size) content = content content
    content = substr(content, 1, size)
    printf "{\"memories\":["
    for (i = 0; i < count; i++) {
      if (i > 0) printf ","
      printf "{\"id\":\"mem-%d\",\"title\":\"Memory %d\",\"content\":\"%s\",\"importance\":0.5,", i, i, content
      printf "\"source\":\"cli\",\"unit_type\":\"decision\",\"labels\":[\"a\",\"b\"],"
      printf "\"created_at\":\"2024-05-01T12:00:00Z\",\"space_id\":\"default\"}"
    }
    printf "],\"pagination\":{\"total\":%d,\"limit\":%d,\"offset\":0,\"has_more\":false}}", count, count
  }' >"$3"
}

g++ -O2 -o "$work/canned_server" "$root/bench/canned_server.cpp"

# Serves `file` (with a content encoding, if given) and sets $base.
serve() {
  if [[ -n $server_pid ]]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -f "$work/port"
  "$work/canned_server" "$@" >"$work/port" &
  server_pid=$!
  for ((i = 0; i < 100; i++)); do [[ -s $work/port ]] && break; sleep 0.05; done
  base="http://127.0.0.1:$(head -n1 "$work/port")"
}

# Runs tolv with the arguments and prints "peak RSS in MB, exit code, first line of stderr".
measure() {
  local code=0
  /usr/bin/time -f '%M' -o "$work/rss" "$tolv" --api-url "$base" "$@" >/dev/null 2>"$work/err" || code=$?
  printf '%.0f MB, exit %d%s\n' "$(echo "$(tail -n1 "$work/rss") * 1024 / $mb" | bc -l)" "$code" \
    "$(head -n1 "$work/err" | sed 's/^/, /')"
}

ratio() { echo "scale=2; $1 / $2" | bc; }

report() {
  local label=$1 file=$2 size
  size=$(stat -c %s "$file")
  serve "$file"
  echo "$label: $((size / mb)) MB body"
  for mode in "--json" ""; do
    # shellcheck disable=SC2086
    line=$(measure $mode memories list --limit 100)
    peak=${line%% MB*}
    printf '  %-8s peak RSS %s (%sx the body)\n' "${mode:-text}" "$line" "$(ratio "$peak" "$((size / mb))")"
  done
}

make_page 100 $((1500 * 1000)) "$work/long.json"
report "100 memories of 1.5 MB" "$work/long.json"

make_page 600000 40 "$work/short.json"
report "600,000 short memories" "$work/short.json"

head -c $((1024 * 1024 * 1024)) /dev/zero | gzip -9 >"$work/bomb.gz"
serve "$work/bomb.gz" gzip
echo "gzip body of $(($(stat -c %s "$work/bomb.gz") / 1000)) kB inflating to 1 GiB:"
echo "  --json   peak RSS $(measure --json memories list)"
