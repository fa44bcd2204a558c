#!/usr/bin/env bash
# Peak resident memory of tolv reading large and hostile input, next to the bound it must keep: three
# times the body plus 64 MB (and the ratio of the peak to the body). Replies come from a loopback
# server: list replies of many tiny elements ("[]" and "{}", 10 MiB and 250 MiB) to `threads list` and
# `memories list`, a 150 MB one-string reply, replies in a legacy charset (one that stays within the
# cap once decoded, one that does not), long memories and short ones as before, a gzip bomb, and a
# reply cut short (200 MB arrived of 256 MiB announced);
# replies of small objects (200 MB and 64 MiB) to the commands that read a reply whole, and a 150 MB
# one-string memory to `memories show`; replies of 0xFF in one string (64 MiB and 89 MB) to `memories
# show` and `resources get`, and a 150 MB one-string resource; replies of 0xFF in one string (250 MiB
# and 64 MiB) to the commands that build a tree of what they read, and a 64 MiB page of 0xFF to `wiki
# page`; a 16 MiB card of small records written by `agents export --out`; then `threads import` of a
# 100 MiB JSON file, of a 100 MiB file of control characters, and of files of 64 MiB that are no JSON
# (the reason told exactly as the parser gives it). Each run is measured with GNU time.
#
# Then, with BENCH_ULIMITS set (e.g. BENCH_ULIMITS="1 2 3 4 5 6"), every hostile reply again under
# `ulimit -v` of that many GB: each must end with exit 0 or with an "error:" line and exit 1, never a
# signal.
#
# Last, streams and session readers: see their section below.
#
# BENCH_CASES, a bash regular expression, runs only the reply and import cases whose label it matches
# (and none of the streams and session readers): BENCH_CASES='64 MiB of small' times the whole-reply
# commands alone.
#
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
mib=$((1024 * 1024))

g++ -O2 -o "$work/canned_server" "$root/bench/canned_server.cpp"

# Serves `file` [encoding|-] [content type] and sets $base.
serve() {
  if [[ -n $server_pid ]]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -f "$work/port"
  "$work/canned_server" "$@" >"$work/port" &
  server_pid=$!
  # A loaded machine can take seconds to start it; a run against no server would prove nothing.
  for ((i = 0; i < 600; i++)); do [[ -s $work/port ]] && break; sleep 0.05; done
  [[ -s $work/port ]] || { echo "the canned server did not start" >&2; exit 1; }
  base="http://127.0.0.1:$(head -n1 "$work/port")"
}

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

# {"KEY":[E,E,...,E]} of about `bytes` bytes, E being "[]" or "{}".
make_tiny_elements() {
  local key=$1 element=$2 bytes=$3 out=$4
  {
    printf '{"%s":[' "$key"
    yes "$element," | tr -d '\n' | head -c $(((bytes / 3) * 3)) || true
    printf '%s]}' "$element"
  } >"$out"
}

# One memory whose content is `bytes` bytes of `char` (given to printf as an escape).
make_one_string() {
  local bytes=$1 char=$2 out=$3
  {
    printf '{"memories":[{"id":"m1","title":"one long memory","content":"'
    head -c "$bytes" /dev/zero | tr '\0' "$char"
    printf '"}]}'
  } >"$out"
}

# Runs tolv with the arguments; sets $peak (MB), $seconds (wall clock), $code and $first_err.
run_measured() {
  code=0
  /usr/bin/time -f '%M %e' -o "$work/rss" "$tolv" "$@" >/dev/null 2>"$work/err" <"${stdin_file:-/dev/null}" || code=$?
  read -r peak seconds < <(tail -n1 "$work/rss")
  peak=$(echo "$peak * 1024 / $mb" | bc)
  first_err=$(head -n1 "$work/err" | cut -c1-90)
}

# Whether BENCH_CASES leaves the case of this label out.
left_out() {
  [[ -n ${BENCH_CASES:-} && ! $1 =~ $BENCH_CASES ]]
}

printf '%-44s %-6s %9s %9s %6s %9s %7s %5s  %s\n' "case" "mode" "body MB" "peak MB" "ratio" "bound MB" "seconds" \
  "exit" "first stderr line"
row() {
  local label=$1 mode=$2 size=$3
  local bound=$((3 * size / mb + 64))
  local verdict=""
  ((peak > bound)) && verdict=" OVER"
  printf '%-44s %-6s %9d %9d %6s %9d %7s %5d  %s%s\n' "$label" "$mode" "$((size / mb))" "$peak" \
    "$(echo "scale=2; $peak * $mb / $size" | bc)" "$bound" "$seconds" "$code" "$first_err" "$verdict"
}

# Each hostile reply: "label|file|encoding|content type|announced length|command...".
hostile=()

# With `announced` set, the reply's head announces that many bytes, more than the file holds: the
# reply is cut short.
reply_case() {
  local label=$1 file=$2 encoding=$3 type=$4
  shift 4
  left_out "$label" && return 0
  local size
  # A compressed reply is bounded by what it may grow to: the 256 MiB reply cap.
  size=${bound_bytes:-$(stat -c %s "$file")}
  serve "$file" "$encoding" "$type" ${announced:+"$announced"}
  for mode in text --json; do
    local flag=()
    [[ $mode == --json ]] && flag=(--json)
    run_measured --api-url "$base" "${flag[@]}" "$@"
    row "$label" "$mode" "$size"
  done
  hostile+=("$label|$file|$encoding|$type|${announced:-}|$*")
}

for size_mib in 10 250; do
  for element in '[]' '{}'; do
    make_tiny_elements threads "$element" $((size_mib * mib)) "$work/threads-$size_mib-$element.json"
    reply_case "threads list: $size_mib MiB of $element" "$work/threads-$size_mib-$element.json" - \
      application/json threads list -n 3
    make_tiny_elements memories "$element" $((size_mib * mib)) "$work/memories-$size_mib-$element.json"
    reply_case "memories list: $size_mib MiB of $element" "$work/memories-$size_mib-$element.json" - \
      application/json memories list --limit 100
  done
done

make_one_string $((150 * mb)) a "$work/one-string.json"
reply_case "memories list: one 150 MB string" "$work/one-string.json" - application/json memories list

# Mostly ASCII with one Latin-1 letter in eight: decoded to UTF-8 it grows by an eighth.
{
  printf '{"memories":[{"id":"m1","title":"latin-1","content":"'
  yes "caf$(printf '\xe9') au " | tr -d '\n' | head -c $((100 * mb)) || true
  printf '"}]}'
} >"$work/latin1.json"
reply_case "memories list: 100 MB windows-1252" "$work/latin1.json" - "application/json; charset=windows-1252" \
  memories list
# Each byte 0x80 is the euro sign, three bytes in UTF-8: 600 MB decoded, past the 256 MiB cap.
make_one_string $((200 * mb)) '\200' "$work/euro.json"
reply_case "memories list: 200 MB windows-1252 of 0x80" "$work/euro.json" - "application/json; charset=windows-1252" \
  memories list

make_page 100 $((1500 * 1000)) "$work/long.json"
reply_case "memories list: 100 memories of 1.5 MB" "$work/long.json" - application/json memories list --limit 100
make_page 600000 40 "$work/short.json"
reply_case "memories list: 600,000 short memories" "$work/short.json" - application/json memories list --limit 100

head -c $((1024 * 1024 * 1024)) /dev/zero | gzip -9 >"$work/bomb.gz"
bound_bytes=$((256 * mib)) reply_case "memories list: gzip bomb of 1 GiB" "$work/bomb.gz" gzip application/json memories list

# A reply whose connection closes after 200 MB of the 256 MiB it announced: the command fails on it, and
# what came is let go without being copied.
make_one_string $((200 * mb)) a "$work/cut-short.json"
announced=$((256 * mib)) reply_case "memories list: 200 MB arrived of 256 MiB announced" "$work/cut-short.json" - \
  application/json memories list

# Replies of small objects to every command that reads a whole reply: the enriched model document,
# the counts, the member, the capabilities (200 MB), the inbox and the list and show verbs of the other
# families (64 MiB), and one 150 MB string shown by `memories show`. Each command's reply holds its
# list under the member it reads (an unread one for a show verb); the same body answers every request
# of a command (`models status` asks four times).

