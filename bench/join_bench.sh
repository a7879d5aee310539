#!/usr/bin/env bash
# Lossless joining against its physical bar: 60 one-minute 128 kbit/s MP3s joined into one
# file (standard mode, the output checked after it is written) against `cat` of the same
# files into one; goal: at most 2x. Also the peak resident memory of the join; goal: under
# 16 MiB. Each time is the median of RUNS (default 9) runs of the whole process, page
# cache warm; CPU time (user + system) is shown beside the wall time. The same join as the
# user runs it, the whole `sundrel-cli join` process (loading, settings, the job, the exit),
# against the same `cat`; goal: at most 2x.
#
#   bash bench/join_bench.sh [build folder]     (default build/release, built when missing)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
bench="$build/bench/join_bench"
cli="$build/cli/sundrel-cli"
if [ ! -x "$bench" ] || [ ! -x "$cli" ]; then
  if [ "$build" = build/release ]; then
    cmake --preset release -DSUNDREL_BENCH=ON >/dev/null
    cmake --build build/release --target join_bench sundrel-cli >/dev/null
  else
    echo "build it first: cmake --build $build --target join_bench sundrel-cli" >&2
    exit 1
  fi
fi
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }

# 60 one-minute tones, 44100 Hz stereo, lame -b 128, each at its own pitch; made once.
sources="$(pwd)/bench/out/join_60x1min"
mkdir -p "$sources"
files=()
for i in $(seq -w 1 60); do
  mp3="$sources/minute_$i.mp3"
  if [ ! -s "$mp3" ]; then
    [ "$i" = 01 ] && echo "generating 60 one-minute sources in $sources (once)" >&2
    sox -V1 -n -r 44100 -c 2 -b 16 -t wav - synth 60 sine $((200 + 10 * 10#$i)) vol 0.5 |
      lame --quiet -b 128 - "$mp3.tmp"
    mv "$mp3.tmp" "$mp3"
  fi
  files+=("$mp3")
done
cat "${files[@]}" >/dev/null  # page cache

tmpdir=$(mktemp -d "${TMPDIR:-/tmp}/sundrel-join-bench.XXXXXX")
trap 'rm -rf "$tmpdir"' EXIT

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# timed <command...>: wall seconds, CPU seconds (user + system) and peak RSS (KiB) of one
# run, as "wall cpu kib".
timed() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f '%U %S %M' -o "$tmpdir/time" "$@" >/dev/null 2>"$tmpdir/stderr" ||
    { cat "$tmpdir/stderr" >&2; exit 1; }
  end=$(date +%s%N)
  awk -v ns=$((end - start)) '{printf "%.4f %.2f %d\n", ns / 1e9, $1 + $2, $3}' "$tmpdir/time"
}

# runs <command...>: median wall seconds, median CPU seconds and the largest peak RSS of
# $runs runs (the machine may be shared: the median keeps one slow run from counting).
runs=${RUNS:-9}
runs() {
  local walls=() cpus=() rss=0 wall cpu kib
  for _ in $(seq "$runs"); do
    rm -f "$tmpdir/joined.mp3"
    read -r wall cpu kib < <(timed "$@")
    walls+=("$wall")
    cpus+=("$cpu")
    [ "$kib" -gt "$rss" ] && rss=$kib
  done
  echo "$(printf '%s\n' "${walls[@]}" | median) $(printf '%s\n' "${cpus[@]}" | median) $rss"
}

read -r cat_s cat_cpu cat_kib < <(runs sh -c 'cat "$@" > "$0"' "$tmpdir/joined.mp3" "${files[@]}")
read -r join_s join_cpu join_kib < <(runs "$bench" "$tmpdir/joined.mp3" standard "${files[@]}")
read -r quick_s quick_cpu quick_kib < <(runs "$bench" "$tmpdir/joined.mp3" quick "${files[@]}")
# The command line with the table defaults (no Config.ini read) and an empty configuration
# folder of its own, as on a fresh account. The folder is set in this script's environment,
# not by an `env` process in front of each timed run: only sundrel-cli is timed.
mkdir -p "$tmpdir/config"
export XDG_CONFIG_HOME="$tmpdir/config"
cli_join=("$cli" --no-config -q join --join-mode standard
  --if-exists overwrite -o "$tmpdir/joined.mp3")
read -r cli_s cli_cpu cli_kib < <(runs "${cli_join[@]}" "${files[@]}")
cmp -s <("$bench" "$tmpdir/joined.mp3" standard "${files[@]}" >/dev/null && cat "$tmpdir/joined.mp3") \
  <("${cli_join[@]}" "${files[@]}" >/dev/null && cat "$tmpdir/joined.mp3") ||
  { echo "sundrel-cli joined other bytes than the engine" >&2; exit 1; }

printf 'join of %d files, %d bytes; median of %d runs\n' "${#files[@]}" \
  "$(cat "${files[@]}" | wc -c)" "$runs"
printf '  cat                  %.3f s wall   %.2f s CPU   %6d KiB\n' "$cat_s" "$cat_cpu" "$cat_kib"
printf '  join (standard)      %.3f s wall   %.2f s CPU   %6d KiB\n' "$join_s" "$join_cpu" "$join_kib"
printf '  join (quick)         %.3f s wall   %.2f s CPU   %6d KiB\n' "$quick_s" "$quick_cpu" "$quick_kib"
printf '  sundrel-cli join     %.3f s wall   %.2f s CPU   %6d KiB\n' "$cli_s" "$cli_cpu" "$cli_kib"
printf '  join / cat           %.2f   (goal <= 2)\n' "$(echo "$join_s / $cat_s" | bc -l)"
printf '  sundrel-cli / cat    %.2f   (goal <= 2)\n' "$(echo "$cli_s / $cat_s" | bc -l)"
printf 'peak RSS of the join: %d KiB (goal < 16384)\n' "$join_kib"
