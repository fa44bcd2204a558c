#!/usr/bin/env bash
# The cost of `tolv skills connect claude --path DIR` against a loopback server of one skill when the
# desktop application's settings file (where the folder is recorded) is large: 5 MB of members of its
# own (BENCH_SETTINGS_MB). For each build given: the instructions of one run (callgrind, which a loaded
# machine does not move) and the peak memory of BENCH_RUNS runs (default 5; /usr/bin/time -v, median,
# least and most), each run from the same fresh home. Fails when a run does not record the folder or
# loses a member of the settings file.
# Usage: bench/skills_connect_settings.sh [path to tolv, default build/tolv]...
# Build tolv first: scripts/build. The script builds only bench/canned_server.cpp (g++).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tolvs=("$@")
((${#tolvs[@]} > 0)) || tolvs=("$root/build/tolv")
runs=${BENCH_RUNS:-5}
megabytes=${BENCH_SETTINGS_MB:-5}
source "$root/bench/canned_server.sh"

# A home of its own inside the work folder, made afresh for every run.
export HOME=$work/home TOLV_APP_SETTINGS=$work/app-settings.json TOLV_CLIENT_SKILLS_HOME=$work/skills-home
unset CODEX_HOME CLAUDE_CONFIG_DIR VIBE_HOME XDG_CONFIG_HOME XDG_DATA_HOME APPDATA TOLV_APP_CONFIG_DIR

mkdir -p "$work/replies"
printf '{"skills":[{"id":"sk01","name":"Skill 1","stage":"active","version":1}],"count":1}' \
  >"$work/replies/_remote-api_skills"
printf '{"id":"sk01","name":"Skill 1","files":[{"path":"SKILL.md","content":"---\\nname: Skill 1\\n---\\nSteps.\\n"}]}' \
  >"$work/replies/_remote-api_skills_sk01"
start_canned_server "$work/replies"
# "/remote-api" makes a loopback server one the client keeps the host folders for.
export TOLV_API_URL="$base/remote-api"

# The desktop application's settings: a theme, then recent projects until the file holds the size asked.
awk -v bytes=$((megabytes * 1000 * 1000)) 'BEGIN {
  printf "{\n  \"theme\": \"dark\",\n  \"zoom\": 1.25,\n  \"recentProjects\": ["
  size = 60
  for (i = 1; size < bytes; i++) {
    entry = sprintf("%s\n    {\"path\": \"/home/user/projects/p%06d\", \"name\": \"Project %d\", \"opened\": %d, \"pinned\": %s}",
                    i > 1 ? "," : "", i, i, 1700000000 + i, i % 7 == 0 ? "true" : "false")
    printf "%s", entry
    size += length(entry)
  }
  printf "\n  ]\n}\n"
}' >"$work/settings.json"
members=$(grep -c '"path": "/home/user/projects/' "$work/settings.json")

fresh() {
  rm -rf "$HOME" "$TOLV_CLIENT_SKILLS_HOME" "$work/alt"
  mkdir -p "$HOME/.claude" "$work/alt"
  cp "$work/settings.json" "$TOLV_APP_SETTINGS"
}
# The run recorded the folder and kept every member of the settings file.
check() {  # check <tolv> <status>
  if (($2 != 0)) || ! grep -q "\"claude\": \"$work/alt\"" "$TOLV_APP_SETTINGS" ||
    (($(grep -c '"path": "/home/user/projects/' "$TOLV_APP_SETTINGS") != members)); then
    echo "$1: the connect failed (exit $2) or the settings file lost members" >&2
    exit 1
  fi
}

echo "settings file: $(($(stat -c %s "$work/settings.json") / 1000)) kB, $members recent projects"
for tolv in "${tolvs[@]}"; do
  fresh
  status=0
  valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
    "$tolv" skills connect claude --path "$work/alt" >/dev/null 2>"$work/valgrind.log" || status=$?
  check "$tolv" "$status"
  instructions=$(awk '/^(summary|totals):/ { print $2; exit }' "$work/callgrind.out")
  peaks=()
  for ((r = 0; r < runs; r++)); do
    fresh
    status=0
    /usr/bin/time -v "$tolv" skills connect claude --path "$work/alt" >/dev/null 2>"$work/time.log" || status=$?
    check "$tolv" "$status"
    peaks+=("$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.log")")
  done
  sorted=$(printf '%s\n' "${peaks[@]}" | sort -n)
  median=$(sed -n "$(((runs + 1) / 2))p" <<<"$sorted")
  echo "$tolv: $instructions instructions; peak $median kB (median of $runs, $(head -n1 <<<"$sorted")..$(tail -n1 <<<"$sorted"))"
done
