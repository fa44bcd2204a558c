#!/usr/bin/env bash
# Start-up cost of `tolv --version` and `tolv --help` next to an empty C++ program, run side by side.
# Usage: bench/startup.sh [path to tolv] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tolv=${1:-$root/build/tolv}
runs=${2:-300}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'int main() { return 0; }\n' > "$work/empty.cpp"
g++ -O2 -o "$work/empty" "$work/empty.cpp"

# Milliseconds per run of the given command, over $runs runs.
per_run() {
  local start end
  start=$(date +%s%N)
  for ((i = 0; i < runs; i++)); do "$@" >/dev/null 2>&1 || true; done
  end=$(date +%s%N)
  echo "scale=3; ($end - $start) / $runs / 1000000" | bc
}

# Warm the page cache first.
per_run "$work/empty" >/dev/null; per_run "$tolv" --version >/dev/null
empty=$(per_run "$work/empty")
version=$(per_run "$tolv" --version)
help=$(per_run "$tolv" --help)
echo "empty C++ program: ${empty} ms"
echo "tolv --version:    ${version} ms ($(echo "scale=2; $version / $empty" | bc)x)"
echo "tolv --help:       ${help} ms ($(echo "scale=2; $help / $empty" | bc)x)"
