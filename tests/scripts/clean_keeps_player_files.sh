#!/bin/sh
# scripts/clean on a small tree: the build goes, the player's files beside
# the program stay with their contents.
# Usage: clean_keeps_player_files.sh <scripts/clean> <work dir>
set -e
CLEAN=$1
WORK=$2
rm -rf "$WORK"
mkdir -p "$WORK/build/release/title/saves" "$WORK/build/release/title/screenshots" "$WORK/build/check/title"
cd "$WORK"
PLAY=build/release/title
echo "[Sound]" > $PLAY/config.ini
echo "[player1]" > $PLAY/keybinds.ini
echo "/roms/game.sfc" > $PLAY/rom.cfg
printf '\002\000' > $PLAY/saves/save.srm
echo "bak" > $PLAY/saves/save.srm.bak
echo "shot" > $PLAY/screenshots/screenshot_20250101_000000.bmp
mkdir -p $PLAY/mods/preloaded
echo "enabled = true" > $PLAY/mods/preloaded/state.toml
echo '{"reason": "atexit"}' > $PLAY/last_run_report.json
echo '{"reason": "signal"}' > $PLAY/crash_report_20250101_000000.json
echo '{"reason": "atexit"}' > $PLAY/crash_report_20250102_000000-2.json
echo "program" > $PLAY/tessera
echo "object" > build/check/title/main.o
fail() { echo "FAIL: $1"; exit 1; }

sh "$CLEAN"
[ "$(cat $PLAY/config.ini)" = "[Sound]" ] || fail "config.ini"
[ "$(cat $PLAY/keybinds.ini)" = "[player1]" ] || fail "keybinds.ini"
[ "$(cat $PLAY/rom.cfg)" = "/roms/game.sfc" ] || fail "rom.cfg"
[ "$(od -An -tx1 $PLAY/saves/save.srm | tr -d ' ')" = "0200" ] || fail "saves/save.srm"
[ -f $PLAY/saves/save.srm.bak ] || fail "saves/save.srm.bak"
[ -f $PLAY/screenshots/screenshot_20250101_000000.bmp ] || fail "screenshots"
[ "$(cat $PLAY/mods/preloaded/state.toml)" = "enabled = true" ] || fail "mods"
[ "$(cat $PLAY/last_run_report.json)" = '{"reason": "atexit"}' ] || fail "last_run_report.json"
[ "$(cat $PLAY/crash_report_20250101_000000.json)" = '{"reason": "signal"}' ] || fail "crash_report_*.json"
[ -f $PLAY/crash_report_20250102_000000-2.json ] || fail "a numbered crash_report_*.json"
[ ! -e $PLAY/tessera ] || fail "the program was kept"
[ ! -e build/check ] || fail "build/check was kept"
[ ! -e .clean-player-files ] || fail "the holding folder was left"

# A link stays a link, also one to a file not made yet.
rm $PLAY/last_run_report.json && ln -s ../../../reports/last.json $PLAY/last_run_report.json
sh "$CLEAN"
[ "$(readlink $PLAY/last_run_report.json)" = "../../../reports/last.json" ] || fail "the report's link"

# Nothing to keep: the build still goes.
rm -rf build && mkdir -p build/release/bench && sh "$CLEAN"
[ ! -e build/release/bench ] || fail "empty tree"

# Files left aside by an interrupted clean are never overwritten.
mkdir -p .clean-player-files && echo "old" > .clean-player-files/config.ini
if sh "$CLEAN" 2> err.txt; then fail "a clean over left-aside files went on"; fi
grep -q "interrupted clean" err.txt || fail "no message about the left-aside files"
[ "$(cat .clean-player-files/config.ini)" = "old" ] || fail "left-aside files changed"
echo "ok"
