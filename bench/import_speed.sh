#!/usr/bin/env bash
# Speed and peak memory of the session importers next to `jq -c .` over the same files, run side by
# side in one go:
#   1. one Claude Code history of about 200 MB (the real sample repeated): the import must read at
#      least 400 MB/s, at least 10 times faster than jq, with peak memory bounded by the largest
#      record (under 64 MB resident);
#   2. 10,000 small sessions in one project folder: listing them, and listing then importing each
#      (what a sync preview does), each at least 10 times faster than jq over the same files;
#   3. one Gemini CLI chat file of the same size, a single JSON document (the real sample's messages
#      repeated): the same goals as the Claude Code history.
#   4. an OpenCode database of 10,000 sessions (four messages each): listing them (one query) at
#      least 10 times faster than jq over the same sessions kept as JSON storage files.
#   5. one Codex rollout of about 300 MB (the real sample repeated), plain and zstd-compressed: at
#      least 10 times faster than jq on the plain file, peak memory bounded (under 64 MB resident),
#      and the compressed copy giving the same session;
#   6. the incremental Codex reader on a rollout of about 2 GB: reading the last batch from a cursor
#      touches only that batch (peak under 64 MB resident, well under a second);
#   7. one Claude Code session of megabyte records (questions with a pasted screenshot): 107 of about
#      2 MB and 33 of about 6.5 MB (about 215 MB each): `tolv threads sync --json` reads it at least
#      100 MB/s (the least of three runs, the middle one shown too), the screenshots all held once.
# The import runs through the session probe (tests/tools), built here for release, and through the
# program itself: `tolv threads sync --from claude-code` previews both sets (no server needed).
# Needs jq, zstd and the sqlite3 shell.
# Usage: bench/import_speed.sh [megabytes of the history, default 200] [number of small sessions, default 10000]
#                              [megabytes of the Codex rollout, default 300] [gigabytes of the growing rollout, default 2]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
megabytes=${1:-200}
small_count=${2:-10000}
codex_megabytes=${3:-300}
growing_gigabytes=${4:-2}
command -v zstd >/dev/null || { echo "zstd is needed to compress the Codex rollout" >&2; exit 1; }
sample=${TOLV_CLAUDE_SAMPLE:-$root/tests/fixtures/sessions/claude-code/vct-e9f146fa-3b20-48d0-9be4-d99ca901cae4.jsonl}
gemini_sample=${TOLV_GEMINI_SAMPLE:-$root/tests/fixtures/sessions/gemini-cli/as-large.json}
build=$root/build-bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v jq >/dev/null || { echo "jq is needed for the comparison" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "the sqlite3 shell is needed to build the OpenCode database" >&2; exit 1; }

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

