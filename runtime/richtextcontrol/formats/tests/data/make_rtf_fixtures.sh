#!/usr/bin/env bash
# Makes the RTF files of other programs that rtf_fixtures_test reads: writes a small document
# (two fonts, a colour, an indented paragraph, a tab, a table, a picture) as HTML and converts it
# with LibreOffice (headless) and pandoc, both installed here with apt-get. Run by hand only;
# bootstrap and CI use the committed files. Usage: make_rtf_fixtures.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
command -v soffice >/dev/null && command -v pandoc >/dev/null ||
  { apt-get update -qq && apt-get install -y -qq --no-install-recommends libreoffice-writer-nogui pandoc >/dev/null; }
work=$(mktemp -d "${TMPDIR:-/tmp}/rtffixtures.XXXXXX")
trap 'rm -rf "$work"' EXIT
# A 2x2 red PNG for the picture.
python3 - "$work/dot.png" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
rows = b"".join(b"\0" + b"\xc0\0\0" * 2 for _ in range(2))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 2, 8, 2, 0, 0, 0)) + \
      chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY
cat > "$work/document.html" <<'HTML'
<html><head><meta charset="utf-8"><title>Fixture</title></head><body>
<p><font face="Arial">Plain Arial text with <b>bold</b> and <i>italic</i> words.</font></p>
<p><font face="Courier New" color="#c00000">Red Courier text.</font></p>
<p style="margin-left: 1in">An indented paragraph.</p>
<table border="1"><tr><td>Cell one</td><td>Cell two</td></tr></table>
<p>A picture: <img src="dot.png" width="16" height="16"></p>
<p>Caf&eacute; costs 5&euro;.</p>
</body></html>
HTML
(cd "$work" && soffice --headless --convert-to 'rtf:Rich Text Format' --outdir "$work/lo" document.html >/dev/null)
cp "$work/lo/document.rtf" "$here/libreoffice.rtf"
(cd "$work" && pandoc -s -f html -t rtf document.html -o "$here/pandoc.rtf")
ls -l "$here"/libreoffice.rtf "$here"/pandoc.rtf
