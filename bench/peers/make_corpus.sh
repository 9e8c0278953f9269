#!/usr/bin/env bash
# Builds the benchmark corpus in the folder given (default build/bench-corpus) from files that
# every Debian machine has or can install: nothing is downloaded. Files whose tool is missing
# are left out with a note.
set -euo pipefail
OUT=${1:-build/bench-corpus}
mkdir -p "$OUT"

# Text: the licence texts.
cat /usr/share/common-licenses/* > "$OUT/text.txt" 2>/dev/null || true

# Source code: the top-level C headers, about 4 MB.
cat /usr/include/*.h 2>/dev/null | head -c 4000000 > "$OUT/source.h"

# An x86-64 executable.
cp /bin/bash "$OUT/bash.elf"

# XML.
if [ -f /usr/share/mime/packages/freedesktop.org.xml ]; then
  cp /usr/share/mime/packages/freedesktop.org.xml "$OUT/mime.xml"
else
  echo "make_corpus: no freedesktop.org.xml (apt-get install shared-mime-info)" >&2
fi

# A bitmap: a system picture scaled up and stored as an uncompressed BMP.
if command -v convert > /dev/null && [ -f /usr/share/pixmaps/debian-logo.png ] &&
   convert /usr/share/pixmaps/debian-logo.png -resize 800% -type TrueColor "BMP3:$OUT/logo.bmp" 2> /dev/null &&
   [ -s "$OUT/logo.bmp" ]; then :
else
  rm -f "$OUT/logo.bmp"
  echo "make_corpus: no bitmap (apt-get install imagemagick)" >&2
fi

# A WAV file: synthetic speech of the licence text's first lines.
if command -v espeak-ng > /dev/null; then
  head -c 1500 /usr/share/common-licenses/GPL-3 | espeak-ng -w "$OUT/speech.wav" --stdin 2> /dev/null || true
else
  echo "make_corpus: no WAV (apt-get install espeak-ng)" >&2
fi

# A database file: the package database as SQLite.
if command -v sqlite3 > /dev/null; then
  rm -f "$OUT/packages.sqlite"
  python3 - "$OUT/packages.sqlite" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("create table package (name text, field text, value text)")
name = ""
with open("/var/lib/dpkg/status", encoding="utf-8", errors="replace") as f:
    for line in f:
        if line.startswith("Package:"):
            name = line[8:].strip()
        if ":" in line and not line.startswith(" "):
            k, v = line.split(":", 1)
            db.execute("insert into package values (?, ?, ?)", (name, k, v.strip()))
db.commit()
PY
else
  echo "make_corpus: no database file (apt-get install sqlite3)" >&2
fi

# Random and zero data, 1 MB each (the random bytes are seeded, so every run is the same).
python3 -c "import random,sys; random.seed(1); sys.stdout.buffer.write(random.randbytes(1<<20))" > "$OUT/random.bin"
head -c 1048576 /dev/zero > "$OUT/zeros.bin"

ls -l "$OUT"
