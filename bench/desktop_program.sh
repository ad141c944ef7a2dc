#!/bin/sh
# The whole program against the headless machine: frames per second of the
# desktop program run unpaced (DisableFrameDelay, dummy video and audio
# drivers) next to the headless whole-machine figure for the same ROM (with
# the span renderer, "<rom>_span_fps" of bench_headless), and, when Xvfb is
# installed, the mean frame period of a paced run in a real window.
# Usage: bench/desktop_program.sh [build dir]   (default build/release)
set -e
BUILD=$(cd "${1:-build/release}" && pwd)
ROMS=$(cd "${TESSERA_TEST_ROMS:-$(dirname "$0")/../../shared/roms}" && pwd)
PROGRAM=$BUILD/title/tessera
HEADLESS=$BUILD/bench/bench_headless
FRAMES=1200
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
printf '[General]\nDisableFrameDelay = 1\n[Sound]\nEnableAudio = 1\n' > "$WORK/config.ini"

worst=""
for rom in "$BUILD/generated/lumen_drift.sfc" "$ROMS/peterlemon/misc/HelloWorld.sfc" \
           "$ROMS/ppu-misc/SplitScreen.sfc" "$ROMS/ppu-misc/test_hello.sfc"; do
    [ -f "$rom" ] || { echo "skipped: $rom (missing)"; continue; }
    name=$(basename "$rom" .sfc)
    key=$(printf '%s' "$name" | tr -c 'A-Za-z0-9' '_')
    headless=$("$HEADLESS" "$rom" | sed -n "s/^${key}_span_fps: //p")
    program=$(cd "$WORK" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TESSERA_RUN_FRAMES=$FRAMES \
        "$PROGRAM" --config "$WORK/config.ini" --no-launcher "$rom" 2>&1 |
        sed -n 's/.*frame service: .* fps=\([0-9.]*\) .*/\1/p')
    ratio=$(awk -v p="$program" -v h="$headless" 'BEGIN { printf "%.1f", (h > 0 ? 100 * p / h : 0) }')
    echo "$name headless_fps: $headless"
    echo "$name program_fps: $program"
    echo "$name program_percent_of_headless: $ratio"
    worst=$(awk -v w="$worst" -v r="$ratio" 'BEGIN { print (w == "" || r < w) ? r : w }')
done

if command -v Xvfb > /dev/null; then
    display=:$((70 + $$ % 50))
    Xvfb "$display" -screen 0 800x600x24 -nolisten tcp > /dev/null 2>&1 &
    server=$!
    sleep 1
    (cd "$WORK" && DISPLAY=$display SDL_AUDIODRIVER=dummy TESSERA_RUN_FRAMES=600 \
        TESSERA_FRAME_TIMING="$WORK/timing.csv" "$PROGRAM" --config "$WORK/paced.ini" --no-launcher \
        "$BUILD/generated/lumen_drift.sfc" > /dev/null 2>&1) || true
    kill "$server" 2> /dev/null || true
    if [ -f "$WORK/timing.csv" ]; then
        awk -F, 'NR > 2 { d = $2 - last; sum += d; n++; if (d > max) max = d } NR > 1 { last = $2 }
                 END { printf "paced_mean_period_ms: %.3f\npaced_max_period_ms: %.3f\n", 1000 * sum / n, 1000 * max }' \
            "$WORK/timing.csv"
    fi
fi
echo "worst_program_percent_of_headless: ${worst:-0}"
