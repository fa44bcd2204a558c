#!/usr/bin/env bash
# `tolv skills sync` killed with SIGKILL at random moments, then run once to the end: afterwards every
# connected host folder must hold every active skill of the server and nothing a killed run left
# behind may remain (aside entries, snapshot or backup roots, temporary files). A sync removes a
# leftover only once it is 15 minutes old (younger, it may be a live write of another machine sharing
# the folders), so before the last sync the leftovers are dated back past that age. A loopback server
# offers 40 skills and changes all of them before every run, so each run downloads, installs a new
# projection root and replaces every copy in three host folders (Claude Code, Cursor and the shared
# folder of Codex), and a kill lands in that work.
# Prints the figures: kills that hit a running sync, what they left, the final sync, and per folder
# the skills present. Exits 1 when a folder misses a skill, a leftover remains or a copy nobody
# edited was kept as edited.
# Usage: bench/skills_sync_kills.sh [path to tolv, default build/tolv] [kills, default 30]
# Build tolv first: scripts/build. The script builds only bench/canned_server.cpp (g++).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tolv=${1:-$root/build/tolv}
kills=${2:-30}
skills=40
work=$(mktemp -d)
server_pid=
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A home of its own; tolv reads no settings of the user's and skips its update check.
export HOME=$work/home TOLV_NO_UPDATE_NOTICE=1 TOLV_CLI_CONFIG_DIR=$work/config \
  TOLV_APP_SETTINGS=$work/app-settings.json
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY all_proxy NO_PROXY no_proxy \
  TOLV_API_URL TOLV_API_KEY TOLV_CLIENT_SKILLS_HOME CODEX_HOME CLAUDE_CONFIG_DIR VIBE_HOME \
  XDG_CONFIG_HOME XDG_DATA_HOME APPDATA TOLV_APP_CONFIG_DIR
mkdir -p "$HOME/.claude" "$HOME/.codex" "$HOME/.cursor" "$work/replies"
folders=("$HOME/.claude/skills" "$HOME/.agents/skills" "$HOME/.cursor/skills")

# The replies for one revision of the catalog: the list and each skill with four files (about 24 KB).
notes=$(printf 'Every step of this skill is written out so that a copy takes a moment. %.0s' {1..100})
write_catalog() {  # write_catalog <revision>
  local rev=$1 i id list=
  for ((i = 1; i <= skills; i++)); do
    printf -v id 'sk%02d' "$i"
    list+="${list:+,}{\"id\":\"$id\",\"name\":\"Skill $i\",\"stage\":\"active\",\"version\":$rev}"
    printf '{"id":"%s","name":"Skill %d","files":[{"path":"SKILL.md","content":"---\\nname: Skill %d\\n---\\nRevision %d.\\n"},{"path":"docs/a.md","content":"%s"},{"path":"docs/b.md","content":"%s"},{"path":"scripts/run.md","content":"%s"}]}' \
      "$id" "$i" "$i" "$rev" "$notes" "$notes" "$notes" >"$work/replies/.next"
    mv "$work/replies/.next" "$work/replies/_remote-api_skills_$id"
  done
  printf '{"skills":[%s],"count":%d}' "$list" "$skills" >"$work/replies/.next"
  mv "$work/replies/.next" "$work/replies/_remote-api_skills"
}

g++ -O2 -o "$work/canned_server" "$root/bench/canned_server.cpp"
write_catalog 0
"$work/canned_server" "$work/replies" >"$work/port" &
server_pid=$!
for ((i = 0; i < 100; i++)); do [[ -s $work/port ]] && break; sleep 0.02; done
# "/remote-api" makes a loopback server one the client keeps the host folders for.
export TOLV_API_URL="http://127.0.0.1:$(head -n1 "$work/port")/remote-api"

for host in claude codex cursor; do
  "$tolv" skills connect "$host" >/dev/null
done

