#!/usr/bin/env bash
# Files of the kinds the standard filters serve (an x86 executable, a 24-bit bitmap, a PCM WAV,
# a table of fixed-size records) and a text, through vok a --lz with filters, solid and not:
# vok t passes, vok x and the Linux stub's silent run give back every byte, and the filtered
# archive is smaller than the one made with --no-filters.
#
#   filters_e2e.sh VOK [STUB]
set -uo pipefail
VOK=$1 STUB=${2:-}
PY=${PYTHON:-python3}
source "$(dirname "$0")/e2e_lib.sh"
e2e_begin filters

mkdir -p "$WORK/in"
# The first 1.5 MB of vok itself (a debug build is much larger) as the executable.
head -c 1500000 "$VOK" > "$WORK/in/program.elf"
"$PY" - "$WORK/in" <<'PY' || exit 1
import math, os, random, struct, sys, wave
root = sys.argv[1]
rng = random.Random(3)
# A 24-bit bitmap, 400 x 300, smooth with a little noise.
w, h = 400, 300
stride = (w * 3 + 3) & ~3
pixels = bytearray(stride * h)
for y in range(h):
    for x in range(w):
        for c in range(3):
            pixels[y * stride + x * 3 + c] = (x * (c + 1) // 2 + y + rng.randrange(3)) & 255
header = b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
header += struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
open(os.path.join(root, "picture.bmp"), "wb").write(header + pixels)
# Stereo 16-bit PCM, two tones and noise.
with wave.open(os.path.join(root, "sound.wav"), "wb") as out:
    out.setnchannels(2)
    out.setsampwidth(2)
    out.setframerate(22050)
    frames = bytearray()
    for i in range(150000):
        for c in range(2):
            v = 7000 * math.sin(i * (0.011 + 0.004 * c)) + 3000 * math.sin(i * 0.03 + c)
            frames += struct.pack("<h", int(v) + rng.randrange(64))
    out.writeframes(bytes(frames))
# Records of 12 bytes.
open(os.path.join(root, "records.bin"), "wb").write(
    b"".join(struct.pack("<III", i, 100000 + 3 * i, 0xDEAD) for i in range(50000)))
words = ["window", "match", "table", "filter", "block", "length", "the", "of", "a"]
open(os.path.join(root, "notes.txt"), "w").write(
    " ".join(rng.choice(words) for _ in range(60000)))
PY
FILES=(notes.txt picture.bmp program.elf records.bin sound.wav)

same_files() { # same_files DIR: every input file is in DIR with the same bytes
  local f ok=0
  for f in "${FILES[@]}"; do
    cmp -s "$WORK/in/$f" "$1/$f" || { echo "  $f differs or is missing"; ok=1; }
  done
  return $ok
}

for mode in "-m3 --lz" "-m5 --lz -s"; do
  # shellcheck disable=SC2086 # the mode is several options
  "$VOK" a -q $mode "$WORK/f.vok" -C "$WORK/in" "${FILES[@]}" || { fail "vok a $mode"; continue; }
  # shellcheck disable=SC2086
  "$VOK" a -q $mode --no-filters "$WORK/plain.vok" -C "$WORK/in" "${FILES[@]}" ||
    { fail "vok a $mode --no-filters"; continue; }
  filtered=$(stat -c %s "$WORK/f.vok") plain=$(stat -c %s "$WORK/plain.vok")
  echo "$mode: $filtered bytes with filters, $plain without"
  [ "$filtered" -lt "$plain" ] || fail "$mode: filters made the archive no smaller"
  "$VOK" t -q "$WORK/f.vok" || fail "vok t $mode"
  rm -rf "$WORK/x"
  "$VOK" x -q -y "$WORK/f.vok" "$WORK/x" || fail "vok x $mode"
  same_files "$WORK/x" || fail "vok x $mode: files differ"
  if [ -n "$STUB" ]; then
    cp "$STUB" "$WORK/stub"
    strip "$WORK/stub" 2>/dev/null
    if [ "$(stat -c %s "$WORK/stub")" -gt $((448 * 1024)) ]; then
      echo "note: the stub of this build is too large to carry an archive; stub run left out"
      continue
    fi
    # shellcheck disable=SC2086
    "$VOK" sfx -q $mode -o "$WORK/sfx" --stub "$WORK/stub" -C "$WORK/in" "${FILES[@]}" ||
      { fail "vok sfx $mode"; continue; }
    rm -rf "$WORK/s" && mkdir -p "$WORK/s"
    (cd "$WORK/s" && setsid -w timeout 120 "$WORK/sfx" /s </dev/null >"$WORK/sfx.log" 2>&1)
    rc=$?
    [ "$rc" = 0 ] || { fail "stub $mode: exit code $rc"; sed 's/^/    /' "$WORK/sfx.log"; }
    same_files "$WORK/s" || fail "stub $mode: files differ"
  fi
done

[ "$failures" = 0 ] && echo "filters end to end: all passed"
exit $((failures != 0))
