#!/usr/bin/env bash
# Gapless pieces against the peers: the 60-minute LAME VBR file of bench/corpus.sh (lame
# -V 4, its LAME tag giving encoder delay and padding) cut into one-minute pieces by
#   sundrel-cli with "Gapless" 1 (--gapless) and with "Gapless" 0 (the table defaults),
#   mp3splt -t 1.0 (as bench/run.sh runs it), ffmpeg -f segment -segment_time 60 -c copy;
# each set of pieces is measured by bench/gapless_compare: the pieces decoded by libmpg123
# in gapless mode, laid end to end, against the source's own gapless decode; the samples
# lost, doubled or wrong at the boundaries between pieces (and, apart, at the file's ends).
# The count is deterministic: one run each. Goal: 0 for Sundrel with "Gapless" 1.
#
#   bash bench/gapless_bench.sh [build folder] [source]   (default build/release, built
#                                                          when missing; the corpus file)
#
# Prints a Markdown table (bench/run.sh puts it into bench/RESULTS.md). Exit status 0 when
# the goal is met, 1 when not, 3 when a cut or a measurement failed.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
compare="$build/bench/gapless_compare"
cli="$build/cli/sundrel-cli"
if [ ! -x "$compare" ] || [ ! -x "$cli" ]; then
  if [ "$build" = build/release ]; then
    cmake --preset release -DSUNDREL_BENCH=ON >/dev/null
    cmake --build build/release --target gapless_compare sundrel-cli >/dev/null
  else
    echo "build it first: cmake --build $build --target gapless_compare sundrel-cli" >&2
    exit 3
  fi
fi
compare=$(realpath "$compare")
cli=$(realpath "$cli")
for tool in mp3splt ffmpeg; do
  command -v "$tool" >/dev/null ||
    { echo "needs $tool: bash scripts/setup-deps --bench" >&2; exit 3; }
done

source=${2:-}
if [ -z "$source" ]; then
  # Only the VBR file of the benchmark run's corpus, in the same (shared) corpus folder.
  source=$(
    set -euo pipefail
    # shellcheck source=bench/corpus.sh
    source bench/corpus.sh
    dir="$(bench_corpus_root)/$(bench_corpus_key)"
    mkdir -p "$dir"
    _step vbr _make_vbr
    echo "$dir/vbr.mp3"
  )
fi
source=$(realpath "$source")

work=$(mktemp -d "${TMPDIR:-/tmp}/sundrel-gapless-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config"

failed() {
  echo "gapless bench: $1 failed:" >&2
  tail -n 20 "$work/stderr" >&2
  exit 3
}

# cut_into <folder> <command...>: runs the cutter with its output folder emptied.
cut_into() {
  local folder="$work/$1"
  shift
  rm -rf "$folder" && mkdir -p "$folder"
  (cd "$folder" && "$@") >/dev/null 2>"$work/stderr" || failed "$*"
}

sundrel_cut=(env XDG_CONFIG_HOME="$work/config" "$cli" --no-config -q cut
  --mode time --length 00:01:00.000 --out-dir .)
cut_into gapless1 "${sundrel_cut[@]}" --gapless "$source"
cut_into gapless0 "${sundrel_cut[@]}" "$source"
# mp3splt inside its output folder, as bench/run.sh runs it (it leaves a log there).
cut_into mp3splt mp3splt -q -t 1.0 -d . "$source"
cut_into ffmpeg ffmpeg -nostdin -loglevel error -i "$source" -f segment -segment_time 60 \
  -c copy piece%03d.mp3

# lame_tag: the encoder delay and padding of the source's LAME tag (12 bits each, 21 bytes
# after its "LAME"), read from its first 64 KiB, or that it has none.
lame_tag() {
  python3 - "$source" <<'EOF'
import sys
head = open(sys.argv[1], "rb").read(65536)
xing = max(head.find(b"Xing"), head.find(b"Info"))
at = head.find(b"LAME", xing) if xing >= 0 else -1
if at < 0:
    print("no LAME tag")
else:
    b = head[at + 21:at + 24]
    print(f"LAME tag: delay {b[0] << 4 | b[1] >> 4}, padding {(b[1] & 15) << 8 | b[2]}")
EOF
}

met=1
rows=()
# measure <label> <folder> <goal>: one table row of the pieces in <folder>, in name order.
measure() {
  local label=$1 folder="$work/$2" goal=$3 pieces out verdict
  mapfile -t pieces < <(find "$folder" -maxdepth 1 -type f -name '*.mp3' | LC_ALL=C sort)
  out=$("$compare" --each "$source" "${pieces[@]}" 2>"$work/stderr") ||
    failed "gapless_compare of $label"
  value() { awk -v k="$1" '$1 == k {print $2}' <<<"$out"; }
  verdict="-"
  if [ "$goal" != "-" ]; then
    if [ "$(value boundary_samples)" = "$goal" ] && [ "$(value ends_samples)" = "$goal" ]; then
      verdict=met
    else
      verdict="**not met**"
      met=0
      grep -v '^boundary .* lost 0 extra 0 wrong 0 ' <<<"$out" | grep '^boundary ' |
        head -n 20 | sed "s/^/gapless bench: $label: /" >&2
    fi
  fi
  rows+=("| $label | $(value pieces) | $(value boundaries) | $(value lost) | $(value extra) |\
 $(value wrong) | $(value largest_difference) | $(value boundary_samples) |\
 $(value ends_samples) | $goal | $verdict |")
}
measure 'sundrel-cli cut, "Gapless" 1' gapless1 0
measure 'sundrel-cli cut, "Gapless" 0' gapless0 -
measure "mp3splt -t 1.0 ($(mp3splt -v 2>&1 | awk 'NR == 1 {print $2}'))" mp3splt -
measure "ffmpeg -f segment -segment_time 60 -c copy ($(ffmpeg -version |
  awk 'NR == 1 {print $3}'))" ffmpeg -

echo "Samples lost or wrong at the boundaries of a 60-minute LAME VBR file (lame -V 4; $(lame_tag))"
echo "cut into 1-minute pieces, gapless decode (\`bash bench/gapless_bench.sh\`, one run: the count is"
echo "deterministic). The source and each piece are decoded by libmpg123 (mpg123"
echo "$(mpg123 --version | awk '{print $2}')) in gapless mode; each piece is placed where a stretch from its"
echo "middle matches the source's decode exactly (or within one step of libmpg123's rounding), and"
echo "bench/gapless_compare counts at each boundary"
echo "the source samples no piece plays (lost), those two pieces play (doubled), and the samples of"
echo "the half-pieces either side that differ from the source's (wrong; the largest error is the"
echo "largest difference of one of them). A sample is one instant of both channels. 60 pieces have"
echo "59 boundaries; a cutter that writes more pieces has more (see Boundaries). Losses at the"
echo "file's very start and end are counted apart."
echo
echo "| Cutter | Pieces | Boundaries | Lost | Doubled | Wrong | Largest error (16-bit steps) | Lost, doubled or wrong at the boundaries | At the file's ends | Goal | Result |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---|---|"
printf '%s\n' "${rows[@]}"
[ "$met" = 1 ]