# {"KEY":[{"id":"e1","name":"n","n":1},...]} of about `bytes` bytes.
make_small_objects() {
  local key=$1 bytes=$2 out=$3
  local element='{"id":"e1","name":"n","n":1}'
  {
    printf '{"%s":[' "$key"
    yes "$element," | tr -d '\n' | head -c $(((bytes / (${#element} + 1)) * (${#element} + 1))) || true
    printf '%s]}' "$element"
  } >"$out"
}

# "label|key|command..." with the sizes given.
small_object_case() {
  local label=$1 key=$2 bytes=$3
  shift 3
  local file=$work/small-$key-$bytes.json
  left_out "$label" && return 0
  [[ -s $file ]] || make_small_objects "$key" "$bytes" "$file"
  reply_case "$label" "$file" - application/json "$@"
}

small_object_case "models status: 200 MB of small objects" items $((200 * mb)) models status
small_object_case "stats: 200 MB of small objects" items $((200 * mb)) stats
small_object_case "team whoami: 200 MB of small objects" items $((200 * mb)) team whoami
small_object_case "fs capabilities: 200 MB of small objects" roots $((200 * mb)) fs capabilities
rm -f "$work"/small-*-$((200 * mb)).json
small_object_case "models status: 64 MiB of small objects" items $((64 * mib)) models status
small_object_case "feed inbox: 64 MiB of small objects" events $((64 * mib)) feed inbox
small_object_case "feed reviews: 64 MiB of small objects" events $((64 * mib)) feed reviews
small_object_case "feed --all: 64 MiB of small objects" events $((64 * mib)) feed --all
small_object_case "rules list: 64 MiB of small objects" rules $((64 * mib)) rules list
small_object_case "agents list: 64 MiB of small objects" agentProfiles $((64 * mib)) agents list
small_object_case "communities: 64 MiB of small objects" communities $((64 * mib)) communities
small_object_case "library list: 64 MiB of small objects" sources $((64 * mib)) library list
small_object_case "library search: 64 MiB of small objects" results $((64 * mib)) library search q
small_object_case "schedules list: 64 MiB of small objects" schedules $((64 * mib)) schedules list
small_object_case "skills list: 64 MiB of small objects" skills $((64 * mib)) skills list
small_object_case "spaces list: 64 MiB of small objects" spaces $((64 * mib)) spaces list
small_object_case "tasks: 64 MiB of small objects" queued $((64 * mib)) tasks
small_object_case "wiki topics: 64 MiB of small objects" communities $((64 * mib)) wiki topics
small_object_case "ontology proposals: 64 MiB of small objects" proposals $((64 * mib)) ontology proposals
small_object_case "working-memory history: 64 MiB" dates $((64 * mib)) working-memory history
small_object_case "graph evolves: 64 MiB of small objects" edges $((64 * mib)) graph evolves m1
small_object_case "memories link list: 64 MiB of small objects" relations $((64 * mib)) memories link list m1
small_object_case "threads show: 64 MiB of small objects" messages $((64 * mib)) threads show t1
small_object_case "fs ls: 64 MiB of small objects" entries $((64 * mib)) fs ls /
small_object_case "memories show: 64 MiB of small objects" items $((64 * mib)) memories show m1
small_object_case "library show: 64 MiB of small objects" items $((64 * mib)) library show a1
small_object_case "skills show: 64 MiB of small objects" items $((64 * mib)) skills show s1
small_object_case "spaces show: 64 MiB of small objects" spaces $((64 * mib)) spaces show --space-id s1
small_object_case "ontology show: 64 MiB of small objects" items $((64 * mib)) ontology show
rm -f "$work"/small-*.json
{
  printf '{"id":"m1","title":"one long memory","content":"'
  head -c $((150 * mb)) /dev/zero | tr '\0' a
  printf '"}'
} >"$work/one-memory.json"
reply_case "memories show: one 150 MB string" "$work/one-memory.json" - application/json memories show m1

# Replies refused past their budget, as they are built: a reply built whole (agents export, 200 MB of
# small objects) and a member built to be shown (memories show, 64 MiB of empty objects as labels). The
# peak before the refusal is held to the bound too.
make_small_objects items $((200 * mb)) "$work/refused.json"
reply_case "agents export: 200 MB of small objects" "$work/refused.json" - application/json agents export a1
make_tiny_elements labels '{}' $((64 * mib)) "$work/refused.json"
reply_case "memories show: 64 MiB of {} as labels" "$work/refused.json" - application/json memories show m1
rm -f "$work/refused.json"
# A card of small records (16 MiB) written by `agents export --out`: its pretty text, half as large
# again as the reply, goes to the file as it is made.
awk -v total=$((16 * mib)) 'BEGIN {
  printf "{\"version\":1,\"profile\":{\"id\":\"a1\",\"name\":\"agent\"},\"records\":["
  for (i = 0; written < total - 200; i++) {
    line = sprintf("%s{\"id\":\"rec-%d\",\"title\":\"Record %d\",\"content\":\"what the agent learned in session %d about the build\",\"labels\":[\"a\",\"b\"],\"created_at\":\"2024-05-01T12:00:00Z\"}", (i ? "," : ""), i, i, i)
    printf "%s", line; written += length(line)
  }
  printf "]}"
}' >"$work/card.json"
reply_case "agents export --out: 16 MiB of small records" "$work/card.json" - application/json agents export a1 \
  --out "$work/card-out.json"
rm -f "$work/card.json" "$work/card-out.json"

# Replies of ill-formed UTF-8: each byte 0xFF is three bytes of U+FFFD once decoded. The bound counts
# the bytes that arrived; the decoded text is held once and printed from where it lies. And a one-string
# resource, printed the same way.
make_one_field() {
  local prefix=$1 bytes=$2 char=$3 out=$4
  {
    printf '%s' "$prefix"
    head -c "$bytes" /dev/zero | tr '\0' "$char"
    printf '"}'
  } >"$out"
}
make_one_field '{"body":"' $((64 * mib)) '\377' "$work/bad-resource.json"
reply_case "resources get: 64 MiB of 0xFF in one string" "$work/bad-resource.json" - application/json \
  resources get tolv://r
make_one_field '{"id":"m1","title":"t","content":"' $((64 * mib)) '\377' "$work/bad-memory.json"
reply_case "memories show: 64 MiB of 0xFF in one string" "$work/bad-memory.json" - application/json memories show m1
make_one_field '{"id":"m1","title":"t","content":"' $((89 * mb)) '\377' "$work/bad-memory.json"
reply_case "memories show: 89 MB of 0xFF in one string" "$work/bad-memory.json" - application/json memories show m1
make_one_field '{"body":"' $((89 * mb)) '\377' "$work/bad-resource.json"
reply_case "resources get: 89 MB of 0xFF in one string" "$work/bad-resource.json" - application/json \
  resources get tolv://r
make_one_field '{"body":"' $((150 * mb)) a "$work/bad-resource.json"
reply_case "resources get: one 150 MB string" "$work/bad-resource.json" - application/json resources get tolv://r
rm -f "$work/bad-resource.json" "$work/bad-memory.json"

# Replies of 0xFF in one string (250 MiB and 64 MiB) to the commands that build a tree of what they read,
# a reply whole or the members they pick (the string sits in one they pick): the decoded text already
# takes three times the bytes, so the string is refused before it is decoded beside it. `spaces show
# team` finds "team" in the roster the same body answers with. Then a wiki page of 64 MiB of 0xFF,
# decoded where it arrived and printed from there.
for size_mib in 250 64; do
  make_one_field '{"spaces":[{"id":"team","name":"team"}],"name":"' $((size_mib * mib)) '\377' "$work/bad-name.json"
  reply_case "spaces show team: $size_mib MiB of 0xFF" "$work/bad-name.json" - application/json spaces show team
  reply_case "status: $size_mib MiB of 0xFF" "$work/bad-name.json" - application/json status
  reply_case "fs grep: $size_mib MiB of 0xFF" "$work/bad-name.json" - application/json fs grep q
  reply_case "agents export: $size_mib MiB of 0xFF" "$work/bad-name.json" - application/json agents export a1
  reply_case "feed catchup: $size_mib MiB of 0xFF" "$work/bad-name.json" - application/json feed catchup
  reply_case "entities merge: $size_mib MiB of 0xFF" "$work/bad-name.json" - application/json \
    entities merge e1 --into e2
  rm -f "$work/bad-name.json"
  make_one_field '{"content":"' $((size_mib * mib)) '\377' "$work/bad-content.json"
  reply_case "library read: $size_mib MiB of 0xFF" "$work/bad-content.json" - application/json library read a1
  rm -f "$work/bad-content.json"
  make_one_field '{"body":"' $((size_mib * mib)) '\377' "$work/bad-body.json"
  reply_case "fs cat: $size_mib MiB of 0xFF" "$work/bad-body.json" - application/json fs cat /f
  rm -f "$work/bad-body.json"
done
head -c $((64 * mib)) /dev/zero | tr '\0' '\377' >"$work/bad-page.md"
reply_case "wiki page: 64 MiB of 0xFF" "$work/bad-page.md" - text/markdown wiki page topic 1
rm -f "$work/bad-page.md"

import_case() {
  local label=$1 file=$2
  left_out "$label" && return 0
  for mode in text --json; do
    local flag=()
    [[ $mode == --json ]] && flag=(--json)
    run_measured --api-url "$base" "${flag[@]}" threads import -f "$file"
    row "$label" "$mode" "$(stat -c %s "$file")"
  done
}

# Imports: the server's answer is small; what counts is what tolv holds while it sends.
echo '{"results":[],"imported_count":0}' >"$work/imported.json"
serve "$work/imported.json"
awk -v count=100 -v size=$((1024 * 1024)) 'BEGIN {
  content = "we talked about the plan and what to do next "
  while (length(content) < size) content = content content
  content = substr(content, 1, size)
  printf "["
  for (i = 0; i < count; i++) {
    if (i > 0) printf ","
    printf "{\"role\":\"%s\",\"content\":\"%s\"}", (i % 2 ? "assistant" : "user"), content
  }
  printf "]"
}' >"$work/conversation.json"
import_case "threads import: 100 MiB JSON file" "$work/conversation.json"
head -c $((100 * mib)) /dev/zero | tr '\0' '\001' >"$work/controls.md"
import_case "threads import: 100 MiB of control characters" "$work/controls.md"
rm -f "$work/conversation.json" "$work/controls.md"
# Files of 64 MiB that are no JSON: the parser is asked why, over the text without the stretches that
# cannot change its answer (a string that never ends, a valid conversation then junk, lines of nothing
# then junk, empty arrays then junk, a number too large), next to random text and deep nesting, which
# it refuses at once.
# Writes $work/not-json.json: `head` bytes of what the rest of the arguments print, then `tail`.
not_json_file() {
  local head=$1 tail=$2
  shift 2
  { "$@" | head -c "$head" || true; printf '%s' "$tail"; } >"$work/not-json.json"
}
endless() { yes "$1" | tr -d '\n'; }
not_json_case() {
  local label=$1
  shift
  not_json_file "$@"
  import_case "threads import: 64 MiB no JSON, $label" "$work/not-json.json"
}
not_json_case "a string that never ends" $((64 * mib)) '' \
  eval 'printf "%s" "{\"messages\":[{\"role\":\"user\",\"content\":\""; endless a'
not_json_case "random text" $((64 * mib)) '' eval 'head -c $((48 * mib)) /dev/urandom | base64 -w 100'
not_json_case "deeply nested" $((64 * mib)) '' endless '['
not_json_case "a valid prefix then junk" $((64 * mib - 9)) ']garbage' \
  eval 'printf "["; endless "{\"role\":\"user\",\"content\":\"a message about the plan\"},"'
not_json_case "line feeds then junk" $((64 * mib - 1)) x eval 'head -c $((64 * mib)) /dev/zero | tr "\0" "\n"'
not_json_case "empty arrays then junk" $((64 * mib - 2)) x eval 'printf "["; endless "[],"'
not_json_case "a number too large" $((64 * mib)) '' endless 1
rm -f "$work/not-json.json"

if [[ -n ${BENCH_ULIMITS:-} ]]; then
echo
echo "Under ulimit -v (exit 0, or exit 1 with an error line; a signal fails):"
failures=0
for gb in $BENCH_ULIMITS; do
  for entry in "${hostile[@]}"; do
    IFS='|' read -r label file encoding type announced command <<<"$entry"
    serve "$file" "$encoding" "$type" ${announced:+"$announced"}
    for mode in text --json; do
      flag=()
      [[ $mode == --json ]] && flag=(--json)
      code=0
      # shellcheck disable=SC2086
      (ulimit -v $((gb * 1024 * 1024)) && exec "$tolv" --api-url "$base" "${flag[@]}" $command) \
        >/dev/null 2>"$work/err" || code=$?
      first=$(head -n1 "$work/err" | cut -c1-70)
      verdict=ok
      if ((code > 1)) || { ((code == 1)) && [[ $first != error:* ]]; }; then
        verdict=FAIL
        failures=$((failures + 1))
      fi
      printf '  %d GB  %-44s %-6s exit %3d  %-4s %s\n' "$gb" "$label" "$mode" "$code" "$verdict" "$first"
    done
  done
done
echo "failures: $failures"
fi

# A chosen set of cases is done here.
[[ -n ${BENCH_CASES:-} ]] && exit 0

# --- Streams and session readers ---------------------------------------------------------------------
# Peak resident memory of `ask` and `ontology draft` on a stream whose text never ends a line, and of a
# sync preview (the listing, then every session read; no server needed) on large files of each
# application: unique messages, many of them small, where a reader that keeps a tree per message
# pays most. Each figure is held to three times its input plus 64 MB. Then a record over the 64 MiB
# line cap: the session is read without it and stderr names the file and the line; the same for a
# database row and a Gemini CLI chat file; a database message just under the cap, and a record just
# under it in each line or document reader's files (three in one Pi file), the Codex one also pushed
# from a checkpoint (`--apply --checkpointed`, against a server that takes every batch) beside a line
# over the cap and one of 64 MB that gives no message, and a Codex question with an inline image just
# under it (its URL's scheme in either case); records of 64 MB that are no JSON in the Codex (also
# checkpointed), Claude Code, Pi, Gemini CLI and OpenCode readers; a million short messages; a
# transcript of blank lines.
# Runs whole when BENCH_SESSIONS_MB (default 100) is the size of the large files.
sessions_mb=${BENCH_SESSIONS_MB:-100}
samples=$root/tests/fixtures/sessions
echo
printf '%-46s %10s %9s %9s %7s %5s  %s\n' "stream or session case" "input MB" "peak MB" "bound MB" "ratio" "exit" \
  "first stderr line"
session_failures=0
# Runs tolv with HOME at the first argument; reports the row (label, input bytes).
session_case() {
  local label=$1 size=$2 home=$3
  shift 3
  local code=0
  HOME=$home /usr/bin/time -f '%M' -o "$work/rss" "$tolv" "$@" >/dev/null 2>"$work/err" </dev/null || code=$?
  local peak bound verdict=""
  peak=$(echo "$(tail -n1 "$work/rss") * 1024 / $mb" | bc)
  # With bound_bytes, what the run may hold at most stands for the input: a line over the cap is never held.
  bound=$((3 * ${bound_bytes:-$size} / mb + 64))
  if ((peak > bound)); then verdict=" OVER"; session_failures=$((session_failures + 1)); fi
  printf '%-46s %10.1f %9d %9d %7s %5d  %s%s\n' "$label" "$(echo "scale=1; $size / $mb" | bc)" "$peak" "$bound" \
    "$(echo "scale=1; $peak * $mb / ($size + 1)" | bc)" "$code" "$(head -n1 "$work/err" | cut -c1-80)" "$verdict"
}
bytes_of() { du -sb "$1" | cut -f1; }
target=$((sessions_mb * mb))

# ask and ontology draft: frames of 1 MiB of text that never end a line, then the result.
awk -v total=$((200 * mb)) 'BEGIN {
  piece = "ab"; while (length(piece) < 1048576) piece = piece piece
  for (sent = 0; sent < total; sent += length(piece)) printf "data: {\"type\":\"text\",\"content\":\"%s\"}\n\n", piece
  printf "data: {\"type\":\"ask_result\",\"answer\":\"x\"}\n\n"
}' >"$work/ask.sse"
serve "$work/ask.sse" - text/event-stream
session_case "ask: 200 MB of text without a line feed" "$(bytes_of "$work/ask.sse")" "$work" --api-url "$base" ask q
awk -v total=$((200 * mb)) 'BEGIN {
  piece = "ab"; while (length(piece) < 1048576) piece = piece piece
  for (sent = 0; sent < total; sent += length(piece)) printf "data: {\"type\":\"message\",\"reply\":\"%s\"}\n\n", piece
  printf "data: {\"type\":\"message\",\"reply\":\"done\"}\n\n"
}' >"$work/draft.sse"
serve "$work/draft.sse" - text/event-stream
session_case "ontology draft: 200 MB of message frames" "$(bytes_of "$work/draft.sse")" "$work" --api-url "$base" \
  ontology draft lab
rm -f "$work/ask.sse" "$work/draft.sse"

# One event of 63 MiB of small objects: an `ask` result and an `ontology draft` proposal whose list the
# command does not show, then a proposal whose draft holds them (shown as a table and saved); text and
# --json each.
make_event_of_small_objects() {
  local head=$1 tail=$2 out=$3
  local element='{"id":"e1","name":"n","n":1}'
  {
    printf 'data: %s' "$head"
    yes "$element," | tr -d '\n' | head -c $((((63 * mib) / (${#element} + 1)) * (${#element} + 1))) || true
    printf '%s%s\n\n' "$element" "$tail"
  } >"$out"
}
stream_case() {
  local label=$1 file=$2
  shift 2
  serve "$file" - text/event-stream
  session_case "$label" "$(bytes_of "$file")" "$work" --api-url "$base" "$@"
  session_case "$label --json" "$(bytes_of "$file")" "$work" --api-url "$base" --json "$@"
}
make_event_of_small_objects '{"type":"ask_result","answer":"x","sources":[' ']}' "$work/event.sse"
stream_case "ask: one 63 MiB result of small objects" "$work/event.sse" ask q
make_event_of_small_objects '{"type":"proposal","reply":"r","items":[' ']}' "$work/event.sse"
TMPDIR=$work stream_case "ontology draft: a 63 MiB proposal" "$work/event.sse" ontology draft lab
make_event_of_small_objects '{"type":"proposal","reply":"r","draft":{"objectTypes":[' ']}}' "$work/event.sse"
TMPDIR=$work stream_case "ontology draft: a 63 MiB draft" "$work/event.sse" ontology draft lab
rm -f "$work/event.sse"

# Proma: one conversation of a million short records (about 50 MB).
home=$work/proma && mkdir -p "$home/.proma/conversations"
awk 'BEGIN { for (i = 0; i < 1000000; i++) printf "{\"role\":\"%s\",\"content\":\"message %07d\"}\n", (i % 2 ? "assistant" : "user"), i }' \
  >"$home/.proma/conversations/big.jsonl"
session_case "proma: 10^6 records" "$(bytes_of "$home/.proma")" "$home" threads sync --from proma
rm -rf "$home"

# Pi: one session tree of entries chained by parentId, the sample's message shapes.
home=$work/pi && mkdir -p "$home/.pi/agent/sessions"
awk -v total="$target" 'BEGIN {
  printf "{\"type\":\"session\",\"version\":3,\"id\":\"big\",\"timestamp\":\"2026-05-12T01:02:27.657Z\",\"cwd\":\"/w/app\"}\n"
  for (i = 1; written < total; i++) {
    if (i % 2) line = sprintf("{\"type\":\"message\",\"id\":\"e%d\",\"parentId\":\"e%d\",\"timestamp\":\"2026-05-12T01:02:27.673Z\",\"message\":{\"role\":\"user\",\"content\":[{\"type\":\"text\",\"text\":\"Question %d about the build\"}],\"timestamp\":1778547747671}}", i, i - 1, i)
    else line = sprintf("{\"type\":\"message\",\"id\":\"e%d\",\"parentId\":\"e%d\",\"timestamp\":\"2026-05-12T01:02:27.762Z\",\"message\":{\"role\":\"assistant\",\"content\":[{\"type\":\"text\",\"text\":\"Answer %d.\"}],\"api\":\"openai-completions\",\"provider\":\"pi-fixture\",\"model\":\"pi-fixture-model\",\"usage\":{\"input\":12,\"output\":7,\"cacheRead\":0,\"cacheWrite\":0,\"totalTokens\":19},\"stopReason\":\"stop\",\"timestamp\":1778547747763}}", i, i - 1, i)
    print line; written += length(line) + 1
  }
}' >"$home/.pi/agent/sessions/big.jsonl"
session_case "pi: $sessions_mb MB session tree" "$(bytes_of "$home/.pi")" "$home" threads sync --from pi
rm -rf "$home"

# Kimi Code: one wire log of appended messages and streamed parts.
home=$work/kimi && session=$home/.kimi-code/sessions/wd/s1 && mkdir -p "$session/agents/main"
printf '{"title":"big","workDir":"/w/app"}' >"$session/state.json"
awk -v total="$target" 'BEGIN {
  print "{\"type\":\"config.update\",\"cwd\":\"/w/app\",\"time\":1784950509920}"
  for (i = 0; written < total; i++) {
    if (i % 3 == 0) line = sprintf("{\"type\":\"context.append_message\",\"message\":{\"role\":\"user\",\"content\":[{\"type\":\"text\",\"text\":\"question %d\"}],\"toolCalls\":[],\"origin\":{\"kind\":\"user\"}},\"time\":1784950605094,\"agentId\":\"main\"}", i)
    else if (i % 3 == 1) line = sprintf("{\"type\":\"context.append_loop_event\",\"event\":{\"type\":\"content.part\",\"part\":{\"type\":\"text\",\"text\":\"answer %d\"}},\"time\":1784950605097,\"agentId\":\"main\"}", i)
    else line = "{\"type\":\"context.append_loop_event\",\"event\":{\"type\":\"turn.end\"},\"time\":1784950605098,\"agentId\":\"main\"}"
    print line; written += length(line) + 1
  }
}' >"$session/agents/main/wire.jsonl"
session_case "kimi-code: $sessions_mb MB wire log" "$(bytes_of "$home/.kimi-code")" "$home" threads sync --from kimi-code
rm -rf "$home"

# Craft Agent: a header, then user and assistant records.
home=$work/craft && ws=$home/ws && mkdir -p "$ws/sessions/s1" "$home/.craft-agent"
printf '{"workspaces":[{"rootPath":"%s"}]}' "$ws" >"$home/.craft-agent/config.json"
awk -v total="$target" 'BEGIN {
  print "{\"id\":\"s1\",\"name\":\"big\",\"workingDirectory\":\"/w/app\",\"createdAt\":1767225600000}"
  for (i = 0; written < total; i++) {
    line = sprintf("{\"type\":\"%s\",\"id\":\"m%d\",\"content\":\"message %d of the session\",\"timestamp\":1767225600000,\"turnId\":\"t%d\"}", (i % 2 ? "assistant" : "user"), i, i, i / 2)
    print line; written += length(line) + 1
  }
}' >"$ws/sessions/s1/session.jsonl"
session_case "craft-agent: $sessions_mb MB session" "$(bytes_of "$ws")" "$home" threads sync --from craft-agent
rm -rf "$home"

# Claude Code and Codex: the real samples again and again.
home=$work/claude && folder=$home/.claude/projects/-w-app && mkdir -p "$folder"
sample=$samples/claude-code/vct-e9f146fa-3b20-48d0-9be4-d99ca901cae4.jsonl
for ((i = 0; i * $(stat -c %s "$sample") < target; i++)); do cat "$sample"; done >"$folder/big.jsonl"
session_case "claude-code: $sessions_mb MB transcript" "$(bytes_of "$folder")" "$home" threads sync --from claude-code \
  --all-projects
rm -rf "$home"
home=$work/codex && mkdir -p "$home/.codex/sessions/2025"
sample=$samples/codex/vct-rollout-v0.39.jsonl
{ cat "$sample"; for ((i = 1; i * $(stat -c %s "$sample") < target; i++)); do tail -n +2 "$sample"; done; } \
  >"$home/.codex/sessions/2025/rollout-big.jsonl"
session_case "codex: $sessions_mb MB rollout" "$(bytes_of "$home/.codex")" "$home" threads sync --from codex --all-projects
rm -rf "$home"

# Cursor, CodeBuddy (lines, and one JSON document spread over lines), Grok, Antigravity: unique short
# records.
home=$work/cursor && dir=$home/agent-transcripts && mkdir -p "$dir"
awk -v total="$target" 'BEGIN {
  for (i = 0; written < total; i++) {
    line = sprintf("{\"role\":\"%s\",\"message\":{\"content\":[{\"type\":\"text\",\"text\":\"message %d\"}]}}", (i % 2 ? "assistant" : "user"), i)
    print line; written += length(line) + 1
  }
}' >"$dir/big.jsonl"
session_case "cursor: $sessions_mb MB transcript" "$(bytes_of "$dir")" "$home" threads sync --from cursor --session-dir "$dir"
rm -rf "$home"
home=$work/codebuddy && dir=$home/t && mkdir -p "$dir"
awk -v total="$target" 'BEGIN {
  for (i = 0; written < total; i++) {
    line = sprintf("{\"type\":\"message\",\"sessionId\":\"big\",\"timestamp\":1777651201,\"role\":\"%s\",\"content\":\"message %d\",\"cwd\":\"/w/app\"}", (i % 2 ? "assistant" : "user"), i)
    print line; written += length(line) + 1
  }
}' >"$dir/big.jsonl"
session_case "codebuddy: $sessions_mb MB transcript" "$(bytes_of "$dir")" "$home" threads sync --from codebuddy --session-dir "$dir"
awk 'BEGIN { print "[" } NR > 1 { print "," } { print "  " $0 } END { print "]" }' "$dir/big.jsonl" >"$dir/doc.json"
rm "$dir/big.jsonl" && mv "$dir/doc.json" "$dir/big.jsonl"
session_case "codebuddy: $sessions_mb MB one JSON document" "$(bytes_of "$dir")" "$home" threads sync --from codebuddy \
  --session-dir "$dir"
rm -rf "$home"
home=$work/grok && dir=$home/.grok/sessions/g/s1 && mkdir -p "$dir"
printf '{"info":{"id":"s1","cwd":"/w/app"}}' >"$dir/summary.json"
awk -v total="$target" 'BEGIN {
  for (i = 0; written < total; i++) {
    kind = (i % 2 ? "agent_message_chunk" : "user_message_chunk")
    line = sprintf("{\"method\":\"session/update\",\"params\":{\"update\":{\"sessionUpdate\":\"%s\",\"content\":{\"type\":\"text\",\"text\":\"chunk %d \"}}},\"timestamp\":%d}", kind, i, 1767225600 + i)
    print line; written += length(line) + 1
  }
}' >"$dir/updates.jsonl"
session_case "grok: $sessions_mb MB updates" "$(bytes_of "$dir")" "$home" threads sync --from grok --all-projects
rm -rf "$home"
home=$work/antigravity && app=$home/app && logs=$app/brain/c1/.system_generated/logs && mkdir -p "$logs"
awk -v total="$target" 'BEGIN {
  for (i = 0; written < total; i++) {
    if (i % 2 == 0) line = sprintf("{\"step_index\":%d,\"source\":\"USER_EXPLICIT\",\"type\":\"USER_INPUT\",\"status\":\"DONE\",\"created_at\":\"2026-06-26T21:16:16Z\",\"content\":\"<USER_REQUEST>\\nrequest %d\\n</USER_REQUEST>\"}", i, i)
    else line = sprintf("{\"step_index\":%d,\"source\":\"MODEL\",\"type\":\"PLANNER_RESPONSE\",\"status\":\"DONE\",\"created_at\":\"2026-06-26T21:16:17Z\",\"content\":\"response %d\"}", i, i)
    print line; written += length(line) + 1
  }
}' >"$logs/transcript.jsonl"
session_case "antigravity: $sessions_mb MB transcript" "$(bytes_of "$logs")" "$home" threads sync --from antigravity \
  --session-dir "$app"
