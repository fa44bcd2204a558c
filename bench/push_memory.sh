#!/usr/bin/env bash
# Peak memory of `tolv threads save` pushing one Claude Code session of many messages (100,000 by
# default) into a new thread, next to the size of the one request body that carries them all. The
# push must hold the session about once plus its request text, not the whole session several times.
# A small stand-in server (python3) answers the thread lookup with 404 and the create naming the thread.
#
# Then the push of long messages, whose texts go into the body as it is sent: for each size of
# BENCH_LONG_MB (default "2 16 62": a message of a MiB or more is a long one, and the record of 62 MB
# of such prose, escaped, is just under the readers' 64 MiB line cap), a Claude Code session whose
# answer is that many MB of prose (lines, quotes and tabs among it, as code and logs have) saved into
# a new thread, and a Codex rollout of the same answer pushed from a checkpoint (`threads sync
# --apply --checkpointed`). Each row is the median of BENCH_RUNS (default 5) runs: wall time,
# processor time (user and system) and peak resident memory. BENCH_CALLGRIND=1 adds the instructions
# tolv runs (callgrind, one run), which a loaded machine does not move; compare two builds with
# BENCH_TOLV.
# Usage: bench/push_memory.sh [messages, default 100000]
# BENCH_TOLV=path runs that program instead of a release build made here (build-bench/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
messages=${1:-100000}
work=$(mktemp -d /tmp/tolvpushXXXXXX)
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

tolv=${BENCH_TOLV:-}
if [ -z "$tolv" ]; then
  cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLV_TESTS=ON >/dev/null
  cmake --build "$root/build-bench" --target tolv >/dev/null
  tolv=$root/build-bench/tolv
fi

project=$work/project
mkdir -p "$project" "$work/home/.claude/projects/$(echo "$project" | tr / -)"
transcript=$work/home/.claude/projects/$(echo "$project" | tr / -)/bench.jsonl
python3 - "$transcript" "$messages" "$project" <<'PY'
import json, sys
path, count, cwd = sys.argv[1], int(sys.argv[2]), sys.argv[3]
with open(path, "w") as out:
    for i in range(count):
        role = "user" if i % 2 == 0 else "assistant"
        text = f"message {i}: " + "lorem ipsum dolor sit amet " * 6
        out.write(json.dumps({"type": role, "sessionId": "bench", "cwd": cwd, "uuid": f"u{i}",
                              "timestamp": "2025-01-01T00:00:00Z",
                              "message": {"role": role, "content": text}}) + "\n")
PY

