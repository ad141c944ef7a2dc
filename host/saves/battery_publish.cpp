#include "host/saves/battery_publish.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "runtime/common/os.h"

namespace {

bool copy_name(char* out, size_t size, const std::string& text) {
    if (text.size() >= size) return false;
    memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

BatteryPublish outcome(BatteryStep step, const char* what, const char* name, int error) {
    return BatteryPublish{step, what, name, error};
}

bool write_whole(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        data += n;
        size -= (size_t)n;
    }
    return true;
}

// A new file each time: whatever held the name (a link, a pipe, a file
// left by a save cut short) is removed, never written through.
int create_fresh(const char* name) {
    int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && errno == EEXIST && unlink(name) == 0)
        fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    return fd;
}

// Flushed to the disk and closed; false (errno set) when either fails.
bool sync_and_close(int fd) {
    bool ok = fsync(fd) == 0;
    int saved = errno;
    if (close(fd) != 0) return false;
    errno = saved;
    return ok;
}

// The folder that holds name, flushed: a rename lasts through a power cut
// only then. The rename is done whatever this says.
void sync_folder_of(const char* name) {
    char dir[264];
    const char* slash = strrchr(name, '/');
    size_t length = slash ? (size_t)(slash - name) : 0;
    if (!slash) {
        dir[0] = '.', dir[1] = 0;
    } else if (length == 0) {
        dir[0] = '/', dir[1] = 0;
    } else {
        if (length >= sizeof dir) return;
        memcpy(dir, name, length);
        dir[length] = 0;
    }
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

BatteryPublish write_new(const BatteryFiles& f, const uint8_t* data, size_t size) {
    int fd = create_fresh(f.tmp);
    if (fd < 0) return outcome(BatteryStep::kWriteNew, "cannot create", f.tmp, errno);
    bool ok = write_whole(fd, data, size);
    int error = errno;
    if (!sync_and_close(fd) && ok) ok = false, error = errno;
    if (ok) return outcome(BatteryStep::kDone, "", f.path, 0);
    unlink(f.tmp);
    return outcome(BatteryStep::kWriteNew, "cannot write", f.tmp, error);
}

enum class Copy { kCopied, kNoOldFile, kFailed };

// The old file, whole, at bak_tmp (made anew); it stays where it is.
Copy copy_old(const BatteryFiles& f, BatteryPublish* why) {
    // Without blocking: a pipe put there since the load is not waited on.
    int in = open(f.path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0 && errno == ENOENT) return Copy::kNoOldFile;
    struct stat st;
    if (in < 0 || fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = outcome(BatteryStep::kCopyOld, "cannot read", f.path, in < 0 ? errno : EINVAL);
        if (in >= 0) close(in);
        return Copy::kFailed;
    }
    int out = create_fresh(f.bak_tmp);
    if (out < 0) {
        *why = outcome(BatteryStep::kCopyOld, "cannot create", f.bak_tmp, errno);
        close(in);
        return Copy::kFailed;
    }
    uint8_t chunk[4096];
    *why = outcome(BatteryStep::kDone, "", f.path, 0);
    for (;;) {
        ssize_t n = read(in, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) *why = outcome(BatteryStep::kCopyOld, "cannot read", f.path, errno);
        if (n <= 0) break;
        if (!write_whole(out, chunk, (size_t)n)) {
            *why = outcome(BatteryStep::kCopyOld, "cannot write", f.bak_tmp, errno);
            break;
        }
    }
    close(in);
    if (!sync_and_close(out) && why->step == BatteryStep::kDone)
        *why = outcome(BatteryStep::kCopyOld, "cannot write", f.bak_tmp, errno);
    if (why->step == BatteryStep::kDone) return Copy::kCopied;
    unlink(f.bak_tmp);
    return Copy::kFailed;
}

}  // namespace

bool battery_files_for(const std::string& path, BatteryFiles* files, std::string* error) {
    std::string target, bak;
    if (!os_resolve_links(path.c_str(), &target, error) || !os_resolve_links((path + ".bak").c_str(), &bak, error))
        return false;
    *files = BatteryFiles{};
    if (copy_name(files->path, sizeof files->path, target) && copy_name(files->tmp, sizeof files->tmp, target + ".tmp") &&
        copy_name(files->bak, sizeof files->bak, bak) && copy_name(files->bak_tmp, sizeof files->bak_tmp, bak + ".tmp"))
        return true;
    if (error) *error = "name too long: " + path;
    return false;
}

BatteryPublish battery_publish(const BatteryFiles& f, const uint8_t* data, size_t size) {
    BatteryPublish result = write_new(f, data, size);
    if (result.step != BatteryStep::kDone) return result;
    Copy old = copy_old(f, &result);
    if (old == Copy::kFailed) {
        unlink(f.tmp);
        return result;
    }
    if (rename(f.tmp, f.path) != 0) {
        int error = errno;
        // The copy goes first: a copy without the new file's temporary
        // beside it means, to the next start, that the new file is in place.
        if (old == Copy::kCopied) unlink(f.bak_tmp);
        unlink(f.tmp);
        return outcome(BatteryStep::kReplace, "cannot replace", f.path, error);
    }
    sync_folder_of(f.path);
    if (old == Copy::kNoOldFile) return outcome(BatteryStep::kDone, "", f.path, 0);
    if (rename(f.bak_tmp, f.bak) != 0) {
        int error = errno;
        // The old file back under its name: both files as they were.
        if (rename(f.bak_tmp, f.path) != 0) return outcome(BatteryStep::kRestoreOld, "cannot replace", f.bak, error);
        sync_folder_of(f.path);
        return outcome(BatteryStep::kNameBackup, "cannot replace", f.bak, error);
    }
    sync_folder_of(f.bak);
    return outcome(BatteryStep::kDone, "", f.path, 0);
}

std::string battery_publish_text(const BatteryPublish& r) {
    return std::string(r.what) + " " + r.name + ": " + strerror(r.error);
}

BatteryLeftover battery_finish_interrupted(const BatteryFiles& f) {
    BatteryLeftover left;
    struct stat st;
    bool tmp = lstat(f.tmp, &st) == 0 && S_ISREG(st.st_mode);
    bool bak_tmp = lstat(f.bak_tmp, &st) == 0 && S_ISREG(st.st_mode);
    // With the new file's temporary still there, the new file never took
    // its name: the old file is in place and the copy is not needed.
    if (bak_tmp && tmp) left.removed_bak_tmp = unlink(f.bak_tmp) == 0;
    if (tmp) left.removed_tmp = unlink(f.tmp) == 0;
    if (!bak_tmp || tmp) return left;
    if (rename(f.bak_tmp, f.bak) == 0) {
        sync_folder_of(f.bak);
        left.finished = true;
    } else {
        left.not_finished = std::string("cannot replace ") + f.bak + ": " + strerror(errno);
    }
    return left;
}
