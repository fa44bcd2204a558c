#!/usr/bin/env bash
# Start-up cost of `tolv --version`, `tolv --help`, `tolv memories search --help` and `tolv threads
# capture` next to an empty C++ program, run side by side. Hooks and agents start the program on every
# turn, so `--version` must stay within 1.5x of the empty program and `memories search --help` (the
# root and one family's grammar, no request) within 2x; `threads capture`, which a hook runs on every
# turn, writes its job and starts a worker or coalesces with the running one (the server address is
# unreachable, so each worker's job fails and the next capture starts another), and must stay within
# 3x of `--version`. The script says so and exits 1 when one does not.
# Then the cost of the update notice for a person at a terminal: `tolv config get-url` with stderr on
# a pseudo-terminal and an update cache checked just now (the notice reads it and stops), against the
# same with TOLV_NO_UPDATE_NOTICE=1; the notice may add at most 10%.
# Usage: bench/startup.sh [path to tolv] [runs]   (without a path it builds build/tolv with scripts/build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tolv=${1:-}
runs=${2:-300}
limit=2
version_limit=1.5
capture_limit=3
if [[ -z $tolv ]]; then
  tolv=$root/build/tolv
  [[ -x $tolv ]] || "$root/scripts/build" >/dev/null
fi
work=$(mktemp -d)
printf 'int main() { return 0; }\n' >"$work/empty.cpp"
g++ -O2 -o "$work/empty" "$work/empty.cpp"
# No configuration, colour or update check of the user's may change what the program does.
export HOME=$work TOLV_CLI_CONFIG_DIR=$work/config TOLV_NO_UPDATE_NOTICE=1 NO_COLOR=1
export TOLV_SESSION_CAPTURE_QUEUE_DIR=$work/queues TOLV_API_URL=http://127.0.0.1:9
unset TOLV_API_KEY
# A worker may still be running when the script ends: let it finish before its folder goes.
finish() {
  for ((w = 0; w < 100; w++)); do
    compgen -G "$work/queues/*/worker.lock" >/dev/null || break
    sleep 0.1
  done
  rm -rf "$work"
}
trap finish EXIT

commands=(empty version help search_help capture)
run_empty() { "$work/empty"; }
run_version() { "$tolv" --version; }
run_help() { "$tolv" --help; }
run_search_help() { "$tolv" memories search --help; }
run_capture() { "$tolv" threads capture --from codex --session-id bench -p "$work"; }

# Every command must work before it is timed.
for which in "${commands[@]}"; do "run_$which" >/dev/null; done

# The machine may be busy with other work, so the commands take turns run by run (the order rotating
# each round) and every run is timed on its own with $EPOCHREALTIME, which starts no process: a
# change of load weighs on all alike, and the median shrugs off the runs a neighbour's burst slowed.
now_us() { local t=${EPOCHREALTIME/./}; now=$((10#$t)); }
for which in "${commands[@]}"; do : >"$work/$which.us"; done
for ((i = 0; i < runs; i++)); do
  for ((k = 0; k < ${#commands[@]}; k++)); do
    which=${commands[(i + k) % ${#commands[@]}]}
    now_us; t0=$now
    "run_$which" >/dev/null 2>&1
    now_us
    echo $((now - t0)) >>"$work/$which.us"  # builtin echo: no process
  done
done

median_us() { sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
empty=$(median_us "$work/empty.us")
status=0
echo "$runs runs each, taking turns, median wall time (load: $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%-30s %8.3f ms\n' "empty C++ program" "$(echo "scale=6; $empty / 1000" | bc)"
version=$(median_us "$work/version.us")
for which in version help search_help capture; do
  base=$empty; of="empty"
  case $which in
    version) label="tolv --version"; checked=$version_limit ;;
    help) label="tolv --help"; checked="" ;;
    search_help) label="tolv memories search --help"; checked=$limit ;;
    capture) label="tolv threads capture"; checked=$capture_limit; base=$version; of="--version" ;;
  esac
  median=$(median_us "$work/$which.us")
  ratio=$(echo "scale=2; $median / $base" | bc)
  verdict=""
  if [[ -n $checked ]]; then
    if (($(echo "$ratio <= $checked" | bc))); then verdict=" (within ${checked}x of $of)"; else verdict=" (OVER ${checked}x of $of)"; status=1; fi
  fi
  printf '%-30s %8.3f ms  %5.2fx%s\n' "$label" "$(echo "scale=6; $median / 1000" | bc)" "$ratio" "$verdict"
done

# The notice pair runs inside `script`, which gives the timing loop a pseudo-terminal for stderr;
# stdout goes to /dev/null as above, and the two take turns run by run like the commands above.
notice_limit=1.1
if ! "$tolv" config get-url >/dev/null 2>&1; then
  echo "tolv config get-url fails in this build: the update-notice pair is not measured"
  exit $status
fi
mkdir -p "$work/config"
printf '{\n  "last_checked_epoch": %s,\n  "latest": null,\n  "last_hinted_epoch": 0\n}' "${EPOCHREALTIME%.*}" \
  >"$work/config/cli-update-check.json"
cat >"$work/notice.sh" <<EOF
unset CI
now_us() { local t=\${EPOCHREALTIME/./}; now=\$((10#\$t)); }
: >"$work/eligible.us"; : >"$work/disabled.us"
for ((i = 0; i < $runs; i++)); do
  if ((i % 2)); then order=(disabled eligible); else order=(eligible disabled); fi
  for which in "\${order[@]}"; do
    if [[ \$which == eligible ]]; then unset TOLV_NO_UPDATE_NOTICE; else export TOLV_NO_UPDATE_NOTICE=1; fi
    now_us; t0=\$now
    "$tolv" config get-url >/dev/null
    now_us
    echo \$((now - t0)) >>"$work/\$which.us"
  done
done
EOF
script -qec "bash $work/notice.sh" /dev/null >/dev/null
eligible=$(median_us "$work/eligible.us")
disabled=$(median_us "$work/disabled.us")
ratio=$(echo "scale=2; $eligible / $disabled" | bc)
if (($(echo "$ratio < $notice_limit" | bc))); then verdict=" (under ${notice_limit}x)"; else verdict=" (OVER ${notice_limit}x)"; status=1; fi
printf '%-30s %8.3f ms\n' "get-url, notice off" "$(echo "scale=6; $disabled / 1000" | bc)"
printf '%-30s %8.3f ms  %5.2fx%s\n' "get-url, notice on a terminal" "$(echo "scale=6; $eligible / 1000" | bc)" \
  "$ratio" "$verdict"
exit $status