rm -rf "$home"

# Gemini CLI: one chat file, one JSON document.
home=$work/gemini && chats=$home/.gemini/tmp/$(printf '%s' /w/app | sha256sum | cut -c1-64)/chats && mkdir -p "$chats"
awk -v total="$target" 'BEGIN {
  printf "{\"sessionId\":\"big\",\"projectHash\":\"h\",\"startTime\":\"2026-01-01T00:00:00Z\",\"messages\":["
  for (i = 0; written < total; i++) {
    line = sprintf("%s{\"id\":\"m%d\",\"timestamp\":\"2026-01-01T00:00:01Z\",\"type\":\"%s\",\"content\":\"message %d\"}", (i ? "," : ""), i, (i % 2 ? "gemini" : "user"), i)
    printf "%s", line; written += length(line)
  }
  printf "]}"
}' >"$chats/session-big.json"
session_case "gemini-cli: $sessions_mb MB chat" "$(bytes_of "$chats")" "$home" threads sync --from gemini-cli --all-projects
rm -rf "$home"

# OpenCode: a large database, and one whose message rows all share one id (the sqlite3 shell makes them).
command -v sqlite3 >/dev/null || { echo "the sqlite3 shell is needed for the OpenCode cases" >&2; exit 1; }
home=$work/opencode && data=$home/.local/share/opencode && mkdir -p "$data"
opencode_tables="CREATE TABLE session(id TEXT, project_id TEXT, directory TEXT, title TEXT, version TEXT,
  time_created INTEGER, time_updated INTEGER, time_archived INTEGER);
