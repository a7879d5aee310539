#!/usr/bin/env bash
# Frame walk speed against copying the same file with cp.
#
# Generates (once, deterministically) a 60-minute 44100 Hz stereo MP3 at 128 kbit/s in
# bench/out/, warms the page cache, then times `cp` of the file to a temporary file and
# our walk over every frame, each the median of 5 runs, and prints frames per second and
# the ratio walk / cp. The walk reads every byte too, so cp (read + write) is the bar to
# stay well under.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
bench="$build/bench/frame_walk_bench"
[ -x "$bench" ] || { echo "build it first: cmake --preset release && cmake --build $build --target frame_walk_bench" >&2; exit 1; }

mkdir -p bench/out
mp3=bench/out/tone_60min_44100_stereo_128k.mp3
if [ ! -s "$mp3" ]; then
  echo "generating $mp3 (a few minutes, once)"
  sox -q -n -r 44100 -c 2 -b 16 -t wav - synth 3600 sine 300-1200 vol 0.5 |
    lame --quiet -b 128 - "$mp3.tmp"
  mv "$mp3.tmp" "$mp3"
fi

cat "$mp3" >/dev/null  # page cache
tmpdir=$(mktemp -d "${TMPDIR:-/dev/shm}/sundrel-bench.XXXXXX" 2>/dev/null || mktemp -d)
trap 'rm -rf "$tmpdir"' EXIT

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
now() { date +%s.%N; }

cp_times=()
for _ in 1 2 3 4 5; do
  start=$(now)
  cp "$mp3" "$tmpdir/copy.mp3"
  end=$(now)
  cp_times+=("$(echo "$end - $start" | bc -l)")
  rm -f "$tmpdir/copy.mp3"
done
cp_median=$(printf '%s\n' "${cp_times[@]}" | median)

walk_times=()
frames=0
for _ in 1 2 3 4 5; do
  out=$("$bench" "$mp3" 1)
  frames=$(echo "$out" | awk '/^frames /{print $2}')
  walk_times+=("$(echo "$out" | awk '/^seconds /{print $2}')")
done
walk_median=$(printf '%s\n' "${walk_times[@]}" | median)

size=$(stat -c %s "$mp3")
printf 'file        %s (%d bytes, %d frames)\n' "$mp3" "$size" "$frames"
printf 'cp          %.4f s (median of 5)\n' "$cp_median"
printf 'walk        %.4f s (median of 5)\n' "$walk_median"
printf 'frames/s    %.0f\n' "$(echo "$frames / $walk_median" | bc -l)"
printf 'walk / cp   %.3f\n' "$(echo "$walk_median / $cp_median" | bc -l)"
