#include "host/saves/battery_publish.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "runtime/common/os.h"
#include "runtime/common/report_writer.h"

namespace {

BatteryPublish outcome(BatteryStep step, const char* what, const char* name, int error) {
    return BatteryPublish{step, what, name, error, nullptr};
}

// The text of an errno value without the locale's tables: safe on the fatal path.
const char* error_text(int error) {
    const char* text = strerrordesc_np(error);
    return text ? text : "unknown error";
}

std::string leaf_of(const std::string& name) {
    size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Whether two names are one entry of one folder, however each is spelled
// ("saves/save.srm", "saves/./save.srm", a linked folder).
bool same_entry(const std::string& a, const std::string& b) {
    if (leaf_of(a) != leaf_of(b)) return false;
    std::string folder_a = os_folder_of(a), folder_b = os_folder_of(b);
    struct stat sa, sb;
    if (stat(folder_a.c_str(), &sa) == 0 && stat(folder_b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return os_full_path(folder_a.c_str()) == os_full_path(folder_b.c_str());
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

BatteryPublish write_new(const BatteryFiles& f, const uint8_t* data, size_t size) {
    int fd = create_fresh(f.tmp.c_str());
    if (fd < 0) return outcome(BatteryStep::kWriteNew, "cannot create", f.tmp.c_str(), errno);
    bool ok = write_whole(fd, data, size);
    int error = errno;
    if (!sync_and_close(fd) && ok) ok = false, error = errno;
    if (ok) return outcome(BatteryStep::kDone, "", f.path.c_str(), 0);
    unlink(f.tmp.c_str());
    return outcome(BatteryStep::kWriteNew, "cannot write", f.tmp.c_str(), error);
}

enum class Copy { kCopied, kNoOldFile, kFailed };

// The file from, whole, at to (made anew); from stays where it is. A
// failure, said as the given step, leaves no file at to.
Copy copy_whole(const char* from, const char* to, BatteryStep step, BatteryPublish* why) {
    // Without blocking: a pipe put there since the load is not waited on.
    int in = open(from, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0 && errno == ENOENT) return Copy::kNoOldFile;
    struct stat st;
    if (in < 0 || fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = outcome(step, "cannot read", from, in < 0 ? errno : EINVAL);
        if (in >= 0) close(in);
        return Copy::kFailed;
    }
    int out = create_fresh(to);
    if (out < 0) {
        *why = outcome(step, "cannot create", to, errno);
        close(in);
        return Copy::kFailed;
    }
    uint8_t chunk[4096];
    *why = outcome(BatteryStep::kDone, "", from, 0);
    for (;;) {
        ssize_t n = read(in, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) *why = outcome(step, "cannot read", from, errno);
        if (n <= 0) break;
        if (!write_whole(out, chunk, (size_t)n)) {
            *why = outcome(step, "cannot write", to, errno);
            break;
        }
    }
    close(in);
    if (!sync_and_close(out) && why->step == BatteryStep::kDone) *why = outcome(step, "cannot write", to, errno);
    if (why->step == BatteryStep::kDone) return Copy::kCopied;
    unlink(to);
    return Copy::kFailed;
}

// The copy beside the backup, which could not take the backup's name,
// under the name kept for it; false when it stays where it is.
bool keep_old(const BatteryFiles& f) {
    if (f.kept.empty() || !os_rename_new(f.bak_tmp.c_str(), f.kept.c_str())) return false;
    os_sync_folder(f.bak_dir.c_str());
    return true;
}

// The new file alone, where no separate backup can be kept.
BatteryPublish publish_alone(const BatteryFiles& f) {
    if (rename(f.tmp.c_str(), f.path.c_str()) != 0) {
        int error = errno;
        unlink(f.tmp.c_str());
        return outcome(BatteryStep::kReplace, "cannot replace", f.path.c_str(), error);
    }
    os_sync_folder(f.path_dir.c_str());
    return outcome(BatteryStep::kDone, "", f.path.c_str(), 0);
}

// As much as fits, up to the end of the file; -1 on a failed read.
ssize_t read_full(int fd, uint8_t* out, size_t size) {
    size_t got = 0;
    while (got < size) {
        ssize_t n = read(fd, out + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += (size_t)n;
    }
    return (ssize_t)got;
}

enum class Leftover { kOldFile, kNotNeeded, kUnknown };

// What a copy left beside the backup is, once the new file's temporary is
// gone. That temporary is renamed away the moment the new file takes its
// name, but a start that could not remove the copy of a save cut short
// earlier removes the temporary all the same; such a copy holds what path
// holds, or less of it (cut short). A whole copy of other bytes is the old
// file of a save that got as far as putting the new file in place; with
// path missing it is the one save there is. A path that cannot be read
// tells nothing.
Leftover classify_copy(const BatteryFiles& f) {
    int copy = open(f.bak_tmp.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (copy < 0) return Leftover::kUnknown;
    int file = open(f.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        int error = errno;
        close(copy);
        return error == ENOENT ? Leftover::kOldFile : Leftover::kUnknown;
    }
    Leftover kind = Leftover::kUnknown;
    struct stat sc, sf;
    if (fstat(copy, &sc) == 0 && fstat(file, &sf) == 0 && S_ISREG(sf.st_mode)) {
        if (sc.st_size != sf.st_size) {
            kind = Leftover::kNotNeeded;
        } else {
            uint8_t a[4096], b[4096];
            for (;;) {
                ssize_t n = read_full(copy, a, sizeof a), m = read_full(file, b, sizeof b);
                if (n < 0 || m != n) break;
                if (memcmp(a, b, (size_t)n) != 0) {
                    kind = Leftover::kOldFile;
                    break;
                }
                if (n == 0) {
                    kind = Leftover::kNotNeeded;
                    break;
                }
            }
        }
    }
    close(copy);
    close(file);
    return kind;
}

void remove_leftover(const std::string& name, bool* removed, std::string* not_removed) {
    if (unlink(name.c_str()) == 0) {
        *removed = true;
        return;
    }
    if (!not_removed->empty()) *not_removed += "; ";
    *not_removed += "cannot remove " + name + ": " + strerror(errno);
}

}  // namespace

bool battery_files_for(const std::string& path, BatteryFiles* files, std::string* error) {
    BatteryFiles f;
    if (!os_resolve_links(path.c_str(), &f.path, error) || !os_resolve_links((path + ".bak").c_str(), &f.bak, error))
        return false;
    f.tmp = f.path + ".tmp";
    f.bak_tmp = f.bak + ".tmp";
    f.path_dir = os_folder_of(f.path);
    f.bak_dir = os_folder_of(f.bak);
    // Where the backup's names are the save's own, the copy would take the
    // new file's place, or the backup the new file's.
    if (same_entry(f.path, f.bak)) f.no_backup = "leads to " + f.path + " itself";
    else if (same_entry(f.tmp, f.bak)) f.no_backup = "leads to " + f.bak + ", the temporary of " + f.path;
    else if (same_entry(f.path, f.bak_tmp)) f.no_backup = "leads to " + f.bak + ", whose temporary is " + f.path;
    *files = std::move(f);
    return true;
}

BatteryPublish battery_publish(const BatteryFiles& f, const uint8_t* data, size_t size) {
    BatteryPublish result = write_new(f, data, size);
    if (result.step != BatteryStep::kDone) return result;
    if (!f.no_backup.empty()) return publish_alone(f);
    Copy old = copy_whole(f.path.c_str(), f.bak_tmp.c_str(), BatteryStep::kCopyOld, &result);
    if (old == Copy::kFailed) {
        unlink(f.tmp.c_str());
        return result;
    }
    if (rename(f.tmp.c_str(), f.path.c_str()) != 0) {
        int error = errno;
        // The copy goes first: the next start names no copy of the file in place.
        if (old == Copy::kCopied) unlink(f.bak_tmp.c_str());
        unlink(f.tmp.c_str());
        return outcome(BatteryStep::kReplace, "cannot replace", f.path.c_str(), error);
    }
    os_sync_folder(f.path_dir.c_str());
    if (old == Copy::kNoOldFile) return outcome(BatteryStep::kDone, "", f.path.c_str(), 0);
    if (rename(f.bak_tmp.c_str(), f.bak.c_str()) != 0) {
        // The new save is whole in place and stays: only the backup is missing.
        result = outcome(BatteryStep::kNameBackup, "cannot replace", f.bak.c_str(), errno);
        result.old_file = keep_old(f) ? f.kept.c_str() : f.bak_tmp.c_str();
        return result;
    }
    os_sync_folder(f.bak_dir.c_str());
    return outcome(BatteryStep::kDone, "", f.path.c_str(), 0);
}

std::string battery_publish_text(const BatteryPublish& r) {
    return std::string(r.what) + " " + r.name + ": " + error_text(r.error);
}

void battery_publish_put(ReportWriter* w, const BatteryPublish& r) {
    report_put(w, r.what);
    report_put(w, " ");
    report_put(w, r.name);
    report_put(w, ": ");
    report_put(w, error_text(r.error));
}

BatteryLeftover battery_finish_interrupted(const BatteryFiles& f) {
    BatteryLeftover left;
    struct stat st;
    bool tmp = lstat(f.tmp.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    // Without a backup of its own, the backup's temporary is one of the save's names.
    bool copy = f.no_backup.empty() && lstat(f.bak_tmp.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (copy) {
        // With the new file's temporary still there, the new file never took its name.
        switch (tmp ? Leftover::kNotNeeded : classify_copy(f)) {
        case Leftover::kOldFile:
            if (rename(f.bak_tmp.c_str(), f.bak.c_str()) == 0) {
                os_sync_folder(f.bak_dir.c_str());
                left.finished = true;
            } else {
                left.not_finished = "cannot replace " + f.bak + ": " + strerror(errno);
            }
            break;
        case Leftover::kNotNeeded:
            remove_leftover(f.bak_tmp, &left.removed_bak_tmp, &left.not_removed);
            break;
        case Leftover::kUnknown:
            break;
        }
    }
    if (tmp) remove_leftover(f.tmp, &left.removed_tmp, &left.not_removed);
    return left;
}
