/*
 * Puts a file, a folder or the whole process under a disk restriction, by inode flags, permission
 * bits or a resource limit. The objects note what they managed to set, and their destructors undo
 * just that.
 */
#include "tests/support/file_faults.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool set_immutable(const std::string& path, bool on) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // The flags read before are kept, so only the immutable bit changes.
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return ok;
}

ClosedFolder::ClosedFolder(const std::string& folder) : path(folder) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return;
    mode = st.st_mode & 07777;
    if (geteuid() != 0) {
        if (chmod(path.c_str(), 0555) == 0) reason = strerror(EACCES);
        return;
    }
    immutable = set_immutable(path, true);
    if (immutable) reason = strerror(EPERM);
}

ClosedFolder::~ClosedFolder() {
    if (immutable) set_immutable(path, false);
    else if (!reason.empty()) chmod(path.c_str(), mode);
}

FileSizeLimit::FileSizeLimit(uint64_t bytes) {
    if (getrlimit(RLIMIT_FSIZE, &before) != 0) return;
    struct rlimit limit = before;
    // Only the soft limit drops; the hard one stays, so that a process without privileges can
    // raise it back.
    limit.rlim_cur = bytes;
    handler = signal(SIGXFSZ, SIG_IGN);
    set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit() {
    // The limit goes first: with the old signal action back, a write past it could end the
    // process.
    if (set) setrlimit(RLIMIT_FSIZE, &before);
    if (handler != SIG_ERR) signal(SIGXFSZ, handler);
}
