#!/usr/bin/env bash
# The benchmark run's corpus, generated deterministically with sox (fixed seed), lame and
# twolame at fixed settings, and kept under build/bench-corpus/<key>/, where the key is a
# digest of this file and of the generators' versions: changing a setting here or
# upgrading a generator makes a new corpus, an unchanged one is reused.
#
# Source this file, then call bench_corpus; it prints the corpus folder, which holds:
#   cbr.mp3        60 minutes, 44100 Hz stereo, lame -b 128, ID3v2 + ID3v1 tags, Info frame
#   vbr.mp3        the same audio, lame -V 4 (Xing frame with seek table and LAME tag), tags
#   album.mp3      20 tracks of 177 s, each followed by 3 s of digital silence (60 minutes),
#                  lame -b 128
#   minutes/       60 one-minute files minute_01.mp3 .. minute_60.mp3, lame -b 128, each at
#                  its own pitch
#   minutes.wav    the audio of minutes/, decoded by mpg123, in one file (lame's input when
#                  it runs alone)
#   layer2.mp2     10 minutes, 48000 Hz stereo, twolame -b 192 (a Layer II source)
#   load/          1,000 one-second tagged files, each with its own title
#   load.ok, ...   markers of finished steps

bench_corpus_root() { echo "$(pwd)/build/bench-corpus"; }

bench_corpus_key() {
  {
    cat "${BASH_SOURCE[0]}"
    lame --version 2>/dev/null | head -n 1
    sox --version 2>/dev/null
    twolame --version 2>/dev/null | head -n 1
    mpg123 --version 2>/dev/null
  } | sha256sum | cut -c1-12
}

# The test signal: a sweep with a little seeded noise, so that frames differ from each other.
_signal() {  # seconds rate sox-output...
  local seconds=$1 rate=$2
  shift 2
  sox -R -V1 -n -r "$rate" -c 2 -b 16 "$@" synth "$seconds" sine 220-1760 synth "$seconds" \
    pinknoise mix vol 0.4
}

_lame_tagged() {  # title lame-arguments...
  local title=$1
  shift
  lame --quiet --add-id3v2 --tt "$title" --ta "Bench Artist" --tl "Bench Album" --ty 2024 \
    --tn 1/1 --tg Rock --tc "generated for the benchmark run" "$@"
}

_step() {  # name command...: runs a step once, remembered by its marker
  local name=$1
  shift
  [ -e "$dir/$name.ok" ] && return 0
  echo "bench corpus: making $name" >&2
  "$@"
  touch "$dir/$name.ok"
}

_make_cbr() {
  _signal 3600 44100 -t wav - | _lame_tagged "Sixty minutes CBR" -b 128 - "$dir/cbr.mp3"
}

_make_vbr() {
  _signal 3600 44100 -t wav - | _lame_tagged "Sixty minutes VBR" -V 4 - "$dir/vbr.mp3"
}

_make_album() {
  sox -R -V1 -n -r 44100 -c 2 -b 16 -t wav - synth 177 sine 300-1200 vol 0.5 pad 0 3 repeat 19 |
    lame --quiet -b 128 - "$dir/album.mp3"
}

_make_minutes() {
  mkdir -p "$dir/minutes"
  local i
  for i in $(seq -w 1 60); do
    sox -R -V1 -n -r 44100 -c 2 -b 16 -t wav - synth 60 sine $((200 + 10 * 10#$i)) vol 0.5 |
      lame --quiet -b 128 - "$dir/minutes/minute_$i.mp3"
  done
}

_make_minutes_wav() {
  local parts=() i
  mkdir -p "$dir/wav.tmp"
  for i in $(seq -w 1 60); do
    mpg123 -q -w "$dir/wav.tmp/$i.wav" "$dir/minutes/minute_$i.mp3"
    parts+=("$dir/wav.tmp/$i.wav")
  done
  sox -V1 "${parts[@]}" "$dir/minutes.wav"
  rm -rf "$dir/wav.tmp"
}

_make_layer2() {
  _signal 600 48000 "$dir/layer2.wav"
  twolame --quiet -b 192 "$dir/layer2.wav" "$dir/layer2.mp2"
  rm -f "$dir/layer2.wav"
}

_make_load() {  # load_bench program
  _signal 1 44100 "$dir/load_tone.wav"
  _lame_tagged "Title 0000" -b 128 "$dir/load_tone.wav" "$dir/load_source.mp3"
  rm -rf "$dir/load" "$dir/load_tone.wav"
  "$1" make "$dir/load" "$dir/load_source.mp3" 1000 >/dev/null
}

# Runs in a subshell of its own, which stops at the first failing step.
bench_corpus() (  # load_bench program
  set -euo pipefail
  dir="$(bench_corpus_root)/$(bench_corpus_key)"
  mkdir -p "$dir"
  _step cbr _make_cbr
  _step vbr _make_vbr
  _step album _make_album
  _step minutes _make_minutes
  _step minutes_wav _make_minutes_wav
  _step layer2 _make_layer2
  _step load _make_load "$1"
  echo "$dir"
)
