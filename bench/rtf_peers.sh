#!/usr/bin/env bash
# The RTF benchmark beside unrtf: writes the input with gen_rtf.py, runs bench_rtf once per
# measurement (a fresh process each, so the peak memory is that load's own) and times
# `unrtf --text` reading the same file. unrtf is installed here and nowhere else.
# Usage: bench/rtf_peers.sh [build folder] [runs]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/release}
runs=${2:-5}
work=$(mktemp -d "${TMPDIR:-/tmp}/rtfbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
command -v unrtf >/dev/null || { apt-get update -qq && apt-get install -y -qq unrtf >/dev/null; }
python3 "$here/gen_rtf.py" "$work/input.rtf"
echo "input: $(stat -c %s "$work/input.rtf") bytes"
for i in $(seq "$runs"); do
  for which in BM_LoadRtf BM_SaveRtf; do
    "$build/bin/bench_rtf" "$work/input.rtf" --benchmark_filter="$which" 2>/dev/null | grep "^$which"
  done
  /usr/bin/time -f "unrtf --text: %e s elapsed, %U s user, %M KB peak" unrtf --text "$work/input.rtf" >/dev/null
done
