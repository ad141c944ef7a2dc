#!/bin/sh
# Rebuilds the program once it has exited, then starts it again on the ROM.
# Usage: deferred_rebuild.sh CMAKE BUILD_DIR EXE ROOT TARGET DISPLAY [ROM]
# Standard input is a pipe the exiting program holds open: its end means
# the program is gone and its executable may be replaced.
cmake=$1
build=$2
exe=$3
root=$4
target=$5
display=$6
rom=$7
log="$build/tessera_rebuild.log"

printf 'Waiting for %s to exit...\n' "$display"
cat >/dev/null
cd "$root" || exit 1
mkdir -p "$build" || exit 1
if [ ! -f "$build/CMakeCache.txt" ]; then
    # Files dated in the future (a zip from another time zone) would keep
    # the build dirty forever: they are dated now, outside build folders.
    find "$root" -name build -type d -prune -o -type f -newermt now -exec touch -c {} + 2>/dev/null
    echo "Configuring..."
    if ! "$cmake" -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >>"$log" 2>&1; then
        printf '\nConfigure failed. Fix the errors in %s, then retry.\n' "$log"
        exit 1
    fi
fi
echo "Building..."
if ! "$cmake" --build "$build" --parallel --target "$target" >>"$log" 2>&1; then
    printf '\nBuild failed. Fix the errors in %s, then rebuild manually.\n' "$log"
    exit 1
fi
printf 'Starting %s...\n' "$display"
if [ -n "$rom" ]; then
    exec "$exe" --rom "$rom" </dev/null
fi
exec "$exe" --launcher </dev/null