# Imports one large file (client, path; $bytes its size) next to jq and checks the goals of a large file.
import_one_large_file() {
  measure "$probe" parse "$1" "$2"
  local import_s=$seconds import_kb=$kilobytes
  measure jq -c . "$2"
  local jq_s=$seconds jq_kb=$kilobytes
  local speed
  speed=$(echo "scale=0; $bytes / 1000000 / ($import_s + 0.0005)" | bc)
  printf '  import %6.2f s  %5s MB/s  peak %6d KB\n' "$import_s" "$speed" "$import_kb"
  printf '  jq -c . %5.2f s  %5s MB/s  peak %6d KB\n' "$jq_s" "$(echo "scale=0; $bytes / 1000000 / ($jq_s + 0.0005)" | bc)" "$jq_kb"
  echo "  import is $(ratio "$jq_s" "$import_s")x faster than jq"
  verdict "at least 400 MB/s" "$speed >= 400"
  verdict "at least 10x faster than jq" "$jq_s >= 10 * $import_s"
  verdict "peak under 64 MB resident" "$import_kb < 65536"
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
import_one_large_file claude-code "$history"
measure jq -c . "$history"
jq_s=$seconds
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

# 3. One large Gemini chat: one JSON object whose "messages" array holds the sample's messages again
#    and again.
chat=$work/session-large.json
jq -c '.messages[]' "$gemini_sample" | paste -sd, - >"$work/gemini-messages"
jq -c 'del(.messages)' "$gemini_sample" | sed 's/}$/,"messages":[/' >"$chat"
piece_bytes=$(stat -c %s "$work/gemini-messages")
gemini_copies=$(((megabytes * 1000000 + piece_bytes - 1) / piece_bytes))
awk -v n="$gemini_copies" '{ for (i = 0; i < n; i++) printf "%s%s", (i ? "," : ""), $0 } END { printf "]}" }' \
  "$work/gemini-messages" >>"$chat"
bytes=$(stat -c %s "$chat")
echo "Gemini CLI chat: $(echo "scale=1; $bytes / 1000000" | bc) MB, one JSON document ($gemini_copies copies of the sample's messages)"
import_one_large_file gemini-cli "$chat"
# 4. An OpenCode database of many sessions, and the same sessions as JSON storage files.
opencode_home=$work/opencode
data=$opencode_home/.local/share/opencode
mkdir -p "$data"
sqlite3 "$data/opencode.db" <<SQL
CREATE TABLE session(id TEXT PRIMARY KEY, project_id TEXT, directory TEXT, title TEXT, version TEXT,
  time_created INTEGER, time_updated INTEGER, time_archived INTEGER);
CREATE TABLE message(id TEXT PRIMARY KEY, session_id TEXT, data TEXT, time_created INTEGER);
CREATE INDEX message_session ON message(session_id);
CREATE TABLE part(id TEXT PRIMARY KEY, message_id TEXT, session_id TEXT, data TEXT);
CREATE INDEX part_session ON part(session_id);
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < $small_count)
INSERT INTO session SELECT 'ses_' || i, 'proj', '/work/app', 'Session ' || i, '1.2.0',
  1736000000000 + i * 1000, 1736000000500 + i * 1000, NULL FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < $small_count * 4)
INSERT INTO message SELECT 'msg_' || i, 'ses_' || (i / 4),
  json_object('role', CASE i % 2 WHEN 0 THEN 'user' ELSE 'assistant' END), 1736000000000 + i FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < $small_count * 4)
INSERT INTO part SELECT 'prt_' || i, 'msg_' || i, 'ses_' || (i / 4),
  json_object('type', 'text', 'text', 'Message ' || i || ' of the conversation') FROM n;
SQL
storage=$work/opencode-storage
mkdir -p "$storage/session/proj"
for ((i = 0; i < small_count; i++)); do
  printf '{"id":"ses_%d","projectID":"proj","directory":"/work/app","title":"Session %d","time":{"created":%d,"updated":%d}}\n' \
    "$i" "$i" $((1736000000000 + i * 1000)) $((1736000000500 + i * 1000)) >"$storage/session/proj/ses_$i.json"
  mkdir -p "$storage/message/ses_$i"
  for ((m = 0; m < 4; m++)); do
    printf '{"id":"msg_%d","sessionID":"ses_%d","role":"user","time":{"created":%d}}\n' $((i * 4 + m)) "$i" \
      $((1736000000000 + i * 4 + m)) >"$storage/message/ses_$i/msg_$((i * 4 + m)).json"
  done
done
echo "OpenCode database of $small_count sessions: $(echo "scale=1; $(stat -c %s "$data/opencode.db") / 1000000" | bc) MB"
export HOME=$opencode_home
measure "$probe" list opencode /work/app
db_list_s=$seconds db_list_kb=$kilobytes
cd "$storage"
measure sh -c 'find . -name "*.json" -print0 | xargs -0 jq -c .'
jq_storage_s=$seconds
cd "$root"
printf '  list    %6.2f s  peak %6d KB  (%sx faster than jq)\n' "$db_list_s" "$db_list_kb" "$(ratio "$jq_storage_s" "$db_list_s")"
printf '  jq -c . %6.2f s  (over the same sessions as JSON storage files)\n' "$jq_storage_s"
verdict "database listing at least 10x faster than jq" "$jq_storage_s >= 10 * $db_list_s"

