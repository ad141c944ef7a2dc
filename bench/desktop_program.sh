#!/bin/sh
# The whole program against the headless machine: frames per second of the
# desktop program run unpaced (DisableFrameDelay, dummy video and audio
# drivers) next to the headless whole-machine figure for the same ROM (with
# the span renderer, "<rom>_span_fps" of bench_headless), and, when Xvfb is
# installed, the unpaced frame rate in a real window per video output and the
# mean frame period of a paced run.
# The program runs at window scale 1 with the span renderer, as the headless
# figure does, and is timed over the frames that figure covers (1201 to
# 1800: bench_headless first runs 600 frames without drawing and 600 with
# the per-pixel renderer), through the host's profile window; the whole run
# from start-up is printed beside it. On a shared machine one run says
# little, so each figure is the best of RUNS runs (default 3).
# Usage: bench/desktop_program.sh [build dir [rom...]]   (default build/release and the ROMs below)
set -e
BUILD=$(cd "${1:-build/release}" && pwd)
if [ $# -gt 0 ]; then shift; fi
ROMS=$(cd "${TESSERA_TEST_ROMS:-$(dirname "$0")/../../shared/roms}" && pwd)
HEADLESS=$BUILD/bench/bench_headless
FRAMES=1200
RUNS=${RUNS:-3}
WINDOW_FIRST=1201
WINDOW_LAST=1800
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
. "$(dirname "$0")/program_copy.sh"
PROGRAM=$(program_copy "$BUILD" "$WORK/build")
printf '[General]\nDisableFrameDelay = 1\n[Graphics]\nWindowScale = 1\nNewRenderer = 1\n[Sound]\nEnableAudio = 1\n' \
    > "$WORK/config.ini"

if [ $# -eq 0 ]; then
    set -- "$BUILD/generated/lumen_drift.sfc" "$ROMS/peterlemon/misc/HelloWorld.sfc" \
        "$ROMS/ppu-misc/SplitScreen.sfc" "$ROMS/ppu-misc/test_hello.sfc" "$ROMS/peterlemon/ppu/Mode7/RotZoom.sfc" \
        "$ROMS/peterlemon/misc/MonsterFarmJump.sfc" "$ROMS/peterlemon/ppu/HDMA/RedSpace9BitHDMA.sfc"
fi
best() { sort -g | tail -n 1; }

# Frames per second of the profile window, of the whole run, and the mean
# microseconds per frame of the presentation (the copy into the backend
# and SDL's part) within the window.
program_run() {
    (cd "$WORK" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TESSERA_RUN_FRAMES=$WINDOW_LAST \
        TESSERA_HOST_PROFILE=1 TESSERA_HOST_PROFILE_START_FRAME=$WINDOW_FIRST \
        "$PROGRAM" --config "$WORK/config.ini" --no-launcher "$1" 2>&1) |
        awk 'function fields() { delete v; for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] } }
             /video profile window:/ { fields(); if (v["seconds"] > 0) window = (v["last"] - v["first"] + 1) / v["seconds"] }
             /video profile: stage=(compose|upload-present) / { fields(); present += 1000 * v["mean_ms"] }
             /frame service:/ { fields(); run = v["fps"] }
             END { printf "%.3f %.3f %.1f\n", window, run, present }'
}

worst=""
for rom in "$@"; do
    [ -f "$rom" ] || { echo "skipped: $rom (missing)"; continue; }
    name=$(basename "$rom" .sfc)
    key=$(printf '%s' "$name" | tr -c 'A-Za-z0-9' '_')
    : > "$WORK/headless" && : > "$WORK/program"
    for _ in $(seq "$RUNS"); do
        "$HEADLESS" "$rom" | sed -n "s/^${key}_span_fps: //p" >> "$WORK/headless"
        program_run "$rom" >> "$WORK/program"
    done
    headless=$(best < "$WORK/headless")
    program=$(cut -d' ' -f1 "$WORK/program" | best)
    whole_run=$(cut -d' ' -f2 "$WORK/program" | best)
    present=$(cut -d' ' -f3 "$WORK/program" | sort -g | head -n 1)
    frame_us=$(awk -v h="$headless" 'BEGIN { printf "%.1f", (h > 0 ? 1e6 / h : 0) }')
    ratio=$(awk -v p="$program" -v h="$headless" 'BEGIN { printf "%.1f", (h > 0 ? 100 * p / h : 0) }')
    echo "$name headless_fps: $headless"
    echo "$name program_fps: $program"
    echo "$name program_whole_run_fps: $whole_run"
    echo "$name headless_frame_us: $frame_us"
    echo "$name program_present_us: $present"
    echo "$name program_percent_of_headless: $ratio"
    worst=$(awk -v w="$worst" -v r="$ratio" 'BEGIN { print (w == "" || r < w) ? r : w }')
done

# Under Xvfb (Mesa's software OpenGL): the demo ROM unpaced in a real
# window with the SDL renderer and with the OpenGL output, without and with
# the two-pass scanline preset; then the mean frame period of a paced run.
window_fps() {
    printf '[General]\nDisableFrameDelay = 1\n[Graphics]\nOutputMethod = %s\nShader = %s\n' "$1" "$2" \
        > "$WORK/window.ini"
    (cd "$WORK" && DISPLAY=$display SDL_AUDIODRIVER=dummy TESSERA_RUN_FRAMES=$FRAMES \
        "$PROGRAM" --config "$WORK/window.ini" --no-launcher "$BUILD/generated/lumen_drift.sfc" 2>&1 |
        sed -n 's/.*frame service: .* fps=\([0-9.]*\) .*/\1/p')
}

if command -v Xvfb > /dev/null; then
    # Xvfb picks a free display itself, so runs side by side never collide.
    Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3> "$WORK/display" > /dev/null 2>&1 &
    server=$!
    for _ in $(seq 50); do [ -s "$WORK/display" ] && break; sleep 0.1; done
    display=:$(head -n 1 "$WORK/display")
    echo "window_sdl_fps: $(window_fps SDL '')"
    echo "window_opengl_fps: $(window_fps OpenGL '')"
    echo "window_opengl_scanlines_fps: $(window_fps OpenGL assets/shaders/scanlines.glslp)"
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