CREATE TABLE message(id TEXT, session_id TEXT, data TEXT, time_created INTEGER);
CREATE TABLE part(id TEXT, message_id TEXT, session_id TEXT, data TEXT);"
rows=$((target / 200))
sqlite3 "$data/opencode.db" <<SQL
$opencode_tables
INSERT INTO session VALUES('big', 'p', '/w/app', 'Big', '1', 1736000000000, 1736000000000, NULL);
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < $rows)
INSERT INTO message SELECT 'm' || i, 'big', json_object('role', CASE i % 2 WHEN 0 THEN 'user' ELSE 'assistant' END),
  1736000000000 + i FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < $rows)
INSERT INTO part SELECT 'p' || i, 'm' || i, 'big', json_object('type', 'text', 'text', 'message ' || i || ' of the session')
  FROM n;
SQL
session_case "opencode: database of $rows messages" "$(bytes_of "$data")" "$home" threads sync --from opencode --all-projects
rm -rf "$data" && mkdir -p "$data"
sqlite3 "$data/opencode.db" <<SQL
$opencode_tables
INSERT INTO session VALUES('dup', 'p', '/w/app', 'Dup', '1', 1736000000000, 1736000000000, NULL);
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < 20000)
INSERT INTO message SELECT 'm1', 'dup', json_object('role', 'user'), 1736000000000 + i FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < 1000)
INSERT INTO part SELECT 'p' || i, 'm1', 'dup', json_object('type', 'text', 'text', 'part ' || i || ' of the one message')
  FROM n;