# 5. One large Codex rollout: the real sample, then its records again and again.
codex_sample=$root/tests/fixtures/sessions/codex/vct-rollout-v0.39.jsonl
rollout=$work/rollout-large.jsonl
tail -n +2 "$codex_sample" >"$work/codex-body.jsonl"
codex_copies=$(((codex_megabytes * 1000000 + $(stat -c %s "$codex_sample") - 1) / $(stat -c %s "$codex_sample")))
{ cat "$codex_sample"; for ((i = 1; i < codex_copies; i++)); do cat "$work/codex-body.jsonl"; done; } >"$rollout"
zstd -q -3 -T0 "$rollout" -o "$rollout.zst"
codex_bytes=$(stat -c %s "$rollout")
echo "Codex rollout: $(echo "scale=1; $codex_bytes / 1000000" | bc) MB ($codex_copies copies of the real sample)," \
  "compressed $(echo "scale=1; $(stat -c %s "$rollout.zst") / 1000000" | bc) MB"
measure "$probe" parse codex "$rollout"
codex_s=$seconds codex_kb=$kilobytes
measure "$probe" parse codex "$rollout.zst"
zst_s=$seconds zst_kb=$kilobytes
measure jq -c . "$rollout"
codex_jq_s=$seconds
printf '  plain      %6.2f s  %5s MB/s  peak %6d KB\n' "$codex_s" "$(echo "scale=0; $codex_bytes / 1000000 / ($codex_s + 0.0005)" | bc)" "$codex_kb"
printf '  compressed %6.2f s  %5s MB/s  peak %6d KB (decompressed MB per second)\n' "$zst_s" "$(echo "scale=0; $codex_bytes / 1000000 / ($zst_s + 0.0005)" | bc)" "$zst_kb"
printf '  jq -c .    %6.2f s\n' "$codex_jq_s"
echo "  plain import is $(ratio "$codex_jq_s" "$codex_s")x faster than jq"
"$probe" parse codex "$rollout" | jq -c 'del(.metadata.original_file_path)' >"$work/plain.json"
"$probe" parse codex "$rollout.zst" | jq -c 'del(.metadata.original_file_path)' >"$work/zst.json"
verdict "plain at least 10x faster than jq" "$codex_jq_s >= 10 * $codex_s"
verdict "plain peak under 64 MB resident" "$codex_kb < 65536"
verdict "compressed peak under 64 MB resident" "$zst_kb < 65536"
verdict "compressed copy gives the same session" "$(cmp -s "$work/plain.json" "$work/zst.json" && echo 1 || echo 0)"
rm -f "$rollout" "$rollout.zst"

# 6. A growing rollout of about 2 GB: records that make no message (tool calls and their output,
#    token counts), a cursor at their end, then one more turn appended and read as the last batch.
growing=$work/rollout-growing.jsonl
grep -v -e '"type":"user_message"' -e '"type":"agent_message"' -e '"type":"message"' "$work/codex-body.jsonl" >"$work/quiet.jsonl"
for ((i = 0; i < 300; i++)); do cat "$work/quiet.jsonl"; done >"$work/quiet-chunk.jsonl"
chunk_bytes=$(stat -c %s "$work/quiet-chunk.jsonl")
chunks=$(((growing_gigabytes * 1000000000 + chunk_bytes - 1) / chunk_bytes))
# The sample first, so the cursor stands in a rollout whose events already carry its messages.
{ cat "$codex_sample"; for ((i = 0; i < chunks; i++)); do cat "$work/quiet-chunk.jsonl"; done; } >"$growing"
"$probe" codex-batch "$growing" 1000 | jq '.cursor' >"$work/cursor.json"
cat "$work/codex-body.jsonl" >>"$growing"
echo "Growing Codex rollout: $(echo "scale=2; $(stat -c %s "$growing") / 1000000000" | bc) GB, cursor at" \
  "byte $(jq .committed_offset "$work/cursor.json")"
