#!/usr/bin/env bash
# Deterministic long sources for the benchmarks, generated once into bench/out/ and kept.
# Source this file, then call the function for the file you need; it prints the path.
#
#   tone_60min    60 minutes of a 300-1200 Hz sweep, 44100 Hz stereo, lame -b 128
#   album_60min   20 tracks of 177 s of that sweep, each followed by 3 s of digital
#                 silence (60 minutes), 44100 Hz stereo, lame -b 128

bench_out="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/out"

_make_mp3() {  # name, sox effects...
  local name=$1
  shift
  local mp3="$bench_out/$name"
  mkdir -p "$bench_out"
  if [ ! -s "$mp3" ]; then
    echo "generating $mp3 (a minute or two, once)" >&2
    sox -V1 -n -r 44100 -c 2 -b 16 -t wav - "$@" | lame --quiet -b 128 - "$mp3.tmp"
    mv "$mp3.tmp" "$mp3"
  fi
  echo "$mp3"
}

tone_60min() {
  _make_mp3 tone_60min_44100_stereo_128k.mp3 synth 3600 sine 300-1200 vol 0.5
}

album_60min() {
  _make_mp3 album_60min_44100_stereo_128k.mp3 synth 177 sine 300-1200 vol 0.5 pad 0 3 repeat 19
}
