#!/usr/bin/env bash
# Lossless cutting against its physical bar and its peer:
#  1. a 60-minute 128 kbit/s MP3 cut into one-minute pieces (every piece checked after it
#     is written) against `cp` of the same file; goal: at most 2x;
#  2. the amplitude cut of a 60-minute album (20 tracks, 3 s of silence between them)
#     against `mpg123 -t` decoding the same file; goal: at most 1.2x, and at most 0.6x with
#     the scan decoding on every core (the core count is printed);
#  3. the peak resident memory of each cut; goal: under 16 MiB, the amplitude cut under
#     16 MiB + 2 MiB for every core beyond the first;
#  4. the one-minute cut of 1. as the user runs it: the whole `sundrel-cli cut` process
#     (loading, settings, the job, the exit) against the same `cp`; goal: at most 2x.
# Each time is the median of 5 runs of the whole process, page cache warm.
#
#   bash bench/cut_bench.sh [build folder]     (default build/release, built when missing)
#   AMPLITUDE=0 bash bench/cut_bench.sh ...    (only the one-minute cuts: no album needed)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
bench="$build/bench/cut_bench"
cli="$build/cli/sundrel-cli"
amplitude=${AMPLITUDE:-1}
if [ ! -x "$bench" ] || [ ! -x "$cli" ]; then
  if [ "$build" = build/release ]; then
    cmake --preset release -DSUNDREL_BENCH=ON >/dev/null
    cmake --build build/release --target cut_bench sundrel-cli >/dev/null
  else
    echo "build it first: cmake --build $build --target cut_bench sundrel-cli" >&2
    exit 1
  fi
fi
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }

source bench/make_corpus.sh
tone=$(tone_60min)
album=
[ "$amplitude" = 0 ] || album=$(album_60min)
cat "$tone" $album >/dev/null  # page cache

tmpdir=$(mktemp -d "${TMPDIR:-/tmp}/sundrel-cut-bench.XXXXXX")
trap 'rm -rf "$tmpdir"' EXIT

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# timed <label> <command...>: wall seconds and peak RSS (KiB) of one run, as "s kib".
timed() {
  /usr/bin/time -f '%e %M' -o "$tmpdir/time" "$@" >/dev/null 2>"$tmpdir/stderr" ||
    { cat "$tmpdir/stderr" >&2; exit 1; }
  cat "$tmpdir/time"
}

# runs5 <command...>: median seconds and the largest peak RSS of 5 runs.
runs5() {
  local times=() rss=0 line
  for _ in 1 2 3 4 5; do
    rm -rf "$tmpdir/out" && mkdir -p "$tmpdir/out"
    line=$(timed "$@")
    times+=("${line% *}")
    [ "${line#* }" -gt "$rss" ] && rss=${line#* }
  done
  echo "$(printf '%s\n' "${times[@]}" | median) $rss"
}

# The command line with the table defaults (no Config.ini read) and an empty configuration
# folder of its own, as on a fresh account. The folder is set in this script's environment,
# not by an `env` process in front of each timed run: only sundrel-cli is timed.
mkdir -p "$tmpdir/config"
export XDG_CONFIG_HOME="$tmpdir/config"
cli_cut=("$cli" --no-config -q cut --mode time
  --length 00:01:00.000 --out-dir "$tmpdir/out")

read -r cp_s cp_kib < <(runs5 cp "$tone" "$tmpdir/out/copy.mp3")
read -r cut_s cut_kib < <(runs5 "$bench" "$tone" "$tmpdir/out" time 60000)
pieces=$("$bench" "$tone" "$tmpdir/out" time 60000 2>/dev/null | awk '/^pieces /{print $2}')
read -r cli_s cli_kib < <(runs5 "${cli_cut[@]}" "$tone")
rm -rf "$tmpdir/out" && mkdir -p "$tmpdir/out" && "${cli_cut[@]}" "$tone" >/dev/null
cli_pieces=$(find "$tmpdir/out" -type f -name '*.mp3' | wc -l)
[ "$cli_pieces" = "$pieces" ] ||
  { echo "sundrel-cli made $cli_pieces pieces, the engine $pieces" >&2; exit 1; }

printf 'time cut     %s (%d bytes) into %d pieces\n' "$tone" "$(stat -c %s "$tone")" "$pieces"
printf '  cp                 %.3f s   %6d KiB\n' "$cp_s" "$cp_kib"
printf '  cut + check        %.3f s   %6d KiB\n' "$cut_s" "$cut_kib"
printf '  cut / cp           %.2f   (goal <= 2)\n' "$(echo "$cut_s / $cp_s" | bc -l)"
printf '  sundrel-cli cut    %.3f s   %6d KiB\n' "$cli_s" "$cli_kib"
printf '  sundrel-cli / cp   %.2f   (goal <= 2)\n' "$(echo "$cli_s / $cp_s" | bc -l)"
[ "$amplitude" = 0 ] && exit 0

read -r dec_s dec_kib < <(runs5 mpg123 -q -t "$album")
read -r amp_s amp_kib < <(runs5 "$bench" "$album" "$tmpdir/out" amplitude)
tracks=$("$bench" "$album" "$tmpdir/out" amplitude 2>/dev/null | awk '/^pieces /{print $2}')
printf 'amplitude cut %s into %d pieces\n' "$album" "$tracks"
printf '  mpg123 -t          %.3f s   %6d KiB\n' "$dec_s" "$dec_kib"
printf '  amplitude cut      %.3f s   %6d KiB\n' "$amp_s" "$amp_kib"
cores=$(nproc)
printf '  cut / mpg123 -t    %.2f   (goal <= 1.2; on %d cores <= 0.6)\n' \
  "$(echo "$amp_s / $dec_s" | bc -l)" "$cores"
printf 'peak RSS of the time cut: %d KiB (goal < 16384)\n' "$cut_kib"
printf 'peak RSS of the amplitude cut: %d KiB (goal < %d: 16 MiB + 2 MiB per extra thread)\n' \
  "$amp_kib" "$(((16 + 2 * (cores - 1)) * 1024))"
