#!/usr/bin/env bash
# The benchmark run: Sundrel's engine against the peer tools, in one go.
#
#   bash bench/run.sh
#
# Installs the peers (scripts/setup-deps --bench: mp3splt, mp3wrap, ffmpeg), builds the
# release preset with the benchmark programs, makes (or reuses) the corpus of
# bench/corpus.sh, then times every comparison RUNS times (default 5; LOSSY_RUNS, default
# 3, for the slow lossy join), contenders taking turns within each round, with the page
# cache warm. Each figure is the median wall time of whole processes; the peak resident
# memory of each of our runs is the largest of its runs.
#
# Our runs drive the engine directly through the programs in bench/ (as the job runner
# would, output checks included); the one-minute cut and the join of 60 files are also timed
# as the user runs them, as whole `sundrel-cli` processes. Every output of every timed run of ours is compared
# frame by frame with its sources (bench/frame_compare: the same audio frames, byte for
# byte, in order, none lost or doubled), must be byte-identical to the first run's, and the
# last run's outputs are decoded by mpg123, which must not report damage. A failed check
# stops the run (exit status 3).
#
# Writes bench/RESULTS.md (figures, targets, met or not, the machine and its load) and
# exits 1 when a target of the engine is missed, 0 when all are met.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-5}
LOSSY_RUNS=${LOSSY_RUNS:-3}
results=bench/RESULTS.md

bash scripts/setup-deps --bench
cmake --preset release -DSUNDREL_BENCH=ON >/dev/null
cmake --build build/release --target cut_bench join_bench lossy_bench load_bench frame_compare \
  gapless_compare sundrel-cli window_figures >/dev/null
bin="$(pwd)/build/release/bench"
# The command line with the table defaults (no Config.ini read) and an empty configuration
# folder of its own, as on a fresh account. The folder is set in this script's environment,
# not by an `env` process in front of each timed run: only sundrel-cli is timed.
export XDG_CONFIG_HOME="$(pwd)/build/bench-config"
cli=("$(pwd)/build/release/cli/sundrel-cli" --no-config -q)
mkdir -p build/bench-config

# shellcheck source=bench/corpus.sh
source bench/corpus.sh
corpus=$(bench_corpus "$bin/load_bench")
minutes=("$corpus"/minutes/minute_*.mp3)

