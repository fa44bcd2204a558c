#!/usr/bin/env bash
# Speed and peak memory of the session importers next to `jq -c .` over the same files, run side by
# side in one go:
#   1. one Claude Code history of about 200 MB (the real sample repeated): the import must read at
#      least 400 MB/s, at least 10 times faster than jq, with peak memory bounded by the largest
#      record (under 64 MB resident);
#   2. 10,000 small sessions in one project folder: listing them, and listing then importing each
#      (what a sync preview does), each at least 10 times faster than jq over the same files.
# The import runs through the session probe (tests/tools), built here for release, and through the
# program itself: `tolv threads sync --from claude-code` previews both sets (no server needed).
# Usage: bench/import_speed.sh [megabytes of the history, default 200] [number of small sessions, default 10000]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
megabytes=${1:-200}
small_count=${2:-10000}
sample=${TOLV_CLAUDE_SAMPLE:-$root/tests/fixtures/sessions/claude-code/vct-e9f146fa-3b20-48d0-9be4-d99ca901cae4.jsonl}
build=$root/build-bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v jq >/dev/null || { echo "jq is needed for the comparison" >&2; exit 1; }

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLV_TESTS=ON >/dev/null
cmake --build "$build" --target session_probe tolv >/dev/null
probe=$build/tests/session_probe
tolv=$build/tolv
export TOLV_NO_UPDATE_NOTICE=1 TOLV_API_URL=http://127.0.0.1:9

export HOME=$work/home
unset CLAUDE_CONFIG_DIR
# The sample's working folder, so its sessions belong to the project listed.
project=/home/wei/repo/claude-code
folder=$HOME/.claude/projects/-home-wei-repo-claude-code
mkdir -p "$folder" "$work/small/.claude/projects/-home-wei-repo-claude-code"

# Wall seconds and peak resident kilobytes of a command, its output thrown away.
measure() {
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || {
    echo "failed: $*" >&2
    cat "$work/stderr" >&2
    exit 1
  }
  read -r seconds kilobytes <"$work/time"
}
ratio() { echo "scale=1; $1 / ($2 + 0.0005)" | bc; }
status=0
verdict() {  # label, condition
  if (($(echo "$2" | bc))); then echo "  ok: $1"; else echo "  MISSED: $1"; status=1; fi
}

# 1. One large history.
history=$folder/history.jsonl
sample_bytes=$(stat -c %s "$sample")
copies=$(((megabytes * 1000000 + sample_bytes - 1) / sample_bytes))
for ((i = 0; i < copies; i++)); do cat "$sample"; done >"$history"
bytes=$(stat -c %s "$history")
largest=$(awk '{ if (length($0) > m) m = length($0) } END { print m }' "$history")
mb=$(echo "scale=1; $bytes / 1000000" | bc)
echo "Claude Code history: $mb MB ($copies copies of the real sample), largest record $largest bytes"
measure "$probe" parse claude-code "$history"
import_s=$seconds import_kb=$kilobytes
measure jq -c . "$history"
jq_s=$seconds jq_kb=$kilobytes
speed=$(echo "scale=0; $bytes / 1000000 / ($import_s + 0.0005)" | bc)
printf '  import %6.2f s  %5s MB/s  peak %6d KB\n' "$import_s" "$speed" "$import_kb"
printf '  jq -c . %5.2f s  %5s MB/s  peak %6d KB\n' "$jq_s" "$(echo "scale=0; $bytes / 1000000 / ($jq_s + 0.0005)" | bc)" "$jq_kb"
echo "  import is $(ratio "$jq_s" "$import_s")x faster than jq"
verdict "at least 400 MB/s" "$speed >= 400"
verdict "at least 10x faster than jq" "$jq_s >= 10 * $import_s"
verdict "peak under 64 MB resident" "$import_kb < 65536"
measure "$tolv" threads sync --from claude-code --all-projects
sync_s=$seconds sync_kb=$kilobytes
printf '  sync preview %6.2f s  peak %6d KB  (%sx faster than jq)\n' "$sync_s" "$sync_kb" "$(ratio "$jq_s" "$sync_s")"
verdict "sync preview at least 10x faster than jq" "$jq_s >= 10 * $sync_s"
verdict "sync preview peak under 64 MB resident" "$sync_kb < 65536"

# 2. Many small sessions in one project folder: the first turns of the sample, each its own session.
head -n 12 "$sample" >"$work/head.jsonl"
small_folder=$work/small/.claude/projects/-home-wei-repo-claude-code
for ((i = 0; i < small_count; i++)); do
  sed "s/e9f146fa-3b20-48d0-9be4-d99ca901cae4/session-$i/g" "$work/head.jsonl" >"$small_folder/session-$i.jsonl"
done 2>/dev/null || true
small_bytes=$(du -sb "$small_folder" | cut -f1)
echo "$small_count small sessions: $(echo "scale=1; $small_bytes / 1000000" | bc) MB in one project folder"
export HOME=$work/small
measure "$probe" list claude-code "$project"
list_s=$seconds list_kb=$kilobytes
measure "$probe" preview claude-code "$project"
preview_s=$seconds preview_kb=$kilobytes
measure "$tolv" threads sync --from claude-code --all-projects
sync_small_s=$seconds sync_small_kb=$kilobytes
cd "$small_folder"
measure sh -c 'find . -name "*.jsonl" -print0 | xargs -0 jq -c .'
jq_small_s=$seconds
cd "$root"
printf '  list    %6.2f s  peak %6d KB  (%sx faster than jq)\n' "$list_s" "$list_kb" "$(ratio "$jq_small_s" "$list_s")"
printf '  preview %6.2f s  peak %6d KB  (%sx faster than jq)\n' "$preview_s" "$preview_kb" "$(ratio "$jq_small_s" "$preview_s")"
printf '  sync preview %6.2f s  peak %6d KB  (%sx faster than jq)\n' "$sync_small_s" "$sync_small_kb" \
  "$(ratio "$jq_small_s" "$sync_small_s")"
printf '  jq -c . %6.2f s\n' "$jq_small_s"
verdict "listing at least 10x faster than jq" "$jq_small_s >= 10 * $list_s"
verdict "previewing at least 10x faster than jq" "$jq_small_s >= 10 * $preview_s"
verdict "sync preview at least 10x faster than jq" "$jq_small_s >= 10 * $sync_small_s"
verdict "sync preview peak under 64 MB resident" "$sync_small_kb < 65536"
exit $status
