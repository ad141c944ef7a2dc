#!/bin/sh
# scripts/setup while another package install holds a lock. Stand-ins for
# dpkg-query, apt-get and sudo come first on PATH: the apt-get takes real
# locks (flock) on files of the test and, while they are held, fails with
# the messages apt 2.6 gives for /var/lib/apt/lists/lock (update), the dpkg
# frontend lock (install; waited for as apt does with DPkg::Lock::Timeout)
# and /var/cache/apt/archives/lock (install). No root, network or package
# changes.
# Usage: setup_waits_for_package_lock.sh <scripts/setup> <work dir>
set -e
SETUP=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
WORK=$2
rm -rf "$WORK"
mkdir -p "$WORK/bin"
WORK=$(cd "$WORK" && pwd)
cd "$WORK"
PATH="$WORK/bin:$PATH"
export PATH

cat > bin/dpkg-query <<'EOF'
#!/bin/sh
# dpkg-query -W -f=... <package>: installed when the state has its file.
for p; do :; done
if [ -e "$FAKE_APT/installed/$p" ]; then printf 'install ok installed'; exit 0; fi
echo "dpkg-query: no packages found matching $p" >&2
exit 1
EOF
cat > bin/sudo <<'EOF'
#!/bin/sh
exec "$@"
EOF
cat > bin/apt-get <<'EOF'
#!/bin/sh
S=$FAKE_APT
echo "$*" >> "$S/calls"
wait=0
cmd=
for a; do
    case $a in
        DPkg::Lock::Timeout=*) wait=${a#*=} ;;
        update | install) [ -n "$cmd" ] || cmd=$a ;;
    esac
done
held() {
    pid=$(cat "$S/locks/$1.pid" 2>/dev/null || true)
    echo "Could not get lock $2. It is held by process $pid ($(cat /proc/$pid/comm 2>/dev/null || true))"
}
if [ -n "$FAKE_APT_FAIL" ] && [ "$cmd" = "$FAKE_APT_FAIL_CMD" ]; then
    printf '%b\n' "$FAKE_APT_FAIL" >&2
    exit 100
fi
case $cmd in
update)
    exec 7>>"$S/locks/lists"
    if ! flock -n 7; then
        echo "E: $(held lists /var/lib/apt/lists/lock)" >&2
        echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
        exit 100
    fi
    echo $$ > "$S/locks/lists.pid"
    ;;
install)
    exec 8>>"$S/locks/frontend"
    i=0
    until flock -n 8; do
        if [ "$i" -ge "$wait" ]; then
            [ "$wait" -gt 0 ] || echo "E: $(held frontend /var/lib/dpkg/lock-frontend)" >&2
            echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), is another process using it?" >&2
            exit 100
        fi
        sleep 1
        i=$((i + 1))
        echo "Waiting for cache lock: $(held frontend /var/lib/dpkg/lock-frontend)..."
    done
    echo $$ > "$S/locks/frontend.pid"
    exec 9>>"$S/locks/archives"
    if ! flock -n 9; then
        echo "E: $(held archives /var/cache/apt/archives/lock)" >&2
        echo "E: Unable to lock directory /var/cache/apt/archives/" >&2
        exit 100
    fi
    while [ -e "$S/pause" ]; do sleep 0.1; done
    after=
    for a; do
        case $a in
            install) after=1 ;;
            -*) ;;
            *)
                [ -n "$after" ] || continue
                if [ -e "$S/installed/$a" ]; then
                    echo "$a is already the newest version (1.0)."
                else
                    : > "$S/installed/$a"
                    echo "$a" >> "$S/newly_installed"
                    echo "Setting up $a (1.0) ..."
                fi
                ;;
        esac
    done
    ;;
esac
exit 0
EOF
chmod +x bin/dpkg-query bin/sudo bin/apt-get