work=$(mktemp -d "$(pwd)/build/bench-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
out="$work/out"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# ---------------------------------------------------------------- measuring

# measure <label> <command...>: one run of the command with stdout to $into (default
# /dev/null); appends "wall_seconds cpu_seconds peak_kib" to $work/<label>.
measure() {
  local label=$1 start end
  shift
  start=$(date +%s%N)
  if ! /usr/bin/time -f '%U %S %M' -o "$work/time" "$@" >"${into:-/dev/null}" 2>"$work/stderr"
  then
    echo "bench: $label failed: $*" >&2
    tail -n 20 "$work/stderr" >&2
    exit 3
  fi
  end=$(date +%s%N)
  tail -n 1 "$work/time" |
    awk -v ns=$((end - start)) '{printf "%.4f %.3f %d\n", ns / 1e9, $1 + $2, $3}' >>"$work/$label"
}

median_of() {  # label column (1 wall, 2 cpu)
  cut -d' ' -f"$2" "$work/$1" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}
peak_of() {  # label: the largest peak RSS, MiB
  cut -d' ' -f3 "$work/$1" | sort -g | tail -n 1 | awk '{printf "%.1f", $1 / 1024}'
}

# fresh_out <input files...>: an empty output folder, no dirty pages of the previous run
# left for the next one's time to pay for, and the inputs of the next run read into the
# page cache (on some virtual machines clean cache pages do not stay long, and a run that
# reads from the disk measures the disk).
fresh_out() {
  rm -rf "$out" && mkdir -p "$out" && sync -f "$out"
  [ $# -eq 0 ] || cat "$@" >/dev/null
}

fail_check() {
  echo "bench: CHECK FAILED: $*" >&2
  exit 3
}

# check_frames <what> <sources...> -- <outputs...>: same audio frames, in order.
check_frames() {
  local what=$1
  shift
  "$bin/frame_compare" "$@" >"$work/compare" 2>&1 || fail_check "$what: $(cat "$work/compare")"
}

# check_stable <label> <files...>: byte-identical to what the first run of <label> wrote.
check_stable() {
  local label=$1
  shift
  (cd "$out" && md5sum -- "${@#"$out/"}") >"$work/$label.sum.now"
  if [ -e "$work/$label.sum" ]; then
    cmp -s "$work/$label.sum" "$work/$label.sum.now" ||
      fail_check "$label: outputs differ between runs"
  else
    mv "$work/$label.sum.now" "$work/$label.sum"
  fi
}

# check_decode <what> <files...>: mpg123 decodes them without a complaint.
check_decode() {
  local what=$1
  shift
  if ! mpg123 -t "$@" >/dev/null 2>"$work/decode"; then
    fail_check "$what: mpg123 failed: $(tail -n 3 "$work/decode")"
  fi
  local complaints='skipped|illegal|error|warning|frankenstein|note:'
  if grep -E -i -q "$complaints" "$work/decode"; then
    fail_check "$what: mpg123 reports: $(grep -E -i "$complaints" "$work/decode" | head -n 3)"
  fi
}

outputs_of() { find "$out" -maxdepth 1 -type f -name '*.mp3' | LC_ALL=C sort; }

# ---------------------------------------------------------------- results table

rows=()
missed=()
# row <comparison> <ours s> <peer name> <peer s> <target ratio or ->: a timed comparison.
row() {
  local what=$1 ours=$2 peer=$3 theirs=$4 target=$5 ratio verdict
  ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN {printf "%.2f", a / b}')
  verdict="-"
  if [ "$target" != "-" ]; then
    if awk -v r="$ratio" -v t="$target" 'BEGIN {exit !(r <= t)}'; then
      verdict="met"
    else
      verdict="**not met**"
      missed+=("$what vs $peer: ${ratio}x, target ${target}x")
    fi
    target="<= ${target}x"
  fi
  rows+=("| $what | $ours | $peer | $theirs | ${ratio}x | $target | $verdict |")
}
memory_rows=()
memory_row() {  # <run> <label> [target MiB]
  local mib verdict=met target=${3:-16}
  mib=$(peak_of "$2")
  if ! awk -v m="$mib" -v t="$target" 'BEGIN {exit !(m < t)}'; then
    verdict="**not met**"
    missed+=("peak memory of $1: $mib MiB, target under $target MiB")
  fi
  memory_rows+=("| $1 | $mib | < $target | $verdict |")
}

# ---------------------------------------------------------------- the comparisons
# mp3splt runs inside the emptied output folder: a silence split leaves its findings in
# "mp3splt.log" in the current folder and takes them from there the next time, which would
# spare it the decoding it is timed for.

cbr="$corpus/cbr.mp3"
vbr="$corpus/vbr.mp3"
album="$corpus/album.mp3"
cat "$cbr" "$vbr" "$album" "$corpus/layer2.mp2" "${minutes[@]}" >/dev/null  # page cache

echo "bench: cutting into one-minute pieces" >&2
for round in $(seq "$RUNS"); do
  fresh_out "$cbr" && measure cp cp "$cbr" "$out/copy.mp3"
  fresh_out "$cbr" && measure mp3splt_t env -C "$out" mp3splt -q -t 1.0 -d "$out" "$cbr"
  fresh_out "$cbr" && measure ffmpeg_segment ffmpeg -nostdin -loglevel error -i "$cbr" \
    -f segment -segment_time 60 -c copy "$out/piece%03d.mp3"
  for kind in cbr vbr layer2; do
    src=$(echo "$corpus/$kind".mp?)
    fresh_out "$src" && measure "cut_$kind" "$bin/cut_bench" "$src" "$out" time 60000
    mapfile -t pieces < <(outputs_of)
    check_frames "one-minute cut of $src" "$src" -- "${pieces[@]}"
    check_stable "cut_$kind" "${pieces[@]}"
    if [ "$round" = "$RUNS" ]; then check_decode "one-minute cut of $src" "${pieces[@]}"; fi
  done
  fresh_out "$cbr" && measure cli_cut "${cli[@]}" cut --mode time --length 00:01:00.000 \
    --out-dir "$out" "$cbr"
  mapfile -t pieces < <(outputs_of)
  check_frames "sundrel-cli one-minute cut" "$cbr" -- "${pieces[@]}"
  check_stable cli_cut "${pieces[@]}"
  fresh_out "$vbr" && measure cp_vbr cp "$vbr" "$out/copy.mp3"
  fresh_out "$corpus/layer2.mp2" && measure cp_layer2 cp "$corpus/layer2.mp2" "$out/copy.mp2"
done
row "cut 60 min CBR (tags) into 1-min pieces" "$(median_of cut_cbr 1)" cp "$(median_of cp 1)" 2
row "sundrel-cli process: cut 60 min CBR (tags) into 1-min pieces" "$(median_of cli_cut 1)" cp \
  "$(median_of cp 1)" 2
row "cut 60 min CBR (tags) into 1-min pieces" "$(median_of cut_cbr 1)" "mp3splt -t 1.0" \
  "$(median_of mp3splt_t 1)" -
row "cut 60 min CBR (tags) into 1-min pieces" "$(median_of cut_cbr 1)" \
  "ffmpeg -f segment -c copy" "$(median_of ffmpeg_segment 1)" -
row "cut 60 min LAME VBR (tags) into 1-min pieces" "$(median_of cut_vbr 1)" cp \
  "$(median_of cp_vbr 1)" -
row "cut 10 min Layer II (twolame) into 1-min pieces" "$(median_of cut_layer2 1)" cp \
  "$(median_of cp_layer2 1)" -
memory_row "cut 60 min CBR into 1-min pieces" cut_cbr
memory_row "cut 60 min VBR into 1-min pieces" cut_vbr

# Gapless pieces: not timed but counted (deterministic, so one run): the samples lost,
# doubled or wrong where the one-minute pieces of the VBR file meet, decoded gapless, for
# sundrel-cli with and without "Gapless" and the two peers (bench/gapless_bench.sh).
echo "bench: gapless one-minute pieces" >&2
gapless_status=0
bash bench/gapless_bench.sh build/release "$vbr" >"$work/gapless" 2>"$work/stderr" ||
  gapless_status=$?
case $gapless_status in
  0) ;;
  1)
    tail -n 20 "$work/stderr" >&2
    missed+=("gapless 1-min pieces of 60 min VBR, \"Gapless\" 1: samples lost or wrong, goal 0") ;;
  *) fail_check "gapless pieces: $(tail -n 5 "$work/stderr")" ;;
