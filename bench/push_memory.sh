#!/usr/bin/env bash
# Peak memory of `tolv threads save` pushing one Claude Code session of many messages (100,000 by
# default) into a new thread, next to the size of the one request body that carries them all. The
# push must hold the session about once plus its request text, not the whole session several times.
# A small stand-in server (python3) answers the thread lookup with 404 and the create with {}.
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
import http.server, sys
port_file, body_file = sys.argv[1], sys.argv[2]
class Handler(http.server.BaseHTTPRequestHandler):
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
        while remaining > 0:
            remaining -= len(self.rfile.read(min(remaining, 1 << 20)))
        with open(body_file, "w") as out:
            out.write(str(length))
        self.reply(200, b"{}")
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