# The aside entries of a run in the host folders, and the snapshot and backup roots of an install.
aside_entries() {
  find "${folders[@]}" -mindepth 1 -maxdepth 1 -regextype posix-extended \
    -regex '.*/\.[^/]+\.vantorel-orvane-(staging|backup|removed)-[0-9]+-[0-9]+' 2>/dev/null || true
}
root_leftovers() {
  find "$HOME/.vantorel-orvane/skill-projections" -mindepth 2 -maxdepth 2 -regextype posix-extended \
    -regex '.*/\.skills-active-(snapshot|backup)-[0-9]+-[0-9]+' 2>/dev/null || true
}
# The temporary files of the projection's writes (host markers and the control file, written through
# temporary siblings) that a kill between the write and the rename leaves.
temporary_files() {
  find "${folders[@]}" "$HOME/.vantorel-orvane" -mindepth 1 -maxdepth 1 -type f -regextype posix-extended \
    -regex '.*/\.(vantorel-orvane-marker|skill-projection-control)-[0-9]+-[0-9]+\.tmp' 2>/dev/null || true
}
leftovers() { aside_entries; root_leftovers; temporary_files; }
now_ms() { local t=${EPOCHREALTIME/./}; echo $((10#$t / 1000)); }

# How long one whole run takes, so that kills fall anywhere in it.
write_catalog 1
start=$(now_ms)
"$tolv" skills sync >/dev/null
span=$(($(now_ms) - start))

hit=0
for ((k = 1; k <= kills; k++)); do
  write_catalog $((k + 1))
  "$tolv" skills sync >/dev/null 2>&1 &
  pid=$!
  delay=$((RANDOM % (span + span / 10 + 1)))
  sleep "$((delay / 1000)).$(printf '%03d' $((delay % 1000)))"
  # A run that has ended already is a zombie until waited for: it does not count as hit.
  state=$(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null || true)
  if [[ -n $state && $state != Z ]] && kill -KILL "$pid" 2>/dev/null; then
    hit=$((hit + 1))
  fi
  wait "$pid" 2>/dev/null || true
done

asides_before=$(aside_entries | wc -l)
roots_before=$(root_leftovers | wc -l)
temporary_before=$(temporary_files | wc -l)
left_bytes=$(leftovers | xargs -r du -sb | awk '{ s += $1 } END { print s + 0 }')
# As if the kills were 20 minutes ago: an entry's own modification time is its age.
leftovers | xargs -r -d '\n' touch -h -m -d '-20 minutes'
start=$(now_ms)
status=0
"$tolv" skills sync >/dev/null || status=$?
final_ms=$(($(now_ms) - start))
rev=$((kills + 1))

failed=0
echo "kills: $kills at random moments in a run of ${span} ms; $hit hit a running sync"
echo "left by the kills: $asides_before aside entries in host folders, $roots_before snapshot or backup" \
  "roots, $temporary_before temporary files, $((left_bytes / 1024)) KB"
echo "final sync: exit $status in ${final_ms} ms"
((status == 0)) || failed=1
for folder in "${folders[@]}"; do
  present=0 current=0
  for ((i = 1; i <= skills; i++)); do
    copy="$folder/skill-$i"
    if [[ -f $copy/SKILL.md && -f $copy/.vantorel-orvane-copied ]]; then
      present=$((present + 1))
      grep -q "^Revision $rev\.$" "$copy/SKILL.md" && current=$((current + 1))
    fi
  done
  echo "${folder#"$HOME"/}: $present of $skills skills, $current of the last revision"
  ((present == skills && current == skills)) || failed=1
done
left_after=$(leftovers | wc -l)
echo "left after the final sync: $left_after"
((left_after == 0)) || { leftovers; failed=1; }
# Nobody edited a copy here: a copy kept as the user's work would be a cut-short run taken for an edit.
kept=$({ find "$HOME/.vantorel-orvane/skill-projections/kept-edits" -mindepth 2 -maxdepth 2 2>/dev/null || true; } | wc -l)
echo "copies kept as edited: $kept"
((kept == 0)) || failed=1
exit "$failed"