esac

echo "bench: cutting into 10 equal pieces" >&2
for round in $(seq "$RUNS"); do
  fresh_out "$cbr" && measure mp3splt_S env -C "$out" mp3splt -q -S 10 -d "$out" "$cbr"
  fresh_out "$cbr" && measure cut_count "$bin/cut_bench" "$cbr" "$out" count 10
  mapfile -t pieces < <(outputs_of)
  [ "${#pieces[@]}" = 10 ] || fail_check "equal cut: ${#pieces[@]} pieces, not 10"
  check_frames "equal cut" "$cbr" -- "${pieces[@]}"
  check_stable cut_count "${pieces[@]}"
  if [ "$round" = "$RUNS" ]; then check_decode "equal cut" "${pieces[@]}"; fi
done
row "cut 60 min CBR into 10 equal pieces" "$(median_of cut_count 1)" "mp3splt -S 10" \
  "$(median_of mp3splt_S 1)" -
memory_row "cut 60 min CBR into 10 equal pieces" cut_count

echo "bench: amplitude cut of the album" >&2
for round in $(seq "$RUNS"); do
  fresh_out "$album" && measure mpg123_t mpg123 -q -t "$album"
  fresh_out "$album" && measure mp3splt_s env -C "$out" mp3splt -q -s -d "$out" "$album"
  fresh_out "$album" && measure cut_amplitude "$bin/cut_bench" "$album" "$out" amplitude
  mapfile -t pieces < <(outputs_of)
  [ "${#pieces[@]}" -gt 1 ] || fail_check "amplitude cut: no cut point found"
  check_frames "amplitude cut" "$album" -- "${pieces[@]}"
  check_stable cut_amplitude "${pieces[@]}"
  if [ "$round" = "$RUNS" ]; then check_decode "amplitude cut" "${pieces[@]}"; fi
