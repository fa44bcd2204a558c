#!/usr/bin/env bash
# Peak resident memory of `threads sync --from devin` against a Devin API on this machine, next to the
# bound it must keep: three times the replies it holds at once plus 64 MB. The sync reads every session
# and its messages before it pushes any (each session held converted until then), so what it holds at
# once is the organization's messages, not one reply: an organization of many 1 MiB sessions (150 by
# default, more than the 128 MiB each read may hold, in all) previewed and applied, and one session of
# 120 MiB of messages on one page (one read, just under its bound). Each row is the highest of
# BENCH_RUNS (default 3) runs, measured with GNU time; the script fails when a peak passes its bound or
# a sync does not succeed.
#
# Usage: bench/devin_cloud_memory.sh [path to tolv] (default: build/tolv, made by scripts/build)
# BENCH_SESSIONS=N sets the organization's size.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tolv=${1:-$root/build/tolv}
sessions=${BENCH_SESSIONS:-150}
runs=${BENCH_RUNS:-3}
[[ -x $tolv ]] || { echo "no tolv at $tolv: run scripts/build first" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "needs GNU time (apt-get install time)" >&2; exit 1; }
source "$root/bench/canned_server.sh"

mb=$((1000 * 1000))
mib=$((1024 * 1024))
replies=$work/replies
mkdir -p "$replies"
# The canned server answers a request with the file its path names, every "/" written "_"; the memory
# server's thread lookups find no file (404: a new thread), its creates and the sync's report get {}.
list=$replies/_v3_organizations_org_sessions
printf '{}' >"$replies/_threads"
printf '{}' >"$replies/_threads_history-sync_completed"

# One page of `count` messages of `bytes` bytes of prose each, for session `id`.
make_messages() {
  local id=$1 count=$2 bytes=$3
  awk -v id="$id" -v count="$count" -v size="$bytes" 'BEGIN {
    sentence = "the agent read the build log and found the failing step before it changed anything "
    text = sentence
    while (length(text) < size) text = text text
    text = substr(text, 1, size)
    printf "{\"items\":["
    for (i = 0; i < count; i++) {
      if (i > 0) printf ","
      printf "{\"source\":\"%s\",\"event_id\":\"%s-e%d\",\"message\":\"%s\",\"created_at\":\"2025-01-01T00:00:00Z\"}", (i % 2 ? "devin" : "user"), id, i, text
    }
    printf "],\"has_next_page\":false}"
  }' >"$replies/_v3_organizations_org_sessions_${id}_messages"
}

# The organization's list: sessions s0 .. s{count-1}.
make_list() {
  awk -v count="$1" 'BEGIN {
    printf "{\"items\":["
    for (i = 0; i < count; i++) printf "%s{\"session_id\":\"s%d\",\"title\":\"Session %d\"}", (i ? "," : ""), i, i
    printf "],\"has_next_page\":false}"
  }' >"$list"
}

start_canned_server "$replies"
export DEVIN_API_KEY=bench-key DEVIN_ORG_ID=org DEVIN_API_BASE_URL=$base/v3 TOLV_API_URL=$base

printf '%-44s %-8s %9s %9s %9s %5s  %s\n' "case" "mode" "held MB" "peak MB" "bound MB" "exit" "first stderr line"
over=0
# Runs the sync `runs` times; prints the row of the highest peak.
measure() {
  local label=$1 held=$2 mode=$3
  shift 3
  local peak=0 code=0 first_err=""
  for ((run = 0; run < runs; run++)); do
    code=0
    /usr/bin/time -f '%M' -o "$work/rss" "$tolv" threads sync --from devin --json "$@" >"$work/out" 2>"$work/err" ||
      code=$?
    local this=$(($(tail -n1 "$work/rss") * 1024 / mb))
    ((this > peak)) && peak=$this
    first_err=$(head -n1 "$work/err" | cut -c1-70)
  done
  local bound=$((3 * held / mb + 64))
  local verdict=""
  ((peak > bound)) && verdict=" OVER"
  # Every case is a sync that must succeed: one that fails has read less than it was given.
  ((code != 0)) && verdict="$verdict FAILED"
  [[ -n $verdict ]] && over=$((over + 1))
  printf '%-44s %-8s %9d %9d %9d %5d  %s%s\n' "$label" "$mode" "$((held / mb))" "$peak" "$bound" "$code" \
    "$first_err" "$verdict"
}

make_list "$sessions"
for ((i = 0; i < sessions; i++)); do
  make_messages "s$i" 1 "$mib"
done
held=$(cat "$replies"/_v3_organizations_org_sessions_*_messages | wc -c)
measure "$sessions sessions of 1 MiB" "$held" preview
measure "$sessions sessions of 1 MiB" "$held" --apply --apply
rm -f "$replies"/_v3_organizations_org_sessions_*_messages

make_list 1
make_messages s0 120 $((mib - 200))
held=$(stat -c %s "$replies/_v3_organizations_org_sessions_s0_messages")
measure "one session of 120 MiB on one page" "$held" preview
measure "one session of 120 MiB on one page" "$held" --apply --apply
echo "rows over the bound or failed: $over"
((over == 0))
