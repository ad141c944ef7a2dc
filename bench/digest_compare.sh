#!/bin/sh
# Whether two builds run the same: bench_headless's digests (every span
# frame's picture, the sound output, the final machine state and the master
# clock, after 600 frames drawn with the span renderer) of this build against
# those of BASELINE, ROM by ROM, each ROM in a process of its own. The ROMs
# are those that keep the interpreter, the replayed slices, the bus, the
# coprocessors and the renderers busy, plus every ROM of the picture and SA-1
# folders. Prints one line per ROM that differs, fails or is missing; the
# headline is the number of ROMs whose digests differ.
# Usage: BASELINE=other/build/release [JOBS=2] bench/digest_compare.sh [build dir] [rom ...]
set -e
BUILD=$(cd "${1:-build/release}" && pwd)
[ $# -gt 0 ] && shift
ROMS=$(cd "${TESSERA_TEST_ROMS:-$(dirname "$0")/../../shared/roms}" && pwd)
[ -n "$BASELINE" ] || { echo "BASELINE must name the other build" >&2; exit 2; }
BASE=$(cd "$BASELINE" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

if [ $# -gt 0 ]; then
    for rom in "$@"; do echo "$rom"; done > "$WORK/list"
else
    for rom in peterlemon/ppu/Mode7/RotZoom.sfc peterlemon/misc/MonsterFarmJump.sfc \
        peterlemon/ppu/HDMA/RedSpace9BitHDMA.sfc sa1/speed_test_v51.sfc cx4/cx4test.sfc \
        peterlemon/ppu/Mosaic/MosaicMode5.sfc peterlemon/ppu/HDMA/HiColor64PerTileRowPseudoHiRes.sfc \
        peterlemon/ppu/Interlace/InterlaceMystHDMA.sfc peterlemon/ppu/Mode7/StarWars.sfc \
        peterlemon/ppu/Window/WindowHDMA.sfc peterlemon/ppu/Blend/HiColor3840.sfc \
        peterlemon/audio-demos/FFVIIPrelude.sfc peterlemon/misc/PlotLineMode7.sfc \
        ppu-misc/inidisp_brightness_delay.sfc timing/test_hdmatiming.smc peterlemon/cpu65816/CPUADC.sfc \
        peterlemon/superfx/4BPP/GSU4BPP256x128PlotLine.sfc input/tellinglys.sfc; do
        echo "$ROMS/$rom"
    done > "$WORK/list"
    find "$ROMS/peterlemon/ppu" "$ROMS/sa1" -name '*.sfc' -o -name '*.smc' | sort >> "$WORK/list"
fi
sort -u "$WORK/list" > "$WORK/roms"

# One ROM in one build: its digest line without the figure's name, or why not.
digest() {
    TESSERA_BENCH_DIGEST=1 TESSERA_BENCH_SPAN_ONLY=1 TESSERA_BENCH_FRAMES=600 \
        "$1/bench/bench_headless" "$2" 2> /dev/null | sed -n 's/^.*_digest: //p' | grep . || echo "no digest"
}
compare() {
    [ -f "$1" ] || { echo "missing: $1"; return; }
    this=$(digest "$BUILD" "$1")
    base=$(digest "$BASE" "$1")
    if [ "$this" = "no digest" ] || [ "$base" = "no digest" ]; then
        printf 'fails: %s\n  this: %s\n  base: %s\n' "$1" "$this" "$base"
        return
    fi
    [ "$this" = "$base" ] && echo "same: $1" || printf 'differs: %s\n  this: %s\n  base: %s\n' "$1" "$this" "$base"
}
n=0
while read -r rom; do
    n=$((n + 1))
    compare "$rom" > "$WORK/result.$(printf %04d $n)" &
    [ $((n % ${JOBS:-2})) -eq 0 ] && wait
done < "$WORK/roms"
wait
cat "$WORK"/result.* > "$WORK/out"
grep -v '^same: ' "$WORK/out" || true
echo "roms_compared: $(grep -c '^same: \|^differs: ' "$WORK/out" || true)"
echo "roms_missing: $(grep -c '^missing: ' "$WORK/out" || true)"
echo "roms_failing: $(grep -c '^fails: ' "$WORK/out" || true)"
echo "roms_differing: $(grep -c '^differs: ' "$WORK/out" || true)"
