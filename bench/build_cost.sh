#!/usr/bin/env bash
# CPU seconds of a clean program build (scripts/build) and of a clean scripts/test, for the working
# tree's HEAD and a base revision side by side, each from a fresh clone, taking turns so both see the
# same load. The compiler cache is off, so every figure is a cold build.
# Usage: bench/build_cost.sh [base revision, default HEAD^]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
base=${1:-HEAD^}
base_sha=$(git -C "$root" rev-parse "$base")
head_sha=$(git -C "$root" rev-parse HEAD)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export CCACHE_DISABLE=1
TIMEFORMAT='%U %S %R'

clone() {  # clone <sha> <dir>
  git clone -q --no-checkout "$root" "$2"
  git -C "$2" checkout -q "$1"
}

# Prints "cpu_seconds wall_seconds" of running the command in the given folder.
measure() {  # measure <dir> <command...>
  local dir=$1 line
  shift
  line=$( { time ( cd "$dir" && "$@" >"$dir.log" 2>&1 ) ; } 2>&1 ) || { echo "failed: $* in $dir (see $dir.log)" >&2; tail -20 "$dir.log" >&2; exit 1; }
  echo "$line" | awk '{ printf "%.0f %.0f\n", $1 + $2, $3 }'
}

clone "$base_sha" "$work/base"
clone "$head_sha" "$work/head"
read -r base_build_cpu base_build_wall < <(measure "$work/base" scripts/build)
read -r head_build_cpu head_build_wall < <(measure "$work/head" scripts/build)
read -r base_test_cpu base_test_wall < <(measure "$work/base" scripts/test)
read -r head_test_cpu head_test_wall < <(measure "$work/head" scripts/test)

ratio() { echo "scale=2; $1 / $2" | bc; }
printf '%-28s %12s %12s %8s\n' "" "base" "head" "ratio"
printf '%-28s %12s %12s %8s\n' "base revision / HEAD" "${base_sha:0:10}" "${head_sha:0:10}" ""
printf '%-28s %12s %12s %8s\n' "scripts/build CPU s" "$base_build_cpu" "$head_build_cpu" "$(ratio "$head_build_cpu" "$base_build_cpu")"
printf '%-28s %12s %12s %8s\n' "scripts/build wall s" "$base_build_wall" "$head_build_wall" ""
printf '%-28s %12s %12s %8s\n' "scripts/test CPU s" "$base_test_cpu" "$head_test_cpu" "$(ratio "$head_test_cpu" "$base_test_cpu")"
printf '%-28s %12s %12s %8s\n' "scripts/test wall s" "$base_test_wall" "$head_test_wall" ""
echo "cores: $(nproc)"
