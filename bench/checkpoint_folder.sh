#!/usr/bin/env bash
# What a home's past costs a checkpointed run: a checkpointed save of one new Codex session (what a
# capture's job run does) and a checkpointed sync of 200 new sessions, in a home whose checkpoint
# folder holds no other checkpoint and in one that holds those of 18,250 sessions captured before (a
# year of 50 sessions a day; BENCH_OTHERS to change it), against a loopback server that accepts
# everything. Each row is the median of BENCH_RUNS (default 5) runs: the folder reads the run made
# (getdents64 calls, under strace), processor time (user and system) and peak resident memory. A run
# must cost what its own sessions cost: the rows with and without the other checkpoints should match.
# BENCH_CALLGRIND=1 adds the instructions tolv runs (callgrind, one run), which a loaded machine does
# not move.
# Usage: bench/checkpoint_folder.sh [path to tolv]   (without a path it builds build/tolv with
# scripts/build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tolv=${1:-}
if [[ -z $tolv ]]; then
  tolv=$root/build/tolv
  [[ -x $tolv ]] || "$root/scripts/build" >/dev/null
fi
command -v strace >/dev/null || { echo "needs strace" >&2; exit 1; }
runs=${BENCH_RUNS:-5}
others=${BENCH_OTHERS:-18250}
sessions=200
source "$root/bench/canned_server.sh"
export TOLV_API_KEY=tvk_bench00000000 CODEX_HOME=$work/codex
# Each creation answered as the server does, naming the thread it made.
printf '{"thread":{"thread_id":"@thread_id@"},"created":true}' >"$work/reply.json"
start_canned_server "$work/reply.json"
export TOLV_API_URL=$base

# The Codex sessions: `sessions` for the sync, one more (outside the sync's folder) for the save.
mkdir -p "$work/app" "$CODEX_HOME/sessions/2025/01/01" "$work/single"
python3 - "$CODEX_HOME/sessions/2025/01/01" "$work/single" "$work/app" "$sessions" <<'PY'
import json, sys
day, single, cwd, count = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
def write(path, session):
    with open(path, "w") as out:
        out.write(json.dumps({"timestamp": "2025-01-01T10:00:00Z", "type": "session_meta",
                              "payload": {"id": session, "cwd": cwd}}) + "\n")
        for turn in range(5):
            for kind, text in (("user_message", "question"), ("agent_message", "answer")):
                out.write(json.dumps({"timestamp": "2025-01-01T10:00:01Z", "type": "event_msg",
                                      "payload": {"type": kind, "message": f"{text} {turn}"}}) + "\n")
for n in range(count):
    write(f"{day}/rollout-2025-01-01T10-00-00-{n:08d}-0000-0000-0000-000000000000.jsonl", f"session-{n}")
write(f"{single}/rollout-2025-01-01T10-00-00-single.jsonl", "single")
PY

# A checkpoint folder holding `count` checkpoints of other sessions, to be copied fresh for each run.
make_home() {  # make_home <folder> <count>
  mkdir -p "$1/session-sync/v1"
  chmod 700 "$1" "$1/session-sync" "$1/session-sync/v1"
  python3 - "$1/session-sync/v1" "$2" <<'PY'
import hashlib, sys
folder, count = sys.argv[1], int(sys.argv[2])
for n in range(count):
    with open(f"{folder}/{hashlib.sha256(str(n).encode()).hexdigest()}.json", "w") as out:
        out.write('{"version": 1}')
PY
}
make_home "$work/home-none" 0
make_home "$work/home-many" "$others"

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Runs tolv `runs` times, each on a fresh copy of the home, and prints the row of `label`.
measure() {  # measure <label> <home> <tolv arguments...>
  local label=$1 home=$2
  shift 2
  : >"$work/reads"
  : >"$work/cpu"
  : >"$work/peak"
  for ((run = 0; run < runs; run++)); do
    rm -rf "$work/config"
    cp -a "$home" "$work/config"
    export TOLV_CLI_CONFIG_DIR=$work/config
    # Each measure on a run of its own, so that strace costs the processor time nothing.
    strace -f -c -e trace=getdents64 -o "$work/strace" "$tolv" "$@" >"$work/out" 2>"$work/err" ||
      { echo "$label: tolv failed: $(head -n1 "$work/err")" >&2; exit 1; }
    awk '$NF == "getdents64" { print $(NF - 1) + 0 }' "$work/strace" >>"$work/reads"
    rm -rf "$work/config"
    cp -a "$home" "$work/config"
    /usr/bin/time -f '%U %S %M' -o "$work/time" "$tolv" "$@" >"$work/out" 2>"$work/err" ||
      { echo "$label: tolv failed: $(head -n1 "$work/err")" >&2; exit 1; }
    read -r user system peak <"$work/time"
    echo "$user + $system" | bc -l >>"$work/cpu"
    echo "$peak" >>"$work/peak"
  done
  local instructions=-
  if [[ -n ${BENCH_CALLGRIND:-} ]]; then
    rm -rf "$work/config"
    cp -a "$home" "$work/config"
    valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$tolv" "$@" >/dev/null 2>&1 ||
      { echo "$label: tolv failed under callgrind" >&2; exit 1; }
    instructions=$(awk '/^(summary|totals):/ { print $2; exit }' "$work/callgrind.out")
  fi
  printf '%-52s %12d %8.2f %8.1f %14s\n' "$label" "$(median <"$work/reads")" "$(median <"$work/cpu")" \
    "$(bc -l <<<"$(median <"$work/peak") / 1024")" "$instructions"
}

save=(--json threads save --from codex --checkpointed --session-file
      "$work/single/rollout-2025-01-01T10-00-00-single.jsonl" --session-id single -p "$work/app")
sync=(--json threads sync --from codex --apply --checkpointed --all-projects)
printf '%-52s %12s %8s %8s %14s\n' "median of $runs runs" "folder reads" "cpu s" "peak MB" "instructions"
measure "checkpointed save, no other checkpoint" "$work/home-none" "${save[@]}"
measure "checkpointed save, $others other checkpoints" "$work/home-many" "${save[@]}"
measure "checkpointed sync of $sessions new sessions, no other" "$work/home-none" "${sync[@]}"
measure "checkpointed sync of $sessions new sessions, $others other" "$work/home-many" "${sync[@]}"
