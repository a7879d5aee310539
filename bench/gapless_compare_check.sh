#!/usr/bin/env bash
# Checks bench/gapless_compare on cases whose answer is known, with a 30-second LAME -V 2
# file cut into 5-second pieces (5 boundaries):
#   - the pieces of a gapless cut: nothing lost, doubled or wrong anywhere;
#   - the pieces of a plain cut: each boundary loses exactly the decoder's 529 samples (a
#     middle piece's LAME tag says delay 0, so its first 529 decoded samples are trimmed and
#     its last 529 never flushed) and its first frames decode wrongly;
#   - the gapless pieces with one left out: exactly that piece's samples lost, at its
#     boundary (its length as `mpg123 -w` writes it, read by soxi);
#   - the gapless pieces with one given twice: exactly that piece's samples doubled;
#   - the gapless pieces without the first or the last: its samples lost at the file's ends;
#   - a 40-second MPEG-2 file (22050 Hz): the same two cuts, with libmpg123's rounding;
#   - no piece, a missing file, a file of no MPEG audio: exit status not 0.
#
#   bash bench/gapless_compare_check.sh <gapless_compare> <sundrel-cli>
set -euo pipefail
compare=$1
cli=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/gapless-compare-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# value <output> <key>: the value of a "key value" line of gapless_compare's output.
value() { awk -v k="$2" '$1 == k {print $2}' <<<"$1"; }

# expect <case> <output> <key=value>...: every key has that value.
expect() {
  local name=$1 output=$2 pair
  shift 2
  for pair in "$@"; do
    [ "$(value "$output" "${pair%%=*}")" = "${pair#*=}" ] ||
      fail "$name: ${pair%%=*} is $(value "$output" "${pair%%=*}"), expected ${pair#*=}"
  done
}

sox -R -V1 -n -r 44100 -c 2 -b 16 -t wav - synth 30 sine 220-1760 synth 30 pinknoise mix \
  vol 0.4 | lame --quiet -V 2 - "$work/source.mp3"
cut() {  # <folder> <source> <options...>
  local folder=$1 source=$2
  shift 2
  mkdir -p "$work/$folder"
  env XDG_CONFIG_HOME="$work/config" "$cli" --no-config -q cut --mode time \
    --length 00:00:05.000 --out-dir "$work/$folder" "$@" "$source"
}
cut gapless "$work/source.mp3" --gapless
cut plain "$work/source.mp3"
mapfile -t gapless < <(find "$work/gapless" -name '*.mp3' | LC_ALL=C sort)
mapfile -t plain < <(find "$work/plain" -name '*.mp3' | LC_ALL=C sort)
[ "${#gapless[@]}" = 6 ] || fail "gapless cut: ${#gapless[@]} pieces, expected 6"
[ "${#plain[@]}" = 6 ] || fail "plain cut: ${#plain[@]} pieces, expected 6"

out=$("$compare" --each "$work/source.mp3" "${gapless[@]}")
expect "gapless cut" "$out" boundaries=5 boundary_samples=0 ends_samples=0 \
  source_samples=1323000

out=$("$compare" --each "$work/source.mp3" "${plain[@]}")
expect "plain cut" "$out" boundaries=5 lost=2645 extra=0 ends_samples=0
for k in 1 2 3 4 5; do
  line=$(grep "^boundary $k " <<<"$out") || line=
  read -r _ _ _ lost _ extra _ wrong _ <<<"$line"
  [ "${lost:-}" = 529 ] && [ "${extra:-}" = 0 ] && [ "${wrong:-0}" -gt 0 ] ||
    fail "plain cut, boundary $k: '$line', expected 529 lost, none doubled, some wrong"
done

decoded_length() {  # <piece>: its samples, decoded gapless by mpg123
  mpg123 -q -w "$work/decoded.wav" "$1"
  soxi -s "$work/decoded.wav"
}
first=$(decoded_length "${gapless[0]}")
third=$(decoded_length "${gapless[2]}")
last=$(decoded_length "${gapless[5]}")
[ "$third" -gt 100000 ] || fail "third piece decodes to $third samples"

out=$("$compare" --each "$work/source.mp3" "${gapless[@]:0:2}" "${gapless[@]:3}" 2>/dev/null)
expect "third piece left out" "$out" boundaries=4 lost="$third" extra=0 wrong=0 \
  ends_samples=0
grep -q "^boundary 2 lost $third extra 0 wrong 0 " <<<"$out" ||
  fail "third piece left out: not lost at boundary 2: $(grep '^boundary 2 ' <<<"$out")"

out=$("$compare" "$work/source.mp3" "${gapless[@]:0:3}" "${gapless[@]:2}" 2>/dev/null)
expect "third piece twice" "$out" boundaries=6 lost=0 extra="$third" wrong=0 ends_samples=0

out=$("$compare" "$work/source.mp3" "${gapless[@]:1}" 2>/dev/null)
expect "first piece left out" "$out" boundaries=4 boundary_samples=0 ends_lost="$first" \
  ends_extra=0 ends_wrong=0
out=$("$compare" "$work/source.mp3" "${gapless[@]:0:5}" 2>/dev/null)
expect "last piece left out" "$out" boundaries=4 boundary_samples=0 ends_lost="$last" \
  ends_extra=0 ends_wrong=0

# MPEG-2 at 22050 Hz: libmpg123 rounds a few samples of a piece that starts at another
# frame one step apart, so half the pieces match the source within one step only; they must
# still be placed where they play.
sox -R -V1 -n -r 44100 -c 2 -b 16 -t wav - synth 40 sine 220-1760 synth 40 pinknoise mix \
  vol 0.4 | lame --quiet --resample 22050 -V 2 - "$work/mpeg2.mp3"
cut mpeg2_gapless "$work/mpeg2.mp3" --gapless
cut mpeg2_plain "$work/mpeg2.mp3"
mapfile -t mpeg2_gapless < <(find "$work/mpeg2_gapless" -name '*.mp3' | LC_ALL=C sort)
mapfile -t mpeg2_plain < <(find "$work/mpeg2_plain" -name '*.mp3' | LC_ALL=C sort)
out=$("$compare" "$work/mpeg2.mp3" "${mpeg2_gapless[@]}" 2>/dev/null)
expect "MPEG-2 gapless cut" "$out" boundaries=7 lost=0 extra=0 ends_lost=0 ends_extra=0
[ "$(value "$out" largest_difference)" -le 1 ] ||
  fail "MPEG-2 gapless cut: samples wrong by $(value "$out" largest_difference) steps"
out=$("$compare" "$work/mpeg2.mp3" "${mpeg2_plain[@]}" 2>/dev/null)
expect "MPEG-2 plain cut" "$out" boundaries=7 lost=$((7 * 529)) extra=0 ends_lost=0 ends_extra=0

if "$compare" "$work/source.mp3" >/dev/null 2>&1; then
  fail "no piece given: exit status 0"
fi
if "$compare" "$work/source.mp3" "$work/missing.mp3" >/dev/null 2>&1; then
  fail "a missing piece: exit status 0"
fi

printf "not audio %.0s" {1..400} >"$work/noise.mp3"
if "$compare" "$work/source.mp3" "${gapless[0]}" "$work/noise.mp3" >/dev/null 2>&1; then
  fail "a piece of no MPEG audio: exit status 0"
fi

[ "$failures" = 0 ] || exit 1
echo "gapless_compare: all cases as expected"