SQL
start=$(date +%s.%N)
session_case "opencode: 20,000 rows sharing one id" "$(bytes_of "$data")" "$home" threads sync --from opencode --all-projects
echo "  (took $(echo "scale=2; ($(date +%s.%N) - $start) / 1" | bc) s)"
rm -rf "$home"

# A record over the 64 MiB line cap: a hole of a sparse file, between ordinary records.
home=$work/long && folder=$home/.claude/projects/-w-app && mkdir -p "$folder" "$home/.codex/sessions/2025"
{
  echo '{"type":"user","sessionId":"s1","cwd":"/w/app","timestamp":"2025-01-01T00:00:00Z","message":{"role":"user","content":"first"}}'
} >"$folder/s1.jsonl"
truncate -s +$((100 * mb)) "$folder/s1.jsonl"
{
  echo
  echo '{"type":"assistant","sessionId":"s1","timestamp":"2025-01-01T00:00:01Z","message":{"role":"assistant","content":"ok"}}'
} >>"$folder/s1.jsonl"
session_case "claude-code: a 100 MB line" "$(stat -c %s "$folder/s1.jsonl")" "$home" threads sync --from claude-code \
  --all-projects
printf '{"timestamp":"2025-01-01T10:00:00Z","type":"session_meta","payload":{"id":"s1","cwd":"/w/app","base_instructions":"' \
  >"$home/.codex/sessions/2025/rollout-long.jsonl"
head -c $((100 * mb)) /dev/zero | tr '\0' 'x' >>"$home/.codex/sessions/2025/rollout-long.jsonl"
{
  echo '"}}'
  echo '{"timestamp":"2025-01-01T10:00:01Z","type":"event_msg","payload":{"type":"user_message","message":"hello"}}'
  echo '{"timestamp":"2025-01-01T10:00:02Z","type":"event_msg","payload":{"type":"agent_message","message":"hi"}}'
} >>"$home/.codex/sessions/2025/rollout-long.jsonl"
session_case "codex: a 100 MB session_meta line" "$(stat -c %s "$home/.codex/sessions/2025/rollout-long.jsonl")" \
  "$home" threads sync --from codex --all-projects
rm -rf "$home"

# Databases with one message text over the 64 MiB record cap (passed over, and stderr names the database and
# the row) and one under it (read, its text held once on its way): Hermes, Ekko, MiMo Code, OpenCode, Devin.
# The texts are made by SQLite from a zeroblob.
text_of_size() { echo "substr(replace(hex(zeroblob($((($1 + 1) / 2)))), '0', 'x'), 1, $1)"; }
database_case() {
  local app=$1 size=$2 label=$3
  local home=$work/db-$app && rm -rf "$home"
  local text
  text=$(text_of_size "$size")
  case $app in
    hermes)
      mkdir -p "$home/.hermes"
      sqlite3 "$home/.hermes/state.db" <<SQL
CREATE TABLE sessions(id, source, title, started_at, ended_at, message_count);
CREATE TABLE messages(id, session_id, role, content, tool_call_id, tool_calls, tool_name, timestamp, token_count,
  finish_reason, reasoning, reasoning_details, codex_reasoning_items);
