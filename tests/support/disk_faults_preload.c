/* A library the program's cases preload (LD_PRELOAD) to play hard
 * conditions of the disk in a real run:
 *   DISK_FAULT_SLOW_SYNC_MS=N  every fsync and fdatasync waits N ms first,
 *                              as on a slow or busy disk;
 *   DISK_FAULT_SLOW_SYNC_OF=TEXT
 *                              with the above, only those of a file whose
 *                              path holds TEXT ("/config.ini" slows the
 *                              syncs of config.ini's temporaries alone);
 *   DISK_FAULT_STOP_BEFORE_RENAME_TO=SUFFIX
 *                              the process stops (SIGSTOP, as Ctrl+Z in a
 *                              terminal does) just before its first rename
 *                              (rename, renameat, renameat2) to a name
 *                              ending with SUFFIX, the temporary written
 *                              whole; SIGCONT lets the rename go on;
 *   DISK_FAULT_NFS_LOCKS=1     flock as on NFS and CIFS, where it is carried
 *                              out with fcntl locks: an exclusive lock on a
 *                              file open only for reading, or a shared one
 *                              on a file open only for writing, fails with
 *                              EBADF;
 *   DISK_FAULT_NO_RENAME_FLAGS=1
 *                              renameat2 with flags (RENAME_EXCHANGE,
 *                              RENAME_NOREPLACE) fails with EINVAL, as on a
 *                              file system without them (NFS). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

static int is_slowed(int fd) {
    const char* of = getenv("DISK_FAULT_SLOW_SYNC_OF");
    if (!of || !*of) return 1;
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n < 0) return 0;
    path[n] = 0;
    return strstr(path, of) != NULL;
}

static void wait_for_the_disk(int fd) {
    const char* ms = getenv("DISK_FAULT_SLOW_SYNC_MS");
    if (!ms) return;
    int saved = errno;
    if (is_slowed(fd)) {
        long n = atol(ms);
        struct timespec left = {n / 1000, (n % 1000) * 1000000L};
        while (nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
    }
    errno = saved;
}

int fsync(int fd) {
    static int (*next)(int);
    if (!next) next = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    wait_for_the_disk(fd);
    return next(fd);
}

int fdatasync(int fd) {
    static int (*next)(int);
    if (!next) next = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    wait_for_the_disk(fd);
    return next(fd);
}

static void stop_if_named(const char* to) {
    static int stopped;
    const char* suffix = getenv("DISK_FAULT_STOP_BEFORE_RENAME_TO");
    size_t n = to ? strlen(to) : 0, k = suffix ? strlen(suffix) : 0;
    if (stopped || k == 0 || n < k || strcmp(to + n - k, suffix) != 0) return;
    stopped = 1;
    int saved = errno;
    raise(SIGSTOP);
    errno = saved;
}

int rename(const char* from, const char* to) {
    static int (*next)(const char*, const char*);
    if (!next) next = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    stop_if_named(to);
    return next(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
    static int (*next)(int, const char*, int, const char*);
    if (!next) next = (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
    stop_if_named(to);
    return next(from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
    static int (*next)(int, const char*, int, const char*, unsigned int);
    if (!next) next = (int (*)(int, const char*, int, const char*, unsigned int))dlsym(RTLD_NEXT, "renameat2");
    const char* plain = getenv("DISK_FAULT_NO_RENAME_FLAGS");
    if (flags && plain && *plain == '1') {
        errno = EINVAL;
        return -1;
    }
    stop_if_named(to);
    return next(from_dir, from, to_dir, to, flags);
}

int flock(int fd, int op) {
    static int (*next)(int, int);
    if (!next) next = (int (*)(int, int))dlsym(RTLD_NEXT, "flock");
    if (getenv("DISK_FAULT_NFS_LOCKS")) {
        int mode = fcntl(fd, F_GETFL);
        if (mode >= 0 && (((op & LOCK_EX) && (mode & O_ACCMODE) == O_RDONLY) ||
                          ((op & LOCK_SH) && (mode & O_ACCMODE) == O_WRONLY))) {
            errno = EBADF;
            return -1;
        }
    }
    return next(fd, op);
}
