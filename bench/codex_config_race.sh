#!/usr/bin/env bash
# `tolv connect` registering Codex while Codex rewrites its config.toml in place (the file cut, then
# written a moment later through the descriptor that cut it): whatever the timing, tolv must never
# write back a text read before the write came, which leaves the user's settings in neither file. A
# run that edits keeps what it started from as config.toml.tolv-backup: a backup without the user's
# text is such a write. Scenarios, each against every build given:
#   held   `codex plugin add` cuts the file and keeps it open until tolv has ended, then writes it (3 rounds)
#   100ms  `codex plugin add` cuts the file and writes it 100 ms later, tolv editing it meanwhile (8 rounds)
#   race   a stand-in rewrites it every 2 ms, cut and written 1 ms apart, all through the run (90 rounds)
#   two    the same race with two runs of tolv at once (25 rounds)
#   rename a stand-in that renames a new config.toml over its own every 1 ms, each a change of its own
#          (a line added to what it read), all through the run (100 rounds)
# (BENCH_HELD, BENCH_LATE, BENCH_RACE, BENCH_TWO, BENCH_RENAME change the rounds.) Prints per build and
# scenario the rounds where a run wrote back a cut text (its backup lacks the user's text), where a run
# that gave up replaced the backup an earlier run left, and where the file lacks the user's text once
# Codex is done; for the renames, how many of the stand-in's changes the file lacks once it is done (a
# rename of tolv's that landed on a change made after its last look), of how many it made, and over
# how many runs that registered (only a run that renames can lose one); how the runs ended; the median
# and longest run. Exits 1 when a build lost a text or a backup (a change lost in the
# rename's own window is counted, not failed: no edit by rename can close it).
# Usage: bench/codex_config_race.sh [path to tolv, default build/tolv]...
# Build tolv first: scripts/build. The script builds only bench/canned_server.cpp (g++).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tolvs=("$@")
((${#tolvs[@]} > 0)) || tolvs=("$root/build/tolv")
source "$root/bench/canned_server.sh"
# Codex's rewrites end once the stop file appears.
writer=
trap 'touch "$work/stop"; [[ -z $writer ]] || wait "$writer" || true; cleanup' EXIT

# A home of its own inside the work folder, made afresh for every round; the server's three answers to
# `connect`; a Codex whose plugin commands succeed, `plugin add` rewriting config.toml as CODEX_REWRITE
# says (late: written 100 ms after the cut; held: written once the stop file appears).
export HOME=$work/home PATH="$work/bin:$PATH" WORK=$work
unset CODEX_HOME XDG_CONFIG_HOME
mkdir -p "$work/replies" "$work/bin"
printf '{"status":"ok","version":"0.10.83","service":"tolv-server"}' >"$work/replies/_health"
printf '{"threads":[]}' >"$work/replies/_threads"
printf '{"workspace_name":"Acme","display_name":"Ann"}' >"$work/replies/_members_me"
cat >"$work/bin/codex" <<'CODEX'
#!/usr/bin/env bash
[[ "$1 $2" == "plugin add" && -n ${CODEX_REWRITE:-} ]] || exit 0
(
  exec 3>"$HOME/.codex/config.toml"
  touch "$WORK/cut"
  if [[ $CODEX_REWRITE == late ]]; then
    sleep 0.1
  else
    while [[ ! -e $WORK/stop ]]; do sleep 0.01; done
  fi
  cat "$WORK/users.toml" >&3
  exec 3>&-
  touch "$WORK/written"
) </dev/null >/dev/null 2>&1 &
until [[ -e $WORK/cut ]]; do sleep 0.001; done
CODEX
chmod +x "$work/bin/codex"
start_canned_server "$work/replies"

config=$HOME/.codex/config.toml
backup=$config.tolv-backup
printf 'model = "users-model"\n\n[mcp_servers.docs]\ncommand = "docs-server"\nargs = ["--port", "4100"]\n' \
  >"$work/users.toml"
printf 'model = "earlier"\n' >"$work/earlier.toml"
now_ms() { local t=${EPOCHREALTIME/./}; echo $((10#$t / 1000)); }

fresh() {
  rm -rf "$HOME" "$work/stop" "$work/cut" "$work/written"
  mkdir -p "$HOME/.codex"
  cp "$work/users.toml" "$config"
  cp "$work/earlier.toml" "$backup"
}
# One run of tolv; its exit code and time in ms go to the run's files. Every descriptor but the three
# standard ones closed: the run holds nothing of Codex's open.
connect() {  # connect <tolv> <tag>
  local start status=0
  start=$(now_ms)
  "$1" connect --url "$base" --api-key tvk_abcdefgh1234 --tool codex </dev/null >"$work/out.$2" 2>&1 3>&- || status=$?
  echo "$status $(($(now_ms) - start))" >"$work/run.$2"
}
# The stand-in's rewrites every 2 ms until the stop file appears; it ends on a whole write.
race_writer() {
  while [[ ! -e $work/stop ]]; do
    { sleep 0.001; cat "$work/users.toml"; } >"$config"
    sleep 0.002
  done
}
has_users() { grep -q 'users-model' "$1" && grep -q 'docs-server' "$1"; }

rounds=0 cut_written=0 backup_replaced=0 file_lost=0
ends=()
times=()
# After a round, once Codex is done: the file and the backup judged, the runs' ends and times noted.
judge() {  # judge <tags>...
  local tag status ms gave_up=0
  for tag in "$@"; do
    read -r status ms <"$work/run.$tag"
    times+=("$ms")
    if ((status == 0)); then
      ends+=("registered")
      continue
    fi
    gave_up=$((gave_up + 1))
    if grep -q 'still being written by another program' "$work/out.$tag"; then
      ends+=("waited-out")
    elif grep -q 'changed while it was being edited' "$work/out.$tag"; then
      ends+=("changed-5-times")
    else
      ends+=("other")
    fi
  done
  has_users "$config" || file_lost=$((file_lost + 1))
  if ! cmp -s "$backup" "$work/earlier.toml"; then
    if ! has_users "$backup"; then
      cut_written=$((cut_written + 1))
    elif ((gave_up == $#)); then
      backup_replaced=$((backup_replaced + 1))
    fi
  fi
  rounds=$((rounds + 1))
}
failed=0
report() {  # report <tolv> <scenario>
  local sorted
  ((rounds > 0)) || return 0
  sorted=$(printf '%s\n' "${times[@]}" | sort -n)
  printf '%s %-5s %3d rounds: %2d wrote back a cut text, %2d replaced the earlier backup, %2d lost the text; ' \
    "$1" "$2" "$rounds" "$cut_written" "$backup_replaced" "$file_lost"
  printf 'runs: %s; run ms median %s, longest %s\n' \
    "$(printf '%s\n' "${ends[@]}" | sort | uniq -c | awk '{ printf "%s%s %s", (NR > 1 ? ", " : ""), $1, $2 }')" \
    "$(sed -n "$(((${#times[@]} + 1) / 2))p" <<<"$sorted")" "$(tail -n1 <<<"$sorted")"
  ((cut_written + backup_replaced + file_lost == 0)) || failed=1
  rounds=0 cut_written=0 backup_replaced=0 file_lost=0 ends=() times=()
}
wait_for() { until [[ -e $1 ]]; do sleep 0.01; done; }

for tolv in "${tolvs[@]}"; do
  for scenario in held 100ms; do
    count=${BENCH_HELD:-3}
    rewrite=held
    [[ $scenario == 100ms ]] && count=${BENCH_LATE:-8} rewrite=late
    for ((r = 0; r < count; r++)); do
      fresh
      CODEX_REWRITE=$rewrite connect "$tolv" a
      touch "$work/stop"
      wait_for "$work/written"
      judge a
    done
    report "$tolv" "$scenario"
  done
  for scenario in race two; do
    count=${BENCH_RACE:-90}
    [[ $scenario == two ]] && count=${BENCH_TWO:-25}
    for ((r = 0; r < count; r++)); do
      fresh
      race_writer &
      writer=$!
      sleep 0.01
      if [[ $scenario == two ]]; then
        connect "$tolv" a &
        first=$!
        connect "$tolv" b
        wait "$first"
      else
        connect "$tolv" a
      fi
      touch "$work/stop"
      wait "$writer"
      writer=
      if [[ $scenario == two ]]; then judge a b; else judge a; fi
    done
    report "$tolv" "$scenario"
  done
  changes=0 lost=0 registered=0
  for ((r = 0; r < ${BENCH_RENAME:-100}; r++)); do
    fresh
    rm -f "$work/renaming"
    python3 - "$config" "$work/stop" "$work/changes" "$work/renaming" <<'PY' &
import os, sys, time
config, stop, made, started = sys.argv[1:5]
n = 0
open(started, "w").close()
while not os.path.exists(stop):
    with open(config, "rb") as f:
        text = f.read()
    n += 1
    with open(config + ".app-new", "wb") as f:
        f.write(text + b"# change %d\n" % n)
    os.rename(config + ".app-new", config)
    time.sleep(0.001)
with open(made, "w") as f:
    f.write(str(n))
PY
    writer=$!
    wait_for "$work/renaming"
    connect "$tolv" a
    touch "$work/stop"
    wait "$writer"
    writer=
    judge a
    [[ ${ends[-1]} != registered ]] || registered=$((registered + 1))
    made=$(<"$work/changes")
    kept=$(grep -c '^# change ' "$config" || true)
    changes=$((changes + made)) lost=$((lost + made - kept))
  done
  report "$tolv" rename
  ((changes == 0)) || echo "$tolv rename: $lost of $changes changes lost, over $registered registered runs"
done
exit "$failed"