INSERT INTO sessions VALUES('big', 'cli', NULL, 1736000000, 1736000100, 3);
INSERT INTO messages(id, session_id, role, content, timestamp) VALUES(1, 'big', 'user', 'first question', 1736000001);
INSERT INTO messages(id, session_id, role, content, timestamp) VALUES(2, 'big', 'user', $text, 1736000002);
INSERT INTO messages(id, session_id, role, content, timestamp) VALUES(3, 'big', 'assistant', 'answer', 1736000003);
SQL
      ;;
    ekko)
      mkdir -p "$home/.ekko"
      sqlite3 "$home/.ekko/ekko.db" <<SQL
CREATE TABLE memory_messages(row_id, session_id, id, parent_id, role, content, metadata_json, created_at);
INSERT INTO memory_messages VALUES(1, 'big', 'm1', NULL, 'user', 'first question', NULL, '2026-01-01T00:00:01Z');
INSERT INTO memory_messages VALUES(2, 'big', 'm2', NULL, 'user', $text, NULL, '2026-01-01T00:00:02Z');
INSERT INTO memory_messages VALUES(3, 'big', 'm3', NULL, 'assistant', 'answer', NULL, '2026-01-01T00:00:03Z');
SQL
      ;;
    mimo-code | opencode)
      local db=$home/.local/share/opencode/opencode.db
      [[ $app == mimo-code ]] && db=$home/.local/share/mimocode/mimocode.db
      mkdir -p "$(dirname "$db")"
      sqlite3 "$db" <<SQL
$opencode_tables
INSERT INTO session VALUES('big', 'p', '/w/app', 'Big', '1', 1736000000000, 1736000000000, NULL);
INSERT INTO message VALUES('m1', 'big', json_object('role', 'user'), 1736000000001);
INSERT INTO message VALUES('m2', 'big', json_object('role', 'user'), 1736000000002);
INSERT INTO message VALUES('m3', 'big', json_object('role', 'assistant'), 1736000000003);
INSERT INTO part VALUES('p1', 'm1', 'big', json_object('type', 'text', 'text', 'first question'));
INSERT INTO part VALUES('p2', 'm2', 'big', json_object('type', 'text', 'text', $text));
INSERT INTO part VALUES('p3', 'm3', 'big', json_object('type', 'text', 'text', 'answer'));
SQL
      ;;
    devin)
      mkdir -p "$home/.local/share/devin/cli"
      sqlite3 "$home/.local/share/devin/cli/sessions.db" <<SQL
CREATE TABLE sessions(id, working_directory, backend_type, model, agent_mode, title, main_chain_id, created_at,
  last_activity_at, hidden);
CREATE TABLE message_nodes(row_id INTEGER PRIMARY KEY, session_id, node_id, parent_node_id, chat_message, created_at);
INSERT INTO sessions VALUES('big', '/w/app', 'b', 'm', 'a', NULL, 3, 1736000000000, 1736000000000, 0);
INSERT INTO message_nodes(session_id, node_id, parent_node_id, chat_message, created_at)
  VALUES('big', 1, NULL, json_object('role', 'user', 'content', 'first question'), 1736000001);
INSERT INTO message_nodes(session_id, node_id, parent_node_id, chat_message, created_at)
  VALUES('big', 2, 1, json_object('role', 'user', 'content', $text), 1736000002);
INSERT INTO message_nodes(session_id, node_id, parent_node_id, chat_message, created_at)
  VALUES('big', 3, 2, json_object('role', 'assistant', 'content', 'answer'), 1736000003);
SQL
      ;;
  esac
  session_case "$app: $label" "$(bytes_of "$home")" "$home" threads sync --from "$app" --all-projects
  rm -rf "$home"
}
for app in hermes ekko mimo-code opencode devin; do
  database_case "$app" $((100 * mib)) "a 100 MiB message text"
  database_case "$app" $((60 * mib)) "a 60 MiB message text"
done

