/* A library the program's cases preload (LD_PRELOAD) to play two hard
 * conditions of the disk in a real run:
 *   DISK_FAULT_SLOW_SYNC_MS=N  every fsync and fdatasync waits N ms first,
 *                              as on a slow or busy disk;
 *   DISK_FAULT_STOP_BEFORE_RENAME_TO=SUFFIX
 *                              the process stops (SIGSTOP, as Ctrl+Z in a
 *                              terminal does) just before its first rename
 *                              to a name ending with SUFFIX, the temporary
 *                              written whole; SIGCONT lets the rename go on. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static void wait_for_the_disk(void) {
    const char* ms = getenv("DISK_FAULT_SLOW_SYNC_MS");
    if (!ms) return;
    int saved = errno;
    long n = atol(ms);
    struct timespec left = {n / 1000, (n % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    errno = saved;
}

int fsync(int fd) {
    static int (*next)(int);
    if (!next) next = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    wait_for_the_disk();
    return next(fd);
}

int fdatasync(int fd) {
    static int (*next)(int);
    if (!next) next = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    wait_for_the_disk();
    return next(fd);
}

int rename(const char* from, const char* to) {
    static int (*next)(const char*, const char*);
    static int stopped;
    if (!next) next = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    const char* suffix = getenv("DISK_FAULT_STOP_BEFORE_RENAME_TO");
    size_t n = to ? strlen(to) : 0, k = suffix ? strlen(suffix) : 0;
    if (!stopped && k > 0 && n >= k && strcmp(to + n - k, suffix) == 0) {
        stopped = 1;
        int saved = errno;
        raise(SIGSTOP);
        errno = saved;
    }
    return next(from, to);
}
