#!/usr/bin/env bash
# The RTF benchmark beside unrtf: writes inputs of about 1, 8 and 30 MB with gen_rtf.py, runs
# bench_rtf once per measurement (a fresh process each, so the peak memory is that load's own),
# times `unrtf --text` reading the same file in turn with them, and prints the medians and the
# goals: the import (word wrap and layout, into a hidden and into a shown window) no slower than
# unrtf's text extraction at each size, the import's time per MB at 30 MB within 1.1 times that at
# 1 MB, the peak memory under 200 MB, and one paragraph of 80,000 euro signs (no font table)
# loaded in under 0.5 s. Times are CPU times (user and system) of the measured
# work, which the other work on a shared machine changes less than the elapsed ones; the elapsed
# ones are printed beside them. unrtf is installed here and nowhere else.
# Usage: bench/rtf_peers.sh [build folder] [runs] [paragraph counts...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build/release}" && pwd)
runs=${2:-5}
sizes=(2700 21600 81000)
if (($# > 2)); then sizes=("${@:3}"); fi
work=$(mktemp -d "${TMPDIR:-/tmp}/rtfbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
command -v unrtf >/dev/null || { apt-get update -qq && apt-get install -y -qq unrtf >/dev/null; }
results="$work/results.txt"
for paragraphs in "${sizes[@]}"; do
  input="$work/input$paragraphs.rtf"
  python3 "$here/gen_rtf.py" "$input" "$paragraphs"
  bytes=$(stat -c %s "$input")
  for _ in $(seq "$runs"); do
    for which in BM_LoadRtf BM_LoadRtfShown BM_SaveRtf; do
      # name/iterations:1  <elapsed> ms  <cpu> ms  1  [counters]
      "$build/bin/bench_rtf" "$input" --benchmark_filter="^$which/" 2>/dev/null |
        awk -v b="$bytes" -v w="$which" '$1 ~ "^" w "/" {
          peak = 0; for (i = 1; i <= NF; ++i) if ($i ~ /^peak_rss_mb=/) { sub(/^peak_rss_mb=/, "", $i); peak = $i }
          print b, w, $2 / 1000, $4 / 1000, peak }' >>"$results"
    done
    /usr/bin/time -f "$bytes unrtf %e %U %S %M" -o "$work/time.txt" unrtf --text "$input" >/dev/null
    awk '{ print $1, $2, $3, $4 + $5, $6 / 1024 }' "$work/time.txt" >>"$results"
  done
done
long="$work/long.rtf"
python3 -c 'import sys; open(sys.argv[1], "w").write("{\\rtf1\\ansi " + "\\u8364?" * 80000 + "\\par}\n")' "$long"
for _ in $(seq "$runs"); do
  "$build/bin/bench_rtf" "$long" --benchmark_filter="^BM_LoadRtf/" 2>/dev/null |
    awk '$1 ~ "^BM_LoadRtf/" { print $4 / 1000 }' >>"$work/long.txt"
done
python3 - "$results" "$work/long.txt" <<'EOF'
import statistics
import sys

rows = {}
for line in open(sys.argv[1]):
    size, name, elapsed, cpu, peak = line.split()
    rows.setdefault((int(size), name), []).append((float(elapsed), float(cpu), float(peak)))
sizes = sorted({size for size, _ in rows})
names = ["BM_LoadRtf", "BM_LoadRtfShown", "BM_SaveRtf", "unrtf"]


def median(size, name, column):
    return statistics.median(r[column] for r in rows[(size, name)])


print("%-10s %-16s %5s %12s %12s %9s" % ("input MB", "measure", "runs", "CPU s", "elapsed s", "peak MB"))
for size in sizes:
    for name in names:
        print("%-10.2f %-16s %5d %12.3f %12.3f %9.1f" % (size / 1e6, name, len(rows[(size, name)]),
              median(size, name, 1), median(size, name, 0), max(r[2] for r in rows[(size, name)])))
met = lambda ok: "met" if ok else "NOT met"
print("\ngoals (medians of CPU time):")
for size in sizes:
    for name, shown in (("BM_LoadRtf", "hidden"), ("BM_LoadRtfShown", "shown")):
        ratio = median(size, name, 1) / median(size, "unrtf", 1)
        print("  %5.1f MB import into a %-6s window / unrtf --text: %.2f (goal at most 1.0, %s)"
              % (size / 1e6, shown, ratio, met(ratio <= 1.0)))
if len(sizes) > 1:
    small, large = sizes[0], sizes[-1]
    for name, shown in (("BM_LoadRtf", "hidden"), ("BM_LoadRtfShown", "shown")):
        ratio = (median(large, name, 1) / large) / (median(small, name, 1) / small)
        print("  import time per MB into a %-6s window, %.1f MB / %.1f MB: %.2f (goal at most 1.1, %s)"
              % (shown, large / 1e6, small / 1e6, ratio, met(ratio <= 1.1)))
peak = max(r[2] for (size, name), rs in rows.items() if name.startswith("BM_Load") for r in rs)
print("  peak memory of an import: %.1f MB (goal under 200 MB, %s)" % (peak, met(peak < 200)))
longest = statistics.median(float(line) for line in open(sys.argv[2]))
print("  one paragraph of 80,000 euro signs, hidden window: %.3f s (goal under 0.5 s, %s)"
      % (longest, met(longest < 0.5)))
EOF