# Records just under the 64 MiB line cap in each application's files: a question, an answer whose
# text is one run of 64 MB, and a follow-up; Paseo through a Pi child and a Claude Code child; then
# three such answers in one Pi file. A reader holds such a record as its line, its parse and the
# message made of it, each at most once at a time.
record_text_bytes=$((64 * mb - 1000))
record_text() { head -c "$record_text_bytes" /dev/zero | tr '\0' x; }
# A Pi or OMP session tree of `count` such answers, each after a question, chained by parentId.
session_tree_of_records() {
  local count=$1 parent=null
  printf '{"type":"session","version":3,"id":"big","timestamp":"2026-05-12T01:02:27.657Z","cwd":"/w/app"}\n'
  for ((i = 1; i <= count; i++)); do
    printf '{"type":"message","id":"u%d","parentId":%s,"timestamp":"2026-05-12T01:02:27.673Z","message":{"role":"user","content":[{"type":"text","text":"Question %d about the build"}]}}\n' \
      "$i" "$parent" "$i"
    printf '{"type":"message","id":"a%d","parentId":"u%d","timestamp":"2026-05-12T01:02:27.762Z","message":{"role":"assistant","content":[{"type":"text","text":"' \
      "$i" "$i"
    record_text
    printf '"}],"stopReason":"stop"}}\n'
    parent="\"a$i\""
  done
  printf '{"type":"message","id":"f","parentId":%s,"timestamp":"2026-05-12T01:02:28.000Z","message":{"role":"user","content":[{"type":"text","text":"Thanks"}]}}\n' \
    "$parent"
}
# A line, then the run between `open` and `close` as a line of its own, then a line.
three_lines() {
  local before=$1 open=$2 close=$3 after=$4
  printf '%s\n%s' "$before" "$open"
  record_text
  printf '%s\n%s\n' "$close" "$after"
}
# A Codex rollout whose answer is the long record, closed by $1 and followed by a user message $2.
codex_rollout() {
  three_lines '{"timestamp":"2025-01-01T10:00:00Z","type":"session_meta","payload":{"id":"s1","cwd":"/w/app"}}
{"timestamp":"2025-01-01T10:00:01Z","type":"event_msg","payload":{"type":"user_message","message":"question"}}' \
    '{"timestamp":"2025-01-01T10:00:02Z","type":"event_msg","payload":{"type":"agent_message","message":"' "$1" \
    '{"timestamp":"2025-01-01T10:00:03Z","type":"event_msg","payload":{"type":"'"$2"'"}}'
}
for client in pi omp; do
  home=$work/$client-record && mkdir -p "$home/.$client/agent/sessions"
  session_tree_of_records 1 >"$home/.$client/agent/sessions/big.jsonl"
  session_case "$client: a 64 MB record" "$(bytes_of "$home/.$client")" "$home" threads sync --from "$client"
  rm -rf "$home"
done
for client in codebuddy workbuddy zcode; do
  home=$work/$client-record && dir=$home/t && mkdir -p "$dir"
  three_lines '{"type":"message","sessionId":"big","timestamp":1777651201,"role":"user","content":"question","cwd":"/w/app"}' \
    '{"type":"message","sessionId":"big","timestamp":1777651202,"role":"assistant","content":"' '","cwd":"/w/app"}' \
    '{"type":"message","sessionId":"big","timestamp":1777651203,"role":"user","content":"thanks","cwd":"/w/app"}' \
    >"$dir/big.jsonl"
  session_case "$client: a 64 MB record" "$(bytes_of "$dir")" "$home" threads sync --from "$client" --session-dir "$dir"
  rm -rf "$home"
done
home=$work/cursor-record && dir=$home/agent-transcripts && mkdir -p "$dir"
three_lines '{"role":"user","message":{"content":[{"type":"text","text":"question"}]}}' \
  '{"role":"assistant","message":{"content":[{"type":"text","text":"' '"}]}}' \
  '{"role":"user","message":{"content":[{"type":"text","text":"thanks"}]}}' >"$dir/big.jsonl"
session_case "cursor: a 64 MB record" "$(bytes_of "$dir")" "$home" threads sync --from cursor --session-dir "$dir"
rm -rf "$home"
claude_record_file() {
  three_lines '{"type":"user","sessionId":"s1","cwd":"/w/app","uuid":"u1","parentUuid":null,"timestamp":"2025-01-01T00:00:00Z","message":{"role":"user","content":"question"}}' \
    '{"type":"assistant","sessionId":"s1","uuid":"a1","parentUuid":"u1","timestamp":"2025-01-01T00:00:01Z","message":{"role":"assistant","content":[{"type":"text","text":"' \
    '"}]}}' \
    '{"type":"user","sessionId":"s1","uuid":"u2","parentUuid":"a1","timestamp":"2025-01-01T00:00:02Z","message":{"role":"user","content":"thanks"}}'
}
home=$work/claude-record && folder=$home/.claude/projects/-w-app && mkdir -p "$folder"
claude_record_file >"$folder/s1.jsonl"
session_case "claude-code: a 64 MB record" "$(bytes_of "$folder")" "$home" threads sync --from claude-code \
  --all-projects
rm -rf "$home"
home=$work/paseo-record && mkdir -p "$home/.paseo/agents" "$home/.pi/agent/sessions" "$home/.claude/projects/-w-app"
printf '{"id":"a1","provider":"pi","cwd":"/w/app","runtimeInfo":{"sessionId":"big"}}' >"$home/.paseo/agents/a1.json"
session_tree_of_records 1 >"$home/.pi/agent/sessions/big.jsonl"
session_case "paseo: a 64 MB record of a Pi child" "$(bytes_of "$home")" "$home" threads sync --from paseo
rm -rf "$home/.pi" "$home/.paseo/agents/a1.json"
printf '{"id":"a2","provider":"claude","cwd":"/w/app","runtimeInfo":{"sessionId":"s1"}}' >"$home/.paseo/agents/a2.json"
claude_record_file >"$home/.claude/projects/-w-app/s1.jsonl"
session_case "paseo: a 64 MB record of a Claude child" "$(bytes_of "$home")" "$home" threads sync --from paseo
rm -rf "$home"
home=$work/antigravity-record && app=$home/app && logs=$app/brain/c1/.system_generated/logs && mkdir -p "$logs"
three_lines '{"step_index":0,"source":"USER_EXPLICIT","type":"USER_INPUT","status":"DONE","created_at":"2026-06-26T21:16:16Z","content":"<USER_REQUEST>\nquestion\n</USER_REQUEST>"}' \
  '{"step_index":1,"source":"MODEL","type":"PLANNER_RESPONSE","status":"DONE","created_at":"2026-06-26T21:16:17Z","content":"' '"}' \
  '{"step_index":2,"source":"USER_EXPLICIT","type":"USER_INPUT","status":"DONE","created_at":"2026-06-26T21:16:18Z","content":"thanks"}' \
  >"$logs/transcript.jsonl"
session_case "antigravity: a 64 MB record" "$(bytes_of "$logs")" "$home" threads sync --from antigravity --session-dir "$app"
rm -rf "$home"
home=$work/gemini-record && chats=$home/.gemini/tmp/$(printf '%s' /w/app | sha256sum | cut -c1-64)/chats && mkdir -p "$chats"
{
  printf '{"sessionId":"big","projectHash":"h","startTime":"2026-01-01T00:00:00Z","messages":[{"id":"m0","timestamp":"2026-01-01T00:00:01Z","type":"user","content":"question"},{"id":"m1","timestamp":"2026-01-01T00:00:02Z","type":"gemini","content":"'
  record_text
  printf '"},{"id":"m2","timestamp":"2026-01-01T00:00:03Z","type":"user","content":"thanks"}]}'
} >"$chats/session-big.json"
session_case "gemini-cli: a 64 MB record" "$(bytes_of "$chats")" "$home" threads sync --from gemini-cli --all-projects
rm -rf "$home"
home=$work/codex-record && mkdir -p "$home/.codex/sessions/2025"
codex_rollout '"}}' 'user_message","message":"thanks' >"$home/.codex/sessions/2025/rollout-record.jsonl"
session_case "codex: a 64 MB record" "$(bytes_of "$home/.codex")" "$home" threads sync --from codex --all-projects
# The same rollout pushed batch by batch from a checkpoint, against a server that takes every batch: the
# record is read, held in its batch and written into the request body as it goes out, each at most once
# at a time. Every run starts without a checkpoint, so it reads the file whole and creates the thread.
echo '{"message_count":3,"messages_added":3,"total_messages":3,"append_mode":"checkpointed"}' >"$work/batch-reply.json"
serve "$work/batch-reply.json"
checkpointed_case() {
  local label=$1 home=$2
  shift 2
  rm -rf "$work/config/session-sync"
  session_case "$label" "$(bytes_of "$home/.codex")" "$home" --api-url "$base" threads sync --from codex \
    --all-projects --apply --checkpointed "$@"
}
checkpointed_case "codex checkpointed: a 64 MB record" "$home"
rm -rf "$home"
# Lines the checkpointed reader passes over: one over the 64 MiB line cap (a 100 MB answer, told on
# stderr; held to the bound of the longest record it may hold), and one of 64 MB that gives no message
# (a tool's output).
home=$work/codex-skipped && mkdir -p "$home/.codex/sessions/2025"
{
  echo '{"timestamp":"2025-01-01T10:00:00Z","type":"session_meta","payload":{"id":"s1","cwd":"/w/app"}}'
  echo '{"timestamp":"2025-01-01T10:00:01Z","type":"event_msg","payload":{"type":"user_message","message":"question"}}'
  printf '{"timestamp":"2025-01-01T10:00:02Z","type":"event_msg","payload":{"type":"agent_message","message":"'
  head -c $((100 * mb)) /dev/zero | tr '\0' x
  echo '"}}'
  echo '{"timestamp":"2025-01-01T10:00:03Z","type":"event_msg","payload":{"type":"user_message","message":"thanks"}}'
} >"$home/.codex/sessions/2025/rollout-long.jsonl"
bound_bytes=$((64 * mb)) checkpointed_case "codex checkpointed: a 100 MB line" "$home"
rm -f "$home/.codex/sessions/2025/rollout-long.jsonl"
three_lines '{"timestamp":"2025-01-01T10:00:00Z","type":"session_meta","payload":{"id":"s1","cwd":"/w/app"}}
{"timestamp":"2025-01-01T10:00:01Z","type":"event_msg","payload":{"type":"user_message","message":"question"}}' \
  '{"timestamp":"2025-01-01T10:00:02Z","type":"response_item","payload":{"type":"function_call_output","call_id":"c1","output":"' \
  '"}}' \
  '{"timestamp":"2025-01-01T10:00:03Z","type":"event_msg","payload":{"type":"agent_message","message":"done"}}' \
  >"$home/.codex/sessions/2025/rollout-output.jsonl"
checkpointed_case "codex checkpointed: a 64 MB line passed over" "$home"
rm -rf "$home"
# A question with an inline image of 64 MB, as an event's image and as a response item's: its data URL
# is digested where it lies, never copied on its way to the attachment; so is one whose scheme is
# written in capitals, a URL's scheme being case-insensitive.
home=$work/codex-image && mkdir -p "$home/.codex/sessions/2025"
for scheme in data DATA; do
  three_lines '{"timestamp":"2025-01-01T10:00:00Z","type":"session_meta","payload":{"id":"s1","cwd":"/w/app"}}' \
    '{"timestamp":"2025-01-01T10:00:01Z","type":"event_msg","payload":{"type":"user_message","message":"what is this?","images":["'$scheme':image/png;base64,' \
    '"]}}' \
    '{"timestamp":"2025-01-01T10:00:02Z","type":"event_msg","payload":{"type":"agent_message","message":"a button"}}' \
    >"$home/.codex/sessions/2025/rollout-image.jsonl"
  session_case "codex: a 64 MB $scheme: image in an event" "$(bytes_of "$home/.codex")" "$home" threads sync \
    --from codex --all-projects
done
three_lines '{"timestamp":"2025-01-01T10:00:00Z","type":"session_meta","payload":{"id":"s1","cwd":"/w/app"}}' \
  '{"timestamp":"2025-01-01T10:00:01Z","type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":"what is this?"},{"type":"input_image","image_url":"data:image/png;base64,' \
  '"}]}}' \
  '{"timestamp":"2025-01-01T10:00:02Z","type":"response_item","payload":{"type":"message","role":"assistant","content":[{"type":"output_text","text":"a button"}]}}' \
  >"$home/.codex/sessions/2025/rollout-image.jsonl"
session_case "codex: a 64 MB inline image in a response item" "$(bytes_of "$home/.codex")" "$home" threads sync \
  --from codex --all-projects
rm -rf "$home"
home=$work/pi-records && mkdir -p "$home/.pi/agent/sessions"
session_tree_of_records 3 >"$home/.pi/agent/sessions/big.jsonl"
session_case "pi: three 64 MB records in one file" "$(bytes_of "$home/.pi")" "$home" threads sync --from pi
rm -rf "$home"

# Records of 64 MB that are no JSON, between ordinary records: a string left unclosed, and one closed but
# followed by junk. Each reader passes the record over; neither the fast parser's buffers nor the
# bounded reader's attempt at the text may be held beside the line. Codex (also pushed from a
# checkpoint), Claude Code, Pi, Gemini CLI (beside a small chat), and OpenCode's storage and database
# (a part).
for ending in '' '",,}}'; do
  how=unclosed
  [[ -n $ending ]] && how="junk after"
  home=$work/codex-not-json && mkdir -p "$home/.codex/sessions/2025"
  codex_rollout "$ending" 'agent_message","message":"done' >"$home/.codex/sessions/2025/rollout-not-json.jsonl"
  session_case "codex: 64 MB no JSON, $how" "$(bytes_of "$home/.codex")" "$home" threads sync --from codex --all-projects
  checkpointed_case "codex checkpointed: 64 MB no JSON, $how" "$home"
  rm -rf "$home"
  home=$work/claude-not-json && folder=$home/.claude/projects/-w-app && mkdir -p "$folder"
  three_lines '{"type":"user","sessionId":"s1","cwd":"/w/app","uuid":"u1","parentUuid":null,"timestamp":"2025-01-01T00:00:00Z","message":{"role":"user","content":"question"}}' \
    '{"type":"assistant","sessionId":"s1","uuid":"a1","parentUuid":"u1","timestamp":"2025-01-01T00:00:01Z","message":{"role":"assistant","content":[{"type":"text","text":"' \
    "$ending" \
    '{"type":"assistant","sessionId":"s1","uuid":"a2","parentUuid":"u1","timestamp":"2025-01-01T00:00:02Z","message":{"role":"assistant","content":[{"type":"text","text":"done"}]}}' \
    >"$folder/s1.jsonl"
  session_case "claude-code: 64 MB no JSON, $how" "$(bytes_of "$folder")" "$home" threads sync --from claude-code \
    --all-projects
  rm -rf "$home"
  home=$work/pi-not-json && mkdir -p "$home/.pi/agent/sessions"
  three_lines '{"type":"session","version":3,"id":"big","timestamp":"2026-05-12T01:02:27.657Z","cwd":"/w/app"}
{"type":"message","id":"u1","parentId":null,"timestamp":"2026-05-12T01:02:27.673Z","message":{"role":"user","content":[{"type":"text","text":"Question"}]}}' \
    '{"type":"message","id":"a1","parentId":"u1","timestamp":"2026-05-12T01:02:27.762Z","message":{"role":"assistant","content":[{"type":"text","text":"' \
    "$ending" \
    '{"type":"message","id":"a2","parentId":"u1","timestamp":"2026-05-12T01:02:27.800Z","message":{"role":"assistant","content":[{"type":"text","text":"Answer"}]}}' \
    >"$home/.pi/agent/sessions/big.jsonl"
  session_case "pi: 64 MB no JSON, $how" "$(bytes_of "$home/.pi")" "$home" threads sync --from pi
  rm -rf "$home"
  home=$work/gemini-not-json && chats=$home/.gemini/tmp/$(printf '%s' /w/app | sha256sum | cut -c1-64)/chats
  mkdir -p "$chats"
  printf '{"sessionId":"small","messages":[{"type":"user","content":"hi"},{"type":"gemini","content":"yo"}]}' \
    >"$chats/session-small.json"
  {
    printf '{"sessionId":"big","messages":[{"id":"m0","type":"user","content":"question"},{"id":"m1","type":"gemini","content":"'
    record_text
    printf '%s' "$ending"
  } >"$chats/session-big.json"
  session_case "gemini-cli: 64 MB no JSON, $how" "$(bytes_of "$chats")" "$home" threads sync --from gemini-cli \
    --all-projects
  rm -rf "$home"
  home=$work/opencode-not-json && storage=$home/.local/share/opencode/storage
  mkdir -p "$storage/session/p" "$storage/message/s1" "$storage/part/m1" "$storage/part/m2"
  printf '{"id":"s1","directory":"/w/app","title":"t","time":{"created":1736000000000,"updated":1736000000000}}' \
    >"$storage/session/p/s1.json"
  printf '{"id":"m1","role":"user","time":{"created":1736000000001}}' >"$storage/message/s1/m1.json"
  printf '{"id":"m2","role":"assistant","time":{"created":1736000000002}}' >"$storage/message/s1/m2.json"
  printf '{"type":"text","text":"question"}' >"$storage/part/m1/p1.json"
  { printf '{"type":"text","text":"'; record_text; printf '%s' "$ending"; } >"$storage/part/m2/p2.json"
  session_case "opencode storage: 64 MB no JSON, $how" "$(bytes_of "$storage")" "$home" threads sync --from opencode \
    --all-projects
  rm -rf "$storage"
  mkdir -p "$home/.local/share/opencode"
  sqlite3 "$home/.local/share/opencode/opencode.db" <<SQL
$opencode_tables
INSERT INTO session VALUES('big', 'p', '/w/app', 'Big', '1', 1736000000000, 1736000000000, NULL);
INSERT INTO message VALUES('m1', 'big', json_object('role', 'user'), 1736000000001);
INSERT INTO message VALUES('m2', 'big', json_object('role', 'assistant'), 1736000000002);
INSERT INTO part VALUES('p1', 'm1', 'big', json_object('type', 'text', 'text', 'question'));
INSERT INTO part VALUES('p2', 'm2', 'big', '{"type":"text","text":"' || $(text_of_size "$record_text_bytes") || '$ending');
SQL
  session_case "opencode database: 64 MB no JSON, $how" "$(bytes_of "$home")" "$home" threads sync --from opencode \
    --all-projects
  rm -rf "$home"
done

# Gemini CLI: a chat file over 64 MiB (one message of 70 MiB) beside a small one: the small one is
# listed and stderr names the large file.
home=$work/gemini-large && chats=$home/.gemini/tmp/$(printf '%s' /w/app | sha256sum | cut -c1-64)/chats && mkdir -p "$chats"
printf '{"sessionId":"small","messages":[{"type":"user","content":"hi"},{"type":"gemini","content":"yo"}]}' \
  >"$chats/session-small.json"
{
  printf '{"sessionId":"large","messages":[{"type":"user","content":"'
  head -c $((70 * mib)) /dev/zero | tr '\0' 'x'
  printf '"},{"type":"gemini","content":"yo"}]}'
} >"$chats/session-large.json"
session_case "gemini-cli: a 70 MiB chat file beside a small one" "$(bytes_of "$chats")" "$home" \
  threads sync --from gemini-cli --all-projects
rm -rf "$home"

# Cursor and Craft Agent: one million short messages.
home=$work/cursor-short && dir=$home/agent-transcripts && mkdir -p "$dir"
awk 'BEGIN { for (i = 0; i < 1000000; i++) printf "{\"role\":\"%s\",\"message\":{\"content\":\"m%d\"}}\n", (i % 2 ? "assistant" : "user"), i }' \
  >"$dir/short.jsonl"
session_case "cursor: 10^6 short messages" "$(bytes_of "$dir")" "$home" threads sync --from cursor --session-dir "$dir"
rm -rf "$home"
home=$work/craft-short && ws=$home/ws && mkdir -p "$ws/sessions/s1" "$home/.craft-agent"
printf '{"workspaces":[{"rootPath":"%s"}]}' "$ws" >"$home/.craft-agent/config.json"
awk 'BEGIN {
  print "{\"id\":\"s1\",\"name\":\"short\",\"workingDirectory\":\"/w/app\"}"
  for (i = 0; i < 1000000; i++) printf "{\"type\":\"%s\",\"content\":\"m%d\"}\n", (i % 2 ? "assistant" : "user"), i
}' >"$ws/sessions/s1/session.jsonl"
session_case "craft-agent: 10^6 short messages" "$(bytes_of "$ws")" "$home" threads sync --from craft-agent
rm -rf "$home"

# Antigravity: a transcript of blank lines (ten million) around two steps; timed too.
home=$work/antigravity-blank && app=$home/app && logs=$app/brain/c1/.system_generated/logs && mkdir -p "$logs"
awk 'BEGIN {
  print "{\"step_index\":0,\"source\":\"USER_EXPLICIT\",\"type\":\"USER_INPUT\",\"content\":\"request\"}"
  for (i = 0; i < 10000000; i++) print ""
  print "{\"step_index\":1,\"source\":\"MODEL\",\"type\":\"PLANNER_RESPONSE\",\"content\":\"response\"}"
}' >"$logs/transcript.jsonl"
start=$(date +%s.%N)
session_case "antigravity: 10^7 blank lines" "$(bytes_of "$logs")" "$home" threads sync --from antigravity \
  --session-dir "$app"
echo "  (took $(echo "scale=2; ($(date +%s.%N) - $start) / 1" | bc) s)"
rm -rf "$home"
echo "session cases over the bound: $session_failures"