PIDS=""
cleanup() { for p in $PIDS; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
fail() { echo "FAIL: $1"; for f in out err calls; do [ -f "$f" ] && { echo "-- $f"; cat "$f"; }; done; exit 1; }

# Runs "$@" until it succeeds, failing the test after $2 seconds.
wait_for() {
    what=$1
    end=$(($(date +%s) + $2))
    shift 2
    until "$@"; do
        [ "$(date +%s)" -lt "$end" ] || fail "$what within the deadline"
        sleep 0.1
    done
}
ms() { echo $(($(date +%s%N) / 1000000)); }

# A fresh machine state in folder $1 (the current folder from then on).
fresh() {
    mkdir -p "$WORK/$1/installed" "$WORK/$1/locks"
    cd "$WORK/$1"
    FAKE_APT=$WORK/$1
    export FAKE_APT
}
# Another process holding lock $1 until it is ended.
hold() {
    sh -c 'exec 9>>"$1"; flock 9; echo $$ > "$1.pid"; exec sleep 600' sh "locks/$1" &
    HOLDER=$!
    PIDS="$PIDS $HOLDER"
    wait_for "the holder's lock" 30 grep -qx sleep "/proc/$HOLDER/comm"
}
# Setup in the background with output in ${1}out, ${1}err, ${1}rc.
start_setup() {
    (
        status=0
        sh "$SETUP" > "${1}out" 2> "${1}err" || status=$?
        echo "$status" > "${1}rc"
    ) &
    PIDS="$PIDS $!"
}
waiting_lines() { grep -c '^setup: waiting for another package install to finish (' "${1}out" || true; }
done_with() { test -e "${1}rc"; }
installed_all() {
    out=$(sh "$SETUP" 2>&1) || fail "a setup with all packages present failed: $out"
    [ -z "$out" ] || fail "a setup with all packages present said: $out"
}

export SETUP_LOCK_RETRY=1

# lock held | apt's path for it | apt-get install runs when the holder ends
# ("1": apt's own lock wait covers it; "-": setup tries again)
while read -r lock path runs; do
    # The holder ends while setup waits: setup goes on and installs.
    fresh "$lock-ends"
    hold "$lock"
    start_setup ""
    wait_for "$lock: setup's waiting line" 60 grep -q '^setup: waiting' out
    ! done_with "" || fail "$lock: setup ended instead of waiting"
    kill "$HOLDER"
    wait "$HOLDER" 2> /dev/null || true
    wait_for "$lock: setup's end once the lock was free" 120 done_with ""
    [ "$(cat rc)" = 0 ] || fail "$lock: setup ended with $(cat rc) after the lock was free"
    [ "$(waiting_lines "")" = 1 ] || fail "$lock: not exactly one waiting line"
    grep -q "^setup: waiting for another package install to finish (Could not get lock $path\. It is held by process $HOLDER (sleep))$" out ||
        fail "$lock: the waiting line does not say what holds the lock"
    ! grep -q 'Waiting for cache lock' out || fail "$lock: apt's own waiting lines were shown"
    [ "$runs" = - ] || [ "$(grep -c ' install ' calls)" = "$runs" ] || fail "$lock: apt's own lock wait was not used"
    installed_all

    # The holder stays: the wait runs out with a message and apt's status.
    fresh "$lock-stays"
    hold "$lock"
    start=$(ms)
    export SETUP_LOCK_WAIT=3
    start_setup ""
    wait_for "$lock: setup's end when the wait ran out" 60 done_with ""
    took=$(($(ms) - start))
    unset SETUP_LOCK_WAIT
    [ "$(cat rc)" = 100 ] || fail "$lock: the wait that ran out ended with $(cat rc), not apt's 100"
    [ "$took" -ge 2000 ] || fail "$lock: setup gave up after ${took} ms instead of waiting about 3 s"
    grep -q '^setup: gave up after waiting 3s for another package install to finish' err ||
        fail "$lock: no message when the wait ran out"
    [ "$(waiting_lines "")" = 1 ] || fail "$lock: not exactly one waiting line before giving up"
    [ ! -s newly_installed ] || fail "$lock: packages installed under another's lock"
    kill "$HOLDER"
    wait "$HOLDER" 2> /dev/null || true
done <<EOF
lists /var/lib/apt/lists/lock -
frontend /var/lib/dpkg/lock-frontend 1
archives /var/cache/apt/archives/lock -
EOF

# Other failures, some naming a lock without another holding it, end setup
# at once with apt's output and status (the short limit ends a wrong wait).
# apt-get command | apt's error
export SETUP_LOCK_WAIT=5
n=0
while IFS='|' read -r cmd message; do
    n=$((n + 1))
    fresh "failure-$n"
    status=0
    FAKE_APT_FAIL_CMD=$cmd FAKE_APT_FAIL=$message sh "$SETUP" > out 2> err || status=$?
    [ "$status" = 100 ] || fail "failure $n: setup ended with $status, not apt's 100"
    printf '%b\n' "$message" | while IFS= read -r line; do
        grep -qxF "$line" err || fail "failure $n: apt's output '$line' was not shown"
    done
    [ "$(waiting_lines "")" = 0 ] || fail "failure $n: setup waited"
    [ "$(grep -c " $cmd" calls)" = 1 ] || fail "failure $n: apt-get $cmd was run again"
done <<'EOF'
install|E: Unable to locate package cc65
install|E: Could not open lock file /var/lib/dpkg/lock-frontend - open (13: Permission denied)\nE: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), are you root?
update|W: Failed to fetch http://deb.debian.org/debian/dists/bookworm/InRelease  Temporary failure resolving 'deb.debian.org'\nE: Some index files failed to download. They have been ignored, or old ones used instead.
EOF
unset SETUP_LOCK_WAIT

# Two setups side by side: the second waits for the first's install, then
# finds every package installed and installs none again.
fresh side-by-side
: > pause
start_setup a-
wait_for "the first setup's install" 60 test -s locks/frontend.pid
start_setup b-
wait_for "the second setup's waiting line" 60 grep -q '^setup: waiting' b-out
rm pause
wait_for "the first setup's end" 120 done_with a-
wait_for "the second setup's end" 120 done_with b-
[ "$(cat a-rc)" = 0 ] || fail "the first setup ended with $(cat a-rc)"
[ "$(cat b-rc)" = 0 ] || fail "the second setup ended with $(cat b-rc)"
[ "$(waiting_lines b-)" = 1 ] || fail "the second setup said it waited $(waiting_lines b-) times"
[ -s newly_installed ] || fail "nothing was installed"
[ -z "$(sort newly_installed | uniq -d)" ] || fail "packages installed twice: $(sort newly_installed | uniq -d)"
installed_all
echo "ok"
