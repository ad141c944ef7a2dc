/* A library the program's cases preload (LD_PRELOAD) to see how often a
 * run opens a file: with OPEN_LOG_SUFFIX=SUFFIX, every open of a path that
 * ends with SUFFIX writes "open-log: PATH\n" straight to standard error
 * (the program's own buffering cannot hold it back or lose it). Looking at
 * a file (stat, access) opens nothing and is not logged. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void note(const char* path) {
    const char* suffix = getenv("OPEN_LOG_SUFFIX");
    size_t n = path ? strlen(path) : 0, k = suffix ? strlen(suffix) : 0;
    if (k == 0 || n < k || strcmp(path + n - k, suffix) != 0) return;
    int saved = errno;
    char line[4200];
    int length = snprintf(line, sizeof line, "open-log: %s\n", path);
    if (length > 0 && (size_t)length < sizeof line) {
        ssize_t written = write(2, line, (size_t)length);
        (void)written;
    }
    errno = saved;
}

/* The mode is read only when the flags make one matter. */
static mode_t mode_of(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(args, int) : 0;
}

typedef int (*OpenFn)(const char*, int, ...);
typedef int (*OpenAtFn)(int, const char*, int, ...);
typedef FILE* (*FopenFn)(const char*, const char*);

#define OPEN_LIKE(name)                                          \
    int name(const char* path, int flags, ...) {                 \
        static OpenFn next;                                      \
        if (!next) next = (OpenFn)dlsym(RTLD_NEXT, #name);       \
        va_list args;                                            \
        va_start(args, flags);                                   \
        mode_t mode = mode_of(flags, args);                      \
        va_end(args);                                            \
        note(path);                                              \
        return next(path, flags, mode);                          \
    }
#define OPENAT_LIKE(name)                                        \
    int name(int dir, const char* path, int flags, ...) {        \
        static OpenAtFn next;                                    \
        if (!next) next = (OpenAtFn)dlsym(RTLD_NEXT, #name);     \
        va_list args;                                            \
        va_start(args, flags);                                   \
        mode_t mode = mode_of(flags, args);                      \
        va_end(args);                                            \
        note(path);                                              \
        return next(dir, path, flags, mode);                     \
    }
#define FOPEN_LIKE(name)                                         \
    FILE* name(const char* path, const char* how) {              \
        static FopenFn next;                                     \
        if (!next) next = (FopenFn)dlsym(RTLD_NEXT, #name);      \
        note(path);                                              \
        return next(path, how);                                  \
    }

OPEN_LIKE(open)
OPEN_LIKE(open64)
OPENAT_LIKE(openat)
OPENAT_LIKE(openat64)
FOPEN_LIKE(fopen)
FOPEN_LIKE(fopen64)