python3 - "$work/port" "$work/body_bytes" <<'PY' &
import http.server, re, sys
port_file, body_file = sys.argv[1], sys.argv[2]
class Handler(http.server.BaseHTTPRequestHandler):
    # Answers a client's "Expect: 100-continue" at once, rather than have it wait a second.
    protocol_version = "HTTP/1.1"
    def log_message(self, *args):
        pass
    def reply(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_GET(self):
        self.reply(404, b'{"detail":"not found"}')
    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        remaining = length
        start = b""
        while remaining > 0:
            piece = self.rfile.read(min(remaining, 1 << 20))
            start = start or piece[:4096]
            remaining -= len(piece)
        with open(body_file, "w") as out:
            out.write(str(length))
        # A creation is answered as the server does, naming the thread it made.
        named = re.search(rb'^\{"thread_id":("(?:[^"\\]|\\.)*")', start) if self.path == "/threads" else None
        self.reply(200, b'{"thread":{"thread_id":' + named.group(1) + b'},"created":true}' if named else b"{}")
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
with open(port_file, "w") as out:
    out.write(str(server.server_address[1]))
server.serve_forever()
PY
server_pid=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done

export HOME=$work/home TOLV_NO_UPDATE_NOTICE=1 TOLV_API_URL=http://127.0.0.1:$(cat "$work/port")
unset CLAUDE_CONFIG_DIR TOLV_SPACE TOLV_SPACE_ID
cd "$project"
/usr/bin/time -f '%e %M' -o "$work/time" "$tolv" threads save --from claude-code >"$work/out"
read -r seconds kilobytes <"$work/time"
file_kb=$(($(stat -c %s "$transcript") / 1024))
body_kb=$(($(cat "$work/body_bytes") / 1024))
echo "$(cat "$work/out")"
echo "session: $messages messages, transcript $file_kb KB, create body $body_kb KB"
echo "save: $seconds s, peak resident $kilobytes KB ($(echo "scale=1; $kilobytes / $body_kb" | bc)x the body)"

# --- Long messages ---------------------------------------------------------------------------------
runs=${BENCH_RUNS:-5}
# Each checkpointed push starts without a checkpoint: it reads the rollout whole and creates the thread.
export TOLV_CLI_CONFIG_DIR=$work/config
# Writes a transcript of `kind` (claude or codex) to `path` whose answer is `mb` MB of prose.
long_transcript() {
  python3 - "$1" "$2" "$3" "$4" <<'PY'
import json, sys
kind, path, mb, cwd = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
line = 'step {}: the "build" failed\tat src/main.cpp:42 \\ retrying with the cache cleared\n'
parts, size, i = [], 0, 0
while size < mb * 1000 * 1000:
    piece = line.format(i)
    parts.append(piece)
    size += len(piece)
    i += 1
answer = "".join(parts)
with open(path, "w") as out:
    if kind == "claude":
        def record(role, uid, content):
            return {"type": role, "sessionId": "long", "cwd": cwd, "uuid": uid, "timestamp": "2025-01-01T00:00:00Z",
                    "message": {"role": role, "content": content}}
        for item in (record("user", "u1", "question"), record("assistant", "a1", answer),
                     record("user", "u2", "thanks")):
            out.write(json.dumps(item) + "\n")
    else:
        def event(second, payload):
            return {"timestamp": "2025-01-01T10:00:0%dZ" % second, "type": "event_msg", "payload": payload}
        out.write(json.dumps({"timestamp": "2025-01-01T10:00:00Z", "type": "session_meta",
                              "payload": {"id": "long", "cwd": cwd}}) + "\n")
        for item in (event(1, {"type": "user_message", "message": "question"}),
                     event(2, {"type": "agent_message", "message": answer}),
                     event(3, {"type": "user_message", "message": "thanks"})):
            out.write(json.dumps(item) + "\n")
with open(path) as written:
    if max(len(line) for line in written) > 64 * 1024 * 1024:
        sys.exit(f"a {mb} MB answer makes a record over the 64 MiB line cap: the reader would skip it")
PY
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Runs tolv `runs` times (and once under callgrind when asked) and prints the row of `label`.
long_case() {
  local label=$1
  shift
  : >"$work/wall"
  : >"$work/cpu"
  : >"$work/peak"
  for ((run = 0; run < runs; run++)); do
    rm -rf "$TOLV_CLI_CONFIG_DIR/session-sync"
    /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$tolv" "$@" >"$work/out" 2>"$work/err" ||
      { echo "$label: tolv failed: $(head -n1 "$work/err")" >&2; exit 1; }
    read -r wall user system peak <"$work/time"
    echo "$wall" >>"$work/wall"
    echo "$user + $system" | bc -l >>"$work/cpu"
    echo "$peak" >>"$work/peak"
  done
  local instructions=-
  if [ -n "${BENCH_CALLGRIND:-}" ]; then
    rm -rf "$TOLV_CLI_CONFIG_DIR/session-sync"
    valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$tolv" "$@" >/dev/null 2>&1 ||
      { echo "$label: tolv failed under callgrind" >&2; exit 1; }
    instructions=$(awk '/^(summary|totals):/ { print $2; exit }' "$work/callgrind.out")
  fi
  printf '%-40s %8.2f %8.2f %8d %16s\n' "$label" "$(median <"$work/wall")" "$(median <"$work/cpu")" \
    $(($(median <"$work/peak") / 1024)) "$instructions"
}
echo
printf '%-40s %8s %8s %8s %16s\n' "long message push (median of $runs)" "wall s" "cpu s" "peak MB" "instructions"
for mb in ${BENCH_LONG_MB:-2 16 62}; do
  long_project=$work/long-$mb
  folder=$HOME/.claude/projects/$(echo "$long_project" | tr / -)
  mkdir -p "$long_project" "$folder"
  long_transcript claude "$folder/long.jsonl" "$mb" "$long_project"
  (cd "$long_project" && long_case "claude-code save: a $mb MB answer" threads save --from claude-code)
  rm -rf "$folder"
  mkdir -p "$HOME/.codex/sessions/2025"
  long_transcript codex "$HOME/.codex/sessions/2025/rollout-long.jsonl" "$mb" "$long_project"
  long_case "codex checkpointed: a $mb MB answer" threads sync --from codex --all-projects --apply --checkpointed
  rm -rf "$HOME/.codex" "$long_project"
done
