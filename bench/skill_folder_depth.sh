#!/usr/bin/env bash
# `tolv skills enroll PATH --yes` on a skill folder nested 400 and 1,500 levels deep (one file at the
# bottom), next to a flat one, against a loopback server that accepts everything. The walk of the
# folder must cost in proportion to its entries: the 1,500-level folder must take less than 0.1 s of
# processor time (user and system) beyond the flat one, and at most 10 times what the 400-level one
# takes beyond it (3.75 times for a walk exactly linear; a walk that looks at every level above each
# folder it enters costs 14 times and more). Processor time, not wall time, and the least of the runs:
# on a busy machine a run waits for a processor longer than the walk takes, and what other work costs
# a run only ever adds to it. The script says so and exits 1 when one does not.
# Usage: bench/skill_folder_depth.sh [path to tolv] [runs, default 9]   (without a path it builds
# build/tolv with scripts/build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tolv=${1:-}
runs=${2:-9}
if [[ -z $tolv ]]; then
  tolv=$root/build/tolv
  [[ -x $tolv ]] || "$root/scripts/build" >/dev/null
fi
source "$root/bench/canned_server.sh"
export TOLV_API_KEY=tvk_bench00000000

# One reply serves the capabilities (a local server has the bundle import) and the import itself.
printf '{"service":"tolv-server","features":{},"imported":[],"skipped":[]}' >"$work/reply.json"
start_canned_server "$work/reply.json"

# A skill whose one other file lies LEVELS folders down ("d/d/..."), each folder one entry.
make_skill() {  # make_skill <name> <levels>
  local deep=$work/$1 level
  for ((level = 0; level < $2; level++)); do deep+=/d; done
  mkdir -p "$deep"
  printf '# Skill\n' >"$work/$1/SKILL.md"
  printf 'leaf\n' >"$deep/leaf.md"
}
make_skill flat 0
make_skill deep400 400
make_skill deep1500 1500

run() { "$tolv" --api-url "$base" skills enroll "$work/$1" --yes >/dev/null; }
# Every folder must enroll before it is timed.
for name in flat deep400 deep1500; do run "$name"; done

# The folders take turns run by run, each run's processor time (user and system, in microseconds)
# taken on its own (bash gives milliseconds); the least of each is kept.
TIMEFORMAT='%3U %3S'
for name in flat deep400 deep1500; do : >"$work/$name.us"; done
for ((i = 0; i < runs; i++)); do
  for name in flat deep400 deep1500; do
    { time run "$name" 2>/dev/null; } 2>"$work/time"
    read -r user system <"$work/time"
    echo $(((10#${user/./} + 10#${system/./}) * 1000)) >>"$work/$name.us"
  done
done
least() { sort -n "$work/$1.us" | head -1; }
flat=$(least flat)
deep400=$(least deep400)
deep1500=$(least deep1500)
walk400=$((deep400 > flat ? deep400 - flat : 1))
walk1500=$((deep1500 > flat ? deep1500 - flat : 0))
echo "processor time, least of $runs runs:"
printf 'flat folder   %8.1f ms\n' "$(bc -l <<<"$flat / 1000")"
printf '400 levels    %8.1f ms  (walk %.1f ms)\n' "$(bc -l <<<"$deep400 / 1000")" "$(bc -l <<<"$walk400 / 1000")"
printf '1,500 levels  %8.1f ms  (walk %.1f ms, %.1f times the 400-level walk)\n' \
  "$(bc -l <<<"$deep1500 / 1000")" "$(bc -l <<<"$walk1500 / 1000")" "$(bc -l <<<"$walk1500 / $walk400")"
status=0
if ((walk1500 >= 100000)); then
  echo "too slow: the 1,500-level walk takes 0.1 s or more" >&2
  status=1
fi
if ((walk400 < 5000)); then
  echo "the 400-level walk is below what the timer tells apart: linearity not judged" >&2
elif ((walk1500 > 10 * walk400)); then
  echo "not linear: the 1,500-level walk costs more than 10 times the 400-level one" >&2
  status=1
fi
exit "$status"