done
amplitude_pieces=${#pieces[@]}
row "amplitude cut of a 60 min album ($amplitude_pieces pieces)" "$(median_of cut_amplitude 1)" \
  "mpg123 -t" "$(median_of mpg123_t 1)" 1.2
row "amplitude cut of a 60 min album ($amplitude_pieces pieces)" "$(median_of cut_amplitude 1)" \
  "mp3splt -s" "$(median_of mp3splt_s 1)" -
# The scan decodes one run of frames per hardware thread: half the decoder's time on two
# cores, each thread beyond the first allowed 2 MiB (its decoder and its levels).
cores=$(nproc)
row "amplitude cut of a 60 min album ($amplitude_pieces pieces, $cores cores)" \
  "$(median_of cut_amplitude 1)" "mpg123 -t" "$(median_of mpg123_t 1)" 0.6
memory_row "amplitude cut of a 60 min album ($cores threads decoding)" cut_amplitude \
  $((16 + 2 * (cores - 1)))

echo "bench: lossless join of 60 one-minute files" >&2
printf "file '%s'\n" "${minutes[@]}" >"$work/concat.txt"
for round in $(seq "$RUNS"); do
  fresh_out "${minutes[@]}" && into="$out/joined.mp3" measure cat cat "${minutes[@]}"
  fresh_out "${minutes[@]}" && measure mp3wrap mp3wrap "$out/wrapped.mp3" "${minutes[@]}"
  fresh_out "${minutes[@]}" && measure ffmpeg_concat ffmpeg -nostdin -loglevel error -f concat \
    -safe 0 -i "$work/concat.txt" -c copy "$out/joined.mp3"
  fresh_out "${minutes[@]}" &&
    measure join "$bin/join_bench" "$out/joined.mp3" standard "${minutes[@]}"
  check_frames "lossless join" "${minutes[@]}" -- "$out/joined.mp3"
  check_stable join "$out/joined.mp3"
  if [ "$round" = "$RUNS" ]; then check_decode "lossless join" "$out/joined.mp3"; fi
  fresh_out "${minutes[@]}" && measure cli_join "${cli[@]}" join --join-mode standard \
    -o "$out/joined.mp3" "${minutes[@]}"
  check_frames "sundrel-cli lossless join" "${minutes[@]}" -- "$out/joined.mp3"
  check_stable cli_join "$out/joined.mp3"
done
row "lossless join of 60 one-minute files" "$(median_of join 1)" cat "$(median_of cat 1)" 2
row "sundrel-cli process: lossless join of 60 one-minute files" "$(median_of cli_join 1)" cat \
  "$(median_of cat 1)" 2
row "lossless join of 60 one-minute files" "$(median_of join 1)" mp3wrap "$(median_of mp3wrap 1)" -
row "lossless join of 60 one-minute files" "$(median_of join 1)" "ffmpeg concat -c copy" \
  "$(median_of ffmpeg_concat 1)" -
memory_row "lossless join of 60 one-minute files" join

echo "bench: lossy join of 60 minutes" >&2
for round in $(seq "$LOSSY_RUNS"); do
  fresh_out "$corpus/minutes.wav" &&
    measure lame lame --quiet --noreplaygain -S -q 9 --cbr -b 128 "$corpus/minutes.wav" \
      "$out/lame.mp3"
  fresh_out "${minutes[@]}" &&
    measure lossy "$bin/lossy_bench" "$out/lossy.mp3" 44100 2 "${minutes[@]}"
  if [ "$round" = "$LOSSY_RUNS" ]; then check_decode "lossy join" "$out/lossy.mp3"; fi
done
row "lossy join of 60 min (wall time)" "$(median_of lossy 1)" "lame alone" "$(median_of lame 1)" \
  1.15
row "lossy join of 60 min (CPU time, encoder included)" "$(median_of lossy 2)" "lame alone" \
  "$(median_of lame 2)" -
lossy_mib=$(peak_of lossy)

echo "bench: loading 1,000 files" >&2
cat "$corpus"/load/*.mp3 >/dev/null
"$bin/load_bench" load "$corpus/load" >/dev/null || fail_check "loading: unreadable files"
: >"$work/rates"
for round in $(seq "$RUNS"); do
  "$bin/load_bench" load "$corpus/load" >"$work/load" || fail_check "loading: unreadable files"
  grep -q '^files 1000$' "$work/load" || fail_check "loading: $(head -n 1 "$work/load")"
  awk '/^files_per_second /{print $2}' "$work/load" >>"$work/rates"
done
load_rate=$(sort -g "$work/rates" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
load_verdict=met
if ! awk -v r="$load_rate" 'BEGIN {exit !(r >= 1000)}'; then
  load_verdict="**not met**"
  missed+=("loading: $load_rate files/s, target at least 1000")
fi

# The main window offscreen, loading 100,000 small files (bench/window_figures, one run): the
# rate at which the list fills, the GUI thread's longest stall (the longest gap of a 10 ms
# timer, and the most the GUI thread itself worked without returning to its event loop:
# a gap beyond that work is the machine's load), and the memory each listed file takes.
sox -n -r 44100 -c 2 -b 16 "$work/tiny.wav" synth 0.2 sine 440 2>/dev/null
lame --quiet -b 128 "$work/tiny.wav" "$work/tiny.mp3"
(cd "$work" && XDG_RUNTIME_DIR="$work" "$bin/window_figures" "$work/tiny.mp3" 100000) \
  >"$work/window" 2>/dev/null || fail_check "window: $(tail -n 1 "$work/window")"
window_rate=$(awk '/files into the window/ {print $(NF-1)}' "$work/window")
window_gap=$(awk '/longest gap/ {for (i = 1; i < NF; i++) if ($(i + 1) == "ms" && $(i + 2) == "(GUI") print $i}' "$work/window")
window_work=$(awk '/most GUI thread work/ {print $(NF-1)}' "$work/window")
window_bytes=$(awk '/memory per listed file/ {print $5}' "$work/window")
window_rate_verdict=met
if ! awk -v r="$window_rate" 'BEGIN {exit !(r >= 10000)}'; then
  window_rate_verdict="**not met**"
  missed+=("window: the list filled at $window_rate files/s, target at least 10000")
fi
window_work_verdict=met
if ! awk -v w="$window_work" 'BEGIN {exit !(w <= 50)}'; then
  window_work_verdict="**not met**"
  missed+=("window: the GUI thread worked $window_work ms without a break, target at most 50")
fi

# ---------------------------------------------------------------- RESULTS.md

load_after=$(cut -d' ' -f1-3 /proc/loadavg)
cpu=$(awk -F': ' '/^model name/ {print $2; exit}' /proc/cpuinfo)
{
  echo "# Benchmark results"
  echo
  echo "Written by \`bash bench/run.sh\` (do not edit by hand). Median wall time of $RUNS runs of"
  echo "whole processes ($LOSSY_RUNS for the lossy join), page cache warm; the outputs of our"
  echo "runs are checked frame by frame against their sources and decoded by mpg123."
  echo
  echo "- Machine: $cpu, $(nproc) cores, Linux $(uname -r)"
  echo "- Date: $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "- Load average (1, 5, 15 min) before the run: $load_before; after: $load_after."
  echo "  A load near or above the core count means the machine was shared with other work"
  echo "  while it ran, and every figure is noisier and slower than on an idle machine."
  echo "- Corpus: build/bench-corpus/$(basename "$corpus") (bench/corpus.sh)"
  echo
  echo "| Comparison | Sundrel (s) | Peer | Peer (s) | Sundrel / peer | Target | Result |"
  echo "|---|---:|---|---:|---:|---|---|"
  printf '%s\n' "${rows[@]}"
  echo
  echo "| Loading 1,000 tagged files (\"AccLen\" off) | Files per second | Target | Result |"
  echo "|---|---:|---|---|"
  echo "| file list loader | $load_rate | >= 1000 | $load_verdict |"
  echo
  echo "| The main window loading 100,000 files (offscreen) | Figure | Target | Result |"
  echo "|---|---:|---|---|"
  echo "| list filled, files per second | $window_rate | >= 10000 | $window_rate_verdict |"
  echo "| most GUI thread work without a break, ms | $window_work | <= 50 | $window_work_verdict |"
  echo "| longest gap of a 10 ms GUI timer, ms (the machine's load included) | $window_gap | - | - |"
  echo "| memory per listed file, bytes | $window_bytes | - | - |"
  echo
  echo "| Peak resident memory of our run | MiB | Target (MiB) | Result |"
  echo "|---|---:|---|---|"
  printf '%s\n' "${memory_rows[@]}"
  echo "| lossy join of 60 min (the largest of its process and lame) | $lossy_mib | - | - |"
  echo
  cat "$work/gapless"
  echo
  if [ ${#missed[@]} -eq 0 ]; then
    echo "Every target is met."
  else
    echo "Targets missed:"
    echo
    printf -- '- %s\n' "${missed[@]}"
  fi
} >"$results"

cat "$results"
[ ${#missed[@]} -eq 0 ]
