#!/usr/bin/env bash
# Instructions per typed key, per paste of one paragraph and per full repaint of a 600 x 400
# engine window, with the synthetic and with the FreeType font provider, in documents of 100 and
# 100,000 wrapped paragraphs, counted by callgrind around the operations only.
# Fails when an operation costs more than its goal or 100,000 paragraphs cost more than 20% above 100.
# Usage: bench/paint_flat.sh [build folder, default build/release]
set -euo pipefail
build=${1:-build/release}
driver="$build/bin/bench_richpane_paint"
work=$(mktemp -d "${TMPDIR:-/tmp}/paint_flat.XXXXXX")
trap 'rm -rf "$work"' EXIT
declare -A goal=([key]=1500000 [paste]=5000000 [repaint]=8000000)
failed=0
for provider in synthetic freetype; do
  for operation in key paste repaint; do
    declare -A cost=()
    for n in 100 100000; do
      out="$work/$provider.$operation.$n.out"
      valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$out" "$driver" "$n" "$operation" "$provider" \
        >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
      repeats=$(awk '/^repeats/ {print $2+0}' "$work/log")
      total=$(awk '/^totals:/ {print $2}' "$out")
      cost[$n]=$((total / repeats))
      printf '%-9s %-7s %6d paragraphs: %10d instructions (goal %d)\n' "$provider" "$operation" "$n" "${cost[$n]}" \
        "${goal[$operation]}"
      if [ "${cost[$n]}" -gt "${goal[$operation]}" ]; then failed=1; fi
    done
    if [ $((cost[100000] * 100)) -gt $((cost[100] * 120)) ]; then
      echo "$provider $operation: 100,000 paragraphs cost more than 20% above 100" >&2
      failed=1
    fi
    unset cost
  done
done
exit $failed