measure "$probe" codex-batch "$growing" 50 --cursor "$work/cursor.json"
last_s=$seconds last_kb=$kilobytes
"$probe" codex-batch "$growing" 50 --cursor "$work/cursor.json" >"$work/last.json"
printf '  last batch %6.3f s  peak %6d KB  (%s messages, reset: %s)\n' "$last_s" "$last_kb" \
  "$(jq '.session.messages | length' "$work/last.json")" "$(jq -r '.reset_reason' "$work/last.json")"
verdict "last batch read from the cursor (no reset)" "$(jq -e '.reset_reason == null' "$work/last.json" >/dev/null && echo 1 || echo 0)"
verdict "last batch peak under 64 MB resident" "$last_kb < 65536"
verdict "last batch under a second" "$last_s < 1"
rm -f "$growing"

# 7. Megabyte records: each question carries a screenshot as base64 data of `size` bytes, each answer
#    is short; `count` of them in one session.
screens_home=$work/screens
screens=$screens_home/.claude/projects/-w-app
mkdir -p "$screens"
export HOME=$screens_home
for shape in "107 2000000" "33 6500000"; do
  read -r count size <<<"$shape"
  awk -v count="$count" -v size="$size" 'BEGIN {
    data = "iVBORw0KGgoAAAANSUhEUgAAB4AAAAQ4CAIAAABnsVYUAAAAA3NCSVQICAjb4U/g"
    while (length(data) < size) data = data data
    data = substr(data, 1, size - 8)
    parent = "null"
    for (i = 0; i < count; i++) {
      printf "{\"type\":\"user\",\"sessionId\":\"screens\",\"cwd\":\"/w/app\",\"uuid\":\"u%d\",\"parentUuid\":%s,", i, parent
      printf "\"timestamp\":\"2025-01-01T00:%02d:%02dZ\",\"message\":{\"role\":\"user\",\"content\":[", i / 60, i % 60
      printf "{\"type\":\"image\",\"source\":{\"type\":\"base64\",\"media_type\":\"image/png\",\"data\":\"%08d%s\"}},", i, data
      printf "{\"type\":\"text\",\"text\":\"What is wrong in screenshot %d?\"}]}}\n", i
      printf "{\"type\":\"assistant\",\"sessionId\":\"screens\",\"uuid\":\"a%d\",\"parentUuid\":\"u%d\",", i, i
      printf "\"timestamp\":\"2025-01-01T00:%02d:%02dZ\",\"message\":{\"role\":\"assistant\",", i / 60, i % 60
      printf "\"content\":[{\"type\":\"text\",\"text\":\"The button in screenshot %d is cut off.\"}]}}\n", i
      parent = "\"a" i "\""
    }
  }' >"$screens/screens.jsonl"
  screens_bytes=$(stat -c %s "$screens/screens.jsonl")
  echo "Claude Code session of $count screenshots of $(echo "scale=1; $size / 1000000" | bc) MB:" \
    "$(echo "scale=1; $screens_bytes / 1000000" | bc) MB"
  runs=()
  for ((run = 0; run < 3; run++)); do
    measure "$tolv" threads sync --from claude-code --all-projects --json
    runs+=("$seconds $kilobytes")
  done
  read -r least least_kb < <(printf '%s\n' "${runs[@]}" | sort -n | head -n1)
  middle=$(printf '%s\n' "${runs[@]}" | sort -n | sed -n 2p | cut -d' ' -f1)
  speed=$(echo "scale=0; $screens_bytes / 1000000 / ($least + 0.0005)" | bc)
  printf '  sync preview %6.2f s (middle %.2f s)  %5s MB/s  peak %6d KB\n' "$least" "$middle" "$speed" "$least_kb"
  verdict "at least 100 MB/s" "$speed >= 100"
done
rm -rf "$screens_home"
exit $status
