#!/usr/bin/env bash
# Instructions per typed key in engine windows of 100, 1,000 and 10,000 wrapped paragraphs,
# counted by callgrind around the keys only, for keys handled one by one and for keys typed ahead.
# Fails when 10,000 paragraphs cost more than 20% above 100.
# Usage: bench/typing_flat.sh [build folder, default build/release]
set -euo pipefail
build=${1:-build/release}
driver="$build/bin/bench_richpane_typing"
keys=200
work=$(mktemp -d "${TMPDIR:-/tmp}/typing_flat.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
for mode in keys ahead; do
  declare -A per_key=()
  for n in 100 1000 10000; do
    out="$work/$mode.$n.out"
    valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$out" "$driver" "$n" "$mode" >"$work/log" 2>&1 ||
      { cat "$work/log"; exit 1; }
    total=$(awk '/^totals:/ {print $2}' "$out")
    per_key[$n]=$((total / keys))
    printf '%-5s %6d paragraphs: %10d instructions per key\n' "$mode" "$n" "${per_key[$n]}"
  done
  if [ $((per_key[10000] * 100)) -gt $((per_key[100] * 120)) ]; then
    echo "$mode: 10,000 paragraphs cost more than 20% above 100" >&2
    failed=1
  fi
  unset per_key
done
exit $failed
