# Sourced by the program benchmarks. A build's desktop program, copied with
# its shipped assets into a folder of the benchmark's own, so that what the
# program keeps beside itself (rom.cfg, keybinds.ini) lands there and the
# player's build keeps its remembered ROM and keys. Prints the copy's path.
program_copy() {
    mkdir -p "$2" && cp "$1/title/tessera" "$2/tessera" && cp -R "$1/title/assets" "$2/assets" && echo "$2/tessera"
}
