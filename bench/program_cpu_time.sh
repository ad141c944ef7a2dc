#!/bin/sh
# The CPU seconds (user + system) of the whole desktop program over 1,800
# frames, headless (dummy video and audio drivers) and unpaced, at window
# scale 1 with the default config.ini otherwise, for four ROMs that keep the
# interpreter, the bus and the per-frame copies busy. Given a second build
# (BASELINE, e.g. one of the previous main), each ROM runs in turn in the
# two builds, RUNS times each (default 2), so a drift of the shared
# machine's speed reaches both alike; each figure is the best of its runs,
# and the ratio is this build's over the baseline's. The headline is the
# largest ratio (without a baseline, the total CPU seconds).
# Usage: [BASELINE=other/build/release] bench/program_cpu_time.sh [build dir]
set -e
BUILD=$(cd "${1:-build/release}" && pwd)
ROMS=$(cd "${TESSERA_TEST_ROMS:-$(dirname "$0")/../../shared/roms}" && pwd)
BASE=${BASELINE:+$(cd "$BASELINE" && pwd)}
FRAMES=1800
RUNS=${RUNS:-2}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
. "$(dirname "$0")/program_copy.sh"
THIS_PROGRAM=$(program_copy "$BUILD" "$WORK/this_build")
BASE_PROGRAM=${BASE:+$(program_copy "$BASE" "$WORK/base_build")}
# The generated config.ini's settings, unpaced and at scale 1.
printf '[General]\nAutosave = 0\nDisableFrameDelay = 1\n[Graphics]\nWindowSize = Auto\nFullscreen = 0\nWindowScale = 1\nNewRenderer = 1\nIgnoreAspectRatio = 0\nNoSpriteLimits = 1\n[Sound]\nEnableAudio = 1\nVolume = 100\nAudioFreq = 32000\nAudioChannels = 2\nAudioSamples = 2048\n' \
    > "$WORK/config.ini"

# The process's user + system seconds, as the kernel accounted them.
cpu_seconds() {
    (cd "$WORK" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TESSERA_RUN_FRAMES=$FRAMES \
        /usr/bin/time -f '%U %S' -o "$WORK/time" "$1" --config "$WORK/config.ini" --no-launcher \
        "$2" > /dev/null 2>&1) || true
    awk '{ printf "%.3f\n", $1 + $2 }' "$WORK/time"
}
best() { sort -g | head -n 1; }

total=0
worst=""
for rom in peterlemon/ppu/Mode7/RotZoom.sfc peterlemon/misc/MonsterFarmJump.sfc \
    peterlemon/ppu/HDMA/RedSpace9BitHDMA.sfc sa1/speed_test_v51.sfc; do
    [ -f "$ROMS/$rom" ] || { echo "skipped: $rom (missing)"; continue; }
    name=$(basename "$rom" .sfc)
    : > "$WORK/this" && : > "$WORK/base"
    for _ in $(seq "$RUNS"); do
        cpu_seconds "$THIS_PROGRAM" "$ROMS/$rom" >> "$WORK/this"
        if [ -n "$BASE" ]; then cpu_seconds "$BASE_PROGRAM" "$ROMS/$rom" >> "$WORK/base"; fi
    done
    this=$(best < "$WORK/this")
    echo "${name}_cpu_seconds: $this"
    total=$(awk -v t="$total" -v c="$this" 'BEGIN { printf "%.3f", t + c }')
    if [ -n "$BASE" ]; then
        base=$(best < "$WORK/base")
        ratio=$(awk -v a="$this" -v b="$base" 'BEGIN { printf "%.1f", (b > 0 ? 100 * a / b : 0) }')
        echo "${name}_baseline_cpu_seconds: $base"
        echo "${name}_percent_of_baseline: $ratio"
        worst=$(awk -v w="$worst" -v r="$ratio" 'BEGIN { print (w == "" || r > w) ? r : w }')
    fi
done
if [ -n "$BASE" ]; then
    echo "worst_percent_of_baseline: ${worst:-0}"
else
    echo "total_cpu_seconds: $total"
fi
