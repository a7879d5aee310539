#!/usr/bin/env bash
# The section editor's waveform overview of a 60-minute 128 kbit/s MP3 against `mpg123 -t`
# decoding the same file; goals: the overview complete within 1.2x of the decoder, and the
# GUI thread never still for more than 50 ms meanwhile (the longest gap of a 10 ms timer).
# The overview's time is from the start of the analysis to its verdicts on the GUI thread
# (waveform_figures, offscreen); the decoder's is its whole process. Each figure is the
# median of 3 runs, page cache warm; the stall is the largest of the 3.
#
#   bash bench/waveform_bench.sh [build folder] [FILE.mp3]
#        (default build/default and the 60-minute tone of bench/make_corpus.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/default}"
figures="$build/bench/waveform_figures"
if [ ! -x "$figures" ]; then
  echo "build it first: cmake --build $build --target waveform_figures" >&2
  exit 1
fi
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }

if [ -n "${2:-}" ]; then
  file=$2
else
  source bench/make_corpus.sh
  file=$(tone_60min)
fi
cat "$file" >/dev/null  # page cache

tmpdir=$(mktemp -d "${TMPDIR:-/tmp}/sundrel-waveform-bench.XXXXXX")
trap 'rm -rf "$tmpdir"' EXIT

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

decoder=()
overview=()
stalls=()
for _ in 1 2 3; do
  /usr/bin/time -f '%e' -o "$tmpdir/time" mpg123 -q -t "$file" >/dev/null 2>"$tmpdir/stderr" ||
    { cat "$tmpdir/stderr" >&2; exit 1; }
  decoder+=("$(cat "$tmpdir/time")")
  "$figures" "$file" >"$tmpdir/figures" 2>"$tmpdir/stderr" ||
    { cat "$tmpdir/stderr" "$tmpdir/figures" >&2; exit 1; }
  cat "$tmpdir/figures"
  overview+=("$(awk '/^waveform complete:/ {print $3}' "$tmpdir/figures")")
  stalls+=("$(awk '/^longest gap/ {print $10}' "$tmpdir/figures")")
done

dec_s=$(printf '%s\n' "${decoder[@]}" | median)
wave_s=$(printf '%s\n' "${overview[@]}" | median)
stall_ms=$(printf '%s\n' "${stalls[@]}" | sort -g | tail -n 1)
printf 'waveform overview of %s (%d bytes)\n' "$file" "$(stat -c %s "$file")"
printf '  mpg123 -t            %.3f s   (runs: %s)\n' "$dec_s" "${decoder[*]}"
printf '  waveform complete    %.3f s   (runs: %s)\n' "$wave_s" "${overview[*]}"
printf '  waveform / mpg123 -t %.2f   (goal <= 1.2)\n' "$(echo "$wave_s / $dec_s" | bc -l)"
printf '  longest GUI stall    %d ms   (goal <= 50; runs: %s)\n' "$stall_ms" "${stalls[*]}"
printf '  load average         %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
