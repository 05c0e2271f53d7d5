#!/usr/bin/env bash
# Our RTF export as other programs read it: for each document (the RTF fixtures under
# runtime/richtextcontrol/formats/tests/data and one written by gen_rtf.py), `bench_rtf --export`
# loads it into a QVRTC container and saves our RTF and our plain-text (UTF-8) exports; each reader
# on PATH, LibreOffice (`soffice --headless --convert-to txt`) and pandoc (`-t plain`), turns that
# RTF into text, which must be the plain text. Both are compared after normalising line ends (CR LF,
# CR, the form feed of a page break), blanks at the ends of lines, empty lines (pandoc puts one
# between paragraphs) and a byte-order mark. Prints one line per document and reader; a reader
# that is not installed is reported once and skipped. Fails when a reader's text differs or it
# could not convert a document. Neither reader is installed by this script.
# RTF_STANDIN_READER, when set, adds a reader of that name "stand-in": a bash command line run with
# $1 our RTF file and $2 the text file to write (e.g. 'unrtf --text "$1" >"$2"'), which checks the
# comparison where neither real reader is there.
# Usage: bench/rtf_readers.sh [build folder]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build/release}" && pwd)
data="$here/../runtime/richtextcontrol/formats/tests/data"
work=$(mktemp -d "${TMPDIR:-/tmp}/rtfreaders.XXXXXX")
trap 'rm -rf "$work"' EXIT

read_soffice() {
  local out="$work/soffice"
  mkdir -p "$out"
  soffice --headless "-env:UserInstallation=file://$work/profile" --convert-to "txt:Text (encoded):UTF8" \
    --outdir "$out" "$1" >/dev/null 2>&1 && mv "$out/$(basename "${1%.*}").txt" "$2"
}
read_pandoc() { pandoc -f rtf -t plain --wrap=none -o "$2" "$1" 2>/dev/null; }
read_standin() { bash -c "$RTF_STANDIN_READER" stand-in "$1" "$2"; }

readers=()
for reader in soffice pandoc; do
  if command -v "$reader" >/dev/null; then readers+=("$reader"); else echo "$reader: not installed, skipped"; fi
done
if [[ -n "${RTF_STANDIN_READER:-}" ]]; then readers+=(stand-in); fi

documents=()
while IFS= read -r file; do documents+=("$file"); done < <(cd "$data" && find . -name '*.rtf' | sed 's|^\./||' | sort)
python3 "$here/gen_rtf.py" "$work/generated.rtf" 40
documents+=("$work/generated.rtf")

failed=0
for document in "${documents[@]}"; do
  input="$document"
  [[ "$input" = /* ]] || input="$data/$document"
  label=${document#"$work/"}
  base="$work/$(echo "$label" | tr '/' '_')"
  if ! "$build/bin/bench_rtf" --export "$input" "$base.ours.rtf" "$base.ours.txt"; then
    printf '%-40s %-8s %s\n' "$label" "ours" "not exported"
    failed=1
    continue
  fi
  for reader in "${readers[@]}"; do
    rm -f "$base.$reader.txt"
    # In the work folder: a reader may leave files (pictures) where it runs.
    if ! (cd "$work" && "read_${reader/-/}" "$base.ours.rtf" "$base.$reader.txt") || [[ ! -f "$base.$reader.txt" ]]; then
      printf '%-40s %-8s %s\n' "$label" "$reader" "could not convert"
      failed=1
      continue
    fi
    verdict=$(python3 - "$base.ours.txt" "$base.$reader.txt" <<'EOF'
import re
import sys


def lines(path):
    text = open(path, encoding="utf-8", errors="replace").read().lstrip("\ufeff")
    return [line.rstrip(" \t") for line in re.split(r"\r\n|\r|\n|\f", text) if line.rstrip(" \t")]


ours, theirs = lines(sys.argv[1]), lines(sys.argv[2])
if ours == theirs:
    print("same")
else:
    n = next((i for i, (a, b) in enumerate(zip(ours, theirs)) if a != b), min(len(ours), len(theirs)))
    show = lambda ls: repr(ls[n][:60]) if n < len(ls) else "(nothing)"
    print("DIFFERS at line %d: ours %s, theirs %s" % (n + 1, show(ours), show(theirs)))
EOF
    )
    printf '%-40s %-8s %s\n' "$label" "$reader" "$verdict"
    [[ "$verdict" == same ]] || failed=1
  done
done
exit "$failed"
