#include "host/saves/saves_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "diagnostics/crash_handlers.h"
#include "runtime/common/host_log.h"

namespace {

int g_lock_fd = -1;
bool g_taken_by_other = false;
// Without the lock this copy cannot tell whether another one writes the
// folder: it writes nothing there, as a second copy does.
bool g_lock_missing = false;

// The whole file, for writing. A record lock (not flock) is never inherited
// by a child process, and the descriptor is closed on exec, so nothing the
// program starts keeps the folder after it ends.
struct flock whole_file_lock() {
    struct flock l = {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    return l;
}

// Said with its reason; from here the copy writes nothing in the folder.
SavesLock no_lock(const std::string& path, int err, const char* why = nullptr) {
    if (!why) why = strerror(err);
    g_lock_missing = true;
    host_log("saves lock: none (%s: %s)", path.c_str(), why);
    fprintf(stderr,
            "[saves] the saves lock %s cannot be taken (%s): this copy will not write battery RAM, save states or "
            "config.ini, as when another copy is running\n",
            path.c_str(), why);
    fflush(stderr);
    return kSavesLockNone;
}

}  // namespace

SavesLock saves_lock_take(const char* saves_dir) {
    saves_lock_release();
    g_taken_by_other = false;
    g_lock_missing = false;
    std::string path = std::string(saves_dir) + "/tessera.lock";
    // A link leads to the lock file (made where it leads when not there
    // yet); only a regular file is one, and a pipe is never waited on.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) return no_lock(path, errno);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return no_lock(path, EINVAL, "not a regular file");
    }
    struct flock l = whole_file_lock();
    if (fcntl(fd, F_SETLK, &l) == 0) {
        g_lock_fd = fd;
        host_log("saves lock: held (%s)", path.c_str());
        return kSavesLockHeld;
    }
    int err = errno;
    if (err != EACCES && err != EAGAIN) {
        close(fd);
        return no_lock(path, err);
    }
    struct flock holder = whole_file_lock();
    long pid = fcntl(fd, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK ? (long)holder.l_pid : 0;
    close(fd);
    g_taken_by_other = true;
    postmortem_withhold_ordinary_report();
    char who[32] = "";
    if (pid > 0) snprintf(who, sizeof who, " (pid %ld)", pid);
    fprintf(stderr,
            "[saves] another copy of the program%s is using %s: this one will not write battery RAM, save states "
            "or config.ini\n",
            who, saves_dir);
    fflush(stderr);
    return kSavesLockTakenByOther;
}

bool saves_taken_by_other() { return g_taken_by_other; }

bool saves_lock_missing() { return g_lock_missing; }

bool saves_writes_refused() { return g_taken_by_other || g_lock_missing; }

const char* saves_refusal_toast() {
    return g_taken_by_other ? kSavesInUseToast : g_lock_missing ? kSavesUnlockedToast : nullptr;
}

bool saves_may_write(const char* path) {
    if (!saves_writes_refused()) return true;
    fprintf(stderr, "[saves] not written, %s: %s\n",
            g_taken_by_other ? "another copy is using the saves folder" : "the saves lock could not be taken",
            path ? path : "");
    fflush(stderr);
    return false;
}

void saves_lock_release() {
    if (g_lock_fd < 0) return;
    close(g_lock_fd);
    g_lock_fd = -1;
}

void saves_say_if_unwritable(const char* saves_dir) {
    struct stat link, st;
    const char* why = nullptr;
    if (lstat(saves_dir, &link) != 0) why = strerror(errno);
    else if (stat(saves_dir, &st) != 0) why = "it is a link that leads nowhere";
    else if (!S_ISDIR(st.st_mode)) why = "it is not a folder";
    else if (access(saves_dir, W_OK) != 0) why = errno == EROFS ? "it is on a read-only disk" : "it is not writable";
    if (!why) return;
    fprintf(stderr, "[saves] %s: %s; battery RAM and save states cannot be saved this run\n", saves_dir, why);
    fflush(stderr);
}
