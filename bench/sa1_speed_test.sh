#!/bin/sh
# The SA-1 speed test cartridge in the desktop program, unpaced
# (DisableFrameDelay, dummy video and audio drivers): the process CPU time of
# 1,800 frames against the console time those frames stand for (1,800 frames
# at 60.0988 Hz, about 30 s), and the lines its timing loops would leave if
# one reached the interpreter's step cap or came back with the wrong register
# widths. The cartridge keeps the S-CPU in long interpreted loops that its
# NMI handler leaves without returning. On a shared machine one run says
# little, so the CPU time is the best of RUNS runs (default 3).
# Usage: bench/sa1_speed_test.sh [build dir [rom]]   (default build/release and the shared test ROM)
set -e
BUILD=$(cd "${1:-build/release}" && pwd)
ROMS=$(cd "${TESSERA_TEST_ROMS:-$(dirname "$0")/../../shared/roms}" && pwd)
ROM=${2:-$ROMS/sa1/speed_test_v51.sfc}
FRAMES=1800
RUNS=${RUNS:-3}
[ -f "$ROM" ] || { echo "skipped: $ROM (missing)"; exit 0; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
. "$(dirname "$0")/program_copy.sh"
PROGRAM=$(program_copy "$BUILD" "$WORK/build")
printf '[General]\nDisableFrameDelay = 1\n' > "$WORK/config.ini"

: > "$WORK/cpu"
: > "$WORK/wall"
caps=0
brks=0
for _ in $(seq "$RUNS"); do
    (cd "$WORK" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TESSERA_RUN_FRAMES=$FRAMES \
        "$PROGRAM" --config "$WORK/config.ini" --no-launcher "$ROM" > "$WORK/out" 2>&1) || true
    sed -n 's/.*frame service: .* seconds=\([0-9.]*\) .* cpu_seconds=\([0-9.]*\).*/\2 \1/p' "$WORK/out" > "$WORK/run"
    cut -d' ' -f1 "$WORK/run" >> "$WORK/cpu"
    cut -d' ' -f2 "$WORK/run" >> "$WORK/wall"
    caps=$((caps + $(grep -c '^\[interp_cap\] entry' "$WORK/out" || true)))
    brks=$((brks + $(grep -c '^\[brk\]' "$WORK/out" || true)))
done
cpu=$(sort -g "$WORK/cpu" | head -n 1)
wall=$(sort -g "$WORK/wall" | head -n 1)
console=$(awk -v f=$FRAMES 'BEGIN { printf "%.3f", f / 60.098811862 }')
echo "frames: $FRAMES"
echo "console_seconds: $console"
echo "program_wall_seconds: ${wall:-0}"
echo "interp_cap_lines: $caps"
echo "brk_lines: $brks"
echo "program_cpu_seconds: ${cpu:-0}"
echo "cpu_percent_of_console_time: $(awk -v c="${cpu:-0}" -v s="$console" 'BEGIN { printf "%.1f", 100 * c / s }')"
