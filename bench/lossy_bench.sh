#!/bin/bash
# Lossy join benchmark: 60 minutes of 44100 Hz stereo in four 15-minute MP3 files, joined
# through the engine (decode, encode with lame " CBR 128 kbps", "Quality" 9), against lame
# alone encoding the same audio from one WAV file with the same options. Then the same
# join from 48000 Hz sources, which adds resampling to 44100 Hz.
#
#   bash bench/lossy_bench.sh            (RUNS=3 by default; the median is reported)
#
# Sources are generated deterministically (sox -R) into bench/out/ and kept for later runs.
# The wall-time ratio is the goal (at most 1.15 for 44100 Hz sources); it means something
# only on an otherwise idle machine, where the decoder runs beside the encoder. On a busy
# one the CPU-time ratio (the work added to lame's own) is the figure to compare.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-3}
OUT=bench/out/lossy
mkdir -p "$OUT"

cmake --preset release >/dev/null
cmake --build build/release --target lossy_bench >/dev/null
BENCH=build/release/bench/lossy_bench

make_sources() {  # rate
  local rate=$1
  for i in 1 2 3 4; do
    local mp3="$OUT/src_${rate}_$i.mp3"
    [ -f "$mp3" ] && continue
    local lo=$((100 * i)) hi=$((1500 * i))
    sox -R -n -r "$rate" -c 2 -b 16 "$OUT/tmp.wav" synth 900 pinknoise \
      synth 900 sine mix "$lo-$hi" vol 0.4
    lame --quiet -b 128 "$OUT/tmp.wav" "$mp3"
    rm -f "$OUT/tmp.wav"
  done
}

# The sources' audio as one WAV (decoded with mpg123), lame's input for the reference run.
make_reference_wav() {  # rate
  local rate=$1 wav="$OUT/all_$1.wav"
  [ -f "$wav" ] && return
  local parts=()
  for i in 1 2 3 4; do
    mpg123 -q -w "$OUT/part_$i.wav" "$OUT/src_${rate}_$i.mp3"
    parts+=("$OUT/part_$i.wav")
  done
  sox "${parts[@]}" "$wav"
  rm -f "${parts[@]}"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# Medians of the first and of the second column of a file.
medians() {
  echo "$(cut -d' ' -f1 "$1" | median) $(cut -d' ' -f2 "$1" | median)"
}

# Runs a command once and prints its wall time and its CPU time (user + system, its
# children included), in seconds.
measure() {
  local TIMEFORMAT='%R %U %S'
  { time "$@" >/dev/null 2>&1; } 2>&1 | awk '{printf "%.3f %.3f\n", $1, $2 + $3}'
}

lame_alone() {  # wav [extra options...]
  local wav=$1; shift
  measure lame --quiet --noreplaygain -S -q 9 --cbr -b 128 "$@" "$wav" "$OUT/lame.mp3"
}

lossy_join() {  # rate
  rm -f "$OUT/joined.mp3"
  measure "$BENCH" "$OUT/joined.mp3" 44100 2 "$OUT"/src_"$1"_{1,2,3,4}.mp3
}

for rate in 44100 48000; do
  make_sources "$rate"
done
make_reference_wav 44100
make_reference_wav 48000

# The runs alternate, so that a change in the machine's load meets both sides alike.
: >"$OUT/lame44.txt"; : >"$OUT/join44.txt"; : >"$OUT/lame48.txt"; : >"$OUT/join48.txt"
for _ in $(seq "$RUNS"); do
  lame_alone "$OUT/all_44100.wav" >>"$OUT/lame44.txt"
  lossy_join 44100 >>"$OUT/join44.txt"
  lame_alone "$OUT/all_48000.wav" --resample 44.1 >>"$OUT/lame48.txt"
  lossy_join 48000 >>"$OUT/join48.txt"
done
read -r lame44 lame44cpu < <(medians "$OUT/lame44.txt")
read -r join44 join44cpu < <(medians "$OUT/join44.txt")
read -r lame48 lame48cpu < <(medians "$OUT/lame48.txt")
read -r join48 join48cpu < <(medians "$OUT/join48.txt")

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }
echo "median of $RUNS runs; wall time, then CPU time (user + system, encoder included)"
printf 'lame alone, WAV 44100 Hz:                %8.2f s  %8.2f s cpu\n' "$lame44" "$lame44cpu"
printf 'lossy join, MP3 44100 Hz:                %8.2f s  %8.2f s cpu   ratio %s wall, %s cpu\n' \
  "$join44" "$join44cpu" "$(ratio "$join44" "$lame44")" "$(ratio "$join44cpu" "$lame44cpu")"
printf 'lame alone, WAV 48000 -> 44100 Hz:       %8.2f s  %8.2f s cpu\n' "$lame48" "$lame48cpu"
printf 'lossy join, MP3 48000 -> 44100 Hz:       %8.2f s  %8.2f s cpu   ratio %s wall, %s cpu (vs lame 44100)\n' \
  "$join48" "$join48cpu" "$(ratio "$join48" "$lame44")" "$(ratio "$join48cpu" "$lame44cpu")"
