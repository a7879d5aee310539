#!/usr/bin/env bash
# File list loading speed: 1,000 small tagged MP3 files, read from the page cache by the
# loader ("AccLen" off: properties, tags and bitrate of every file), in files per second.
# The target is at least 1,000 files per second.
#
#   bash bench/load_bench.sh [build dir]      (RUNS=5 by default; the median is reported)
#
# The files are made once, deterministically, in bench/out/load/: one second of a tone
# encoded by lame with ID3v1 and ID3v2 tags, copied 1,000 times with the number of the copy
# written into its titles.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
RUNS=${RUNS:-5}
bench="$build/bench/load_bench"
[ -x "$bench" ] || { echo "build it first: cmake --preset release && cmake --build $build --target load_bench" >&2; exit 1; }

out=bench/out/load
files="$out/files"
if [ ! -s "$files/file_0999.mp3" ]; then
  echo "generating $files (once)"
  mkdir -p "$out"
  sox -R -q -n -r 44100 -c 2 -b 16 "$out/tone.wav" synth 1 sine 440 vol 0.5
  lame --quiet -b 128 --add-id3v2 --tt "Title 0000" --ta "Artist" --tl "Album" --ty 2024 \
    --tn 1/10 --tg Rock "$out/tone.wav" "$out/source.mp3"
  rm -rf "$files"
  "$bench" make "$files" "$out/source.mp3" 1000
fi

cat "$files"/*.mp3 >/dev/null  # page cache
"$bench" load "$files" >/dev/null  # warm-up

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
rates=()
for _ in $(seq "$RUNS"); do
  result=$("$bench" load "$files")
  rates+=("$(echo "$result" | awk '/^files_per_second /{print $2}')")
done
echo "$result" | grep -E '^(files|unreadable|titled) '
printf 'load: median of %s runs: %s files/s (target >= 1000)\n' "$RUNS" \
  "$(printf '%s\n' "${rates[@]}" | median)"
