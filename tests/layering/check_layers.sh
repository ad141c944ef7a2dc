#!/bin/sh
# No library calls a layer above it: for each library checked (the runtime
# libraries and the host), no symbol it leaves undefined may be one that
# only a library it must not use defines (a library above it, a unit
# beside it, or diagnostics, modding, the host, the launcher, the title).
# Usage: check_layers.sh NM WORK ENTRY...
#   ENTRY is NAME=FILES=USES: FILES the archive or object files (comma
#   separated), USES the libraries NAME may use (comma separated, "none"
#   for none, "-" for a library that is only looked up, never checked).
set -eu
NM=$1
WORK=$2
shift 2
rm -rf "$WORK"
mkdir -p "$WORK"

defined() { # files -> the global symbols they define
    echo "$1" | tr ',' '\n' | while read -r f; do "$NM" -P -g --defined-only "$f"; done |
        awk 'NF >= 2 && $2 != "U" && $1 !~ /:$/ { print $1 }' | sort -u
}
undefined() { # files -> the symbols they leave undefined
    echo "$1" | tr ',' '\n' | while read -r f; do "$NM" -P -u "$f"; done |
        awk 'NF >= 2 && $1 !~ /:$/ { print $1 }' | sort -u
}

names=""
for entry in "$@"; do
    name=${entry%%=*}
    rest=${entry#*=}
    files=${rest%=*}
    defined "$files" > "$WORK/$name.defined"
    names="$names $name"
done

status=0
for entry in "$@"; do
    name=${entry%%=*}
    rest=${entry#*=}
    files=${rest%=*}
    uses=${rest##*=}
    [ "$uses" = "-" ] && continue
    [ "$uses" = "none" ] && uses=""
    # What the library and those it may use define answers its references.
    cat "$WORK/$name.defined" > "$WORK/answered"
    for use in $(echo "$uses" | tr ',' ' '); do cat "$WORK/$use.defined" >> "$WORK/answered"; done
    sort -u "$WORK/answered" -o "$WORK/answered"
    undefined "$files" | comm -23 - "$WORK/answered" > "$WORK/open"
    for other in $names; do
        [ "$other" = "$name" ] && continue
        comm -12 "$WORK/open" "$WORK/$other.defined" > "$WORK/wrong"
        [ -s "$WORK/wrong" ] || continue
        status=1
        echo "$name names what only $other defines:"
        if command -v c++filt > /dev/null; then c++filt < "$WORK/wrong"; else cat "$WORK/wrong"; fi | sed 's/^/    /'
    done
done
[ $status -eq 0 ] && echo "every library checked uses only the libraries below it"
exit $status
