#!/bin/sh
# Sound gaps at every device setting: the demo title for AUDIO_GAPS_SECONDS (10 by
# default) at 32000, 44100 and 48000 Hz against 256, 512, 1024 and 2048
# samples, through SDL's disk audio driver with SDL_DISKAUDIODELAY at the
# device period in whole milliseconds, rounded down as SDL itself does (so
# the disk device runs fast by up to a sixth). Per setting: the longest run
# of silence after the first sound, in ms, and the underflows after
# playback began; the worst silence last.
# Usage: bench/audio_gaps.sh [build dir]   (default build/release)
set -e
BUILD=$(cd "${1:-build/release}" && pwd)
ROM=$BUILD/generated/lumen_drift.sfc
SECONDS_EACH=${AUDIO_GAPS_SECONDS:-10}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
. "$(dirname "$0")/program_copy.sh"
PROGRAM=$(program_copy "$BUILD" "$WORK/build")

# Longest run of all-zero stereo frames between the first and the last sound.
longest_silence_ms() {
    od -An -v -t d2 -w4 "$1" | awk -v rate="$2" '
        $1 == 0 && $2 == 0 { if (heard) run++; next }
        { heard = 1; if (run > max) max = run; run = 0 }
        END { printf "%.1f", 1000 * max / rate }'
}

worst=0
for rate in 32000 44100 48000; do
    for samples in 256 512 1024 2048; do
        name=${rate}_${samples}
        printf '[Sound]\nEnableAudio = 1\nAudioFreq = %s\nAudioSamples = %s\n' "$rate" "$samples" > "$WORK/config.ini"
        delay=$((samples * 1000 / rate))
        frames=$(awk -v s="$SECONDS_EACH" 'BEGIN { printf "%d", s * 60.0988 }')
        log=$(cd "$WORK" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/$name.raw" \
            SDL_DISKAUDIODELAY=$delay TESSERA_RUN_FRAMES=$frames \
            "$PROGRAM" --config "$WORK/config.ini" --no-launcher "$ROM" 2>&1) || true
        silence=$(longest_silence_ms "$WORK/$name.raw" "$rate")
        gaps=$(printf '%s\n' "$log" | sed -n 's/.*audio totals: .* gaps=\([0-9]*\) .*/\1/p')
        rm -f "$WORK/$name.raw"
        echo "${name}_longest_silence_ms: $silence"
        echo "${name}_underflows: ${gaps:-?}"
        worst=$(awk -v w="$worst" -v s="$silence" 'BEGIN { print (s > w) ? s : w }')
    done
done
printf "worst_longest_silence_ms: %.1f\n" "$worst"
