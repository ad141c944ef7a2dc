#include "host/saves/battery_publish.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// Whether two places are one entry of one folder, however each is spelled
// ("saves/save.srm", "saves/./save.srm", a linked folder).
bool same_entry(const OsPlace& a, const OsPlace& b) {
    if (a.name != b.name) return false;
    struct stat sa, sb;
    if (a.dir >= 0 && b.dir >= 0 && fstat(a.dir, &sa) == 0 && fstat(b.dir, &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return os_full_path(os_folder_of(a.path).c_str()) == os_full_path(os_folder_of(b.path).c_str());
}

// Room for the temporaries' names as paths, beside the file path names.
void keep_room(BatteryTemporaryName* name, const std::string& path) {
    size_t slash = path.rfind('/');
    name->folder_size = slash == std::string::npos ? 0 : slash + 1;
    name->path.assign(name->folder_size + sizeof name->in_folder, 0);
    memcpy(name->path.data(), path.data(), name->folder_size);
}

// The name as a path once in_folder holds it. Nothing here allocates.
void name_as_path(BatteryTemporaryName* name) {
    memcpy(name->path.data() + name->folder_size, name->in_folder, strlen(name->in_folder) + 1);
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

// Flushed to the disk and closed; false (errno set) when either fails.
bool sync_and_close(int fd) {
    bool ok = fsync(fd) == 0;
    int saved = errno;
    if (close(fd) != 0) return false;
    errno = saved;
    return ok;
}

// A temporary of the file at place, named into name: letters give it the
// random part of another of the same save, null a new one. A failure is
// said as the given step.
bool make_save_temporary(const OsPlace& place, const char* letters, BatteryTemporaryName* name, OsTemporary* t,
                    BatteryStep step, BatteryPublish* why) {
    if (place.dir < 0) {
        *why = outcome(step, "cannot create a temporary beside", place.path.c_str(), place.dir_error);
        return false;
    }
    bool made =
        os_temporary_make_at(place.dir, place.name.c_str(), letters, name->in_folder, sizeof name->in_folder, t);
    int error = errno;
    name_as_path(name);
    if (!made) *why = outcome(step, "cannot create", name->c_str(), error);
    return made;
}

// Its name taken, a temporary's lock goes.
void let_go(OsTemporary* t) {
    if (t->hold >= 0) close(t->hold);
    t->hold = -1;
}

BatteryPublish write_new(const BatteryFiles& f, const uint8_t* data, size_t size, OsTemporary* fresh) {
    BatteryPublish why;
    if (!make_save_temporary(f.path_at, nullptr, &f.tmp, fresh, BatteryStep::kWriteNew, &why)) return why;
    bool ok = write_whole(fresh->fd, data, size);
    int error = errno;
    if (!sync_and_close(fresh->fd) && ok) ok = false, error = errno;
    fresh->fd = -1;
    if (ok) return outcome(BatteryStep::kDone, "", f.path.c_str(), 0);
    os_temporary_discard(fresh, f.tmp.in_folder);
    return outcome(BatteryStep::kWriteNew, "cannot write", f.tmp.c_str(), error);
}

enum class Copy { kCopied, kNoOldFile, kFailed };

// The file called from in folder from_dir (from_path as said), whole, in
// a new temporary of to (named into to_name, with letters as for
// make_save_temporary); from stays where it is. A failure, said as the given
// step, leaves no temporary behind.
Copy copy_whole(int from_dir, const char* from, const char* from_path, const OsPlace& to, const char* letters,
                BatteryTemporaryName* to_name, OsTemporary* out, BatteryStep step, BatteryPublish* why) {
    // Without blocking: a pipe put there since the load is not waited on.
    int in = openat(from_dir, from, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0 && errno == ENOENT) return Copy::kNoOldFile;
    struct stat st;
    if (in < 0 || fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = outcome(step, "cannot read", from_path, in < 0 ? errno : EINVAL);
        if (in >= 0) close(in);
        return Copy::kFailed;
    }
    if (!make_save_temporary(to, letters, to_name, out, step, why)) {
        close(in);
        return Copy::kFailed;
    }
    uint8_t chunk[4096];
    *why = outcome(BatteryStep::kDone, "", from_path, 0);
    for (;;) {
        ssize_t n = read(in, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) *why = outcome(step, "cannot read", from_path, errno);
        if (n <= 0) break;
        if (!write_whole(out->fd, chunk, (size_t)n)) {
            *why = outcome(step, "cannot write", to_name->c_str(), errno);
            break;
        }
    }
    close(in);
    if (!sync_and_close(out->fd) && why->step == BatteryStep::kDone)
        *why = outcome(step, "cannot write", to_name->c_str(), errno);
    out->fd = -1;
    if (why->step == BatteryStep::kDone) return Copy::kCopied;
    os_temporary_discard(out, to_name->in_folder);
    return Copy::kFailed;
}

// The copy beside the backup, which could not take the backup's name,
// under the name kept for it (in the backup's folder); false when it stays
// where it is. Kept or not, the copy's lock goes.
bool keep_old(const BatteryFiles& f, OsTemporary* copy) {
    const char* slash = strrchr(f.kept.c_str(), '/');
    const char* name = slash ? slash + 1 : f.kept.c_str();
    bool kept = !f.kept.empty() && os_rename_new_at(f.bak_at.dir, f.bak_tmp.in_folder, f.bak_at.dir, name);
    let_go(copy);
    if (kept) os_sync_folder_at(f.bak_at.dir);
    return kept;
}

// The new file alone, where no separate backup can be kept.
BatteryPublish publish_alone(const BatteryFiles& f, OsTemporary* fresh) {
    if (os_rename_at(f.path_at.dir, f.tmp.in_folder, f.path_at.dir, f.path_at.name.c_str()) != 0) {
        int error = errno;
        os_temporary_discard(fresh, f.tmp.in_folder);
        return outcome(BatteryStep::kReplace, "cannot replace", f.path.c_str(), error);
    }
    let_go(fresh);
    os_sync_folder_at(f.path_at.dir);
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

// What a copy left beside the backup is, once its save's temporary of the
// new file is gone. That temporary is renamed away the moment the new file
// takes its name; such a copy holds what path holds, or less of it (cut
// short), when something else removed the temporary. A whole copy of other
// bytes is the old file of a save that got as far as putting the new file
// in place; with path missing it is the one save there is. A path that
// cannot be read tells nothing.
Leftover classify_copy(const BatteryFiles& f, const char* copy_name) {
    int copy = openat(f.bak_at.dir, copy_name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (copy < 0) return Leftover::kUnknown;
    int file = openat(f.path_at.dir, f.path_at.name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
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

bool is_regular(int dir, const char* name) {
    struct stat st;
    return dir >= 0 && fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

std::string as_path(const OsPlace& place, const char* name) {
    return place.path.substr(0, place.path.rfind('/') + 1) + name;
}

bool remove_leftover(const OsPlace& place, const char* name, BatteryLeftover* left) {
    if (unlinkat(place.dir, name, 0) == 0) {
        left->removed.push_back(as_path(place, name));
        return true;
    }
    if (!left->not_removed.empty()) left->not_removed += "; ";
    left->not_removed += "cannot remove " + as_path(place, name) + ": " + strerror(errno);
    return false;
}

// One save's leftovers: the new file's temporary tmp beside path and the
// old file's copy beside bak (null where there is no backup), either of
// them there or not. Both are held while they are looked at, so no other
// start acts on them meanwhile, and neither is touched while its writer
// may still be at work.
void finish_save(const BatteryFiles& f, const char* tmp, const char* copy, BatteryLeftover* left) {
    bool tmp_there = is_regular(f.path_at.dir, tmp), copy_there = copy && is_regular(f.bak_at.dir, copy);
    int tmp_held = tmp_there ? os_take_leftover(f.path_at.dir, tmp) : -1;
    if (tmp_there && tmp_held < 0) return;
    int copy_held = copy_there ? os_take_leftover(f.bak_at.dir, copy) : -1;
    bool copy_gone = !copy_there;
    if (copy_there && copy_held >= 0) {
        // With the new file's temporary still there, the new file never took its name.
        switch (tmp_there ? Leftover::kNotNeeded : classify_copy(f, copy)) {
        case Leftover::kOldFile:
            if (os_rename_at(f.bak_at.dir, copy, f.bak_at.dir, f.bak_at.name.c_str()) == 0) {
                os_sync_folder_at(f.bak_at.dir);
                left->finished = true;
            } else {
                left->kept = as_path(f.bak_at, copy);
                left->not_finished = "cannot replace " + f.bak + ": " + strerror(errno);
            }
            break;
        case Leftover::kNotNeeded:
            copy_gone = remove_leftover(f.bak_at, copy, left);
            break;
        case Leftover::kUnknown:
            break;
        }
    }
    // The temporary goes only after its copy: a later start then still
    // knows the copy for one whose new file never took its name.
    if (tmp_there && copy_gone) remove_leftover(f.path_at, tmp, left);
    if (copy_held >= 0) close(copy_held);
    if (tmp_held >= 0) close(tmp_held);
}

}  // namespace

bool battery_files_for(const std::string& path, BatteryFiles* files, std::string* error) {
    BatteryFiles f;
    if (!os_place_of(path.c_str(), true, &f.path_at, error) ||
        !os_place_of((path + ".bak").c_str(), true, &f.bak_at, error))
        return false;
    f.path = f.path_at.path;
    f.bak = f.bak_at.path;
    f.earlier_names = f.path == path && f.bak == path + ".bak";
    keep_room(&f.tmp, f.path);
    keep_room(&f.bak_tmp, f.bak);
    // Where the backup is the save's own file, the copy would take the new file's place.
    if (same_entry(f.path_at, f.bak_at)) f.no_backup = "leads to " + f.path + " itself";
    *files = std::move(f);
    return true;
}

BatteryPublish battery_publish(const BatteryFiles& f, const uint8_t* data, size_t size) {
    OsTemporary fresh, copy;
    BatteryPublish result = write_new(f, data, size, &fresh);
    if (result.step != BatteryStep::kDone) return result;
    if (!f.no_backup.empty()) return publish_alone(f, &fresh);
    Copy old = copy_whole(f.path_at.dir, f.path_at.name.c_str(), f.path.c_str(), f.bak_at,
                          os_temporary_letters(f.tmp.in_folder), &f.bak_tmp, &copy, BatteryStep::kCopyOld, &result);
    if (old == Copy::kFailed) {
        os_temporary_discard(&fresh, f.tmp.in_folder);
        return result;
    }
    if (os_rename_at(f.path_at.dir, f.tmp.in_folder, f.path_at.dir, f.path_at.name.c_str()) != 0) {
        int error = errno;
        // The copy goes first: the next start names no copy of the file in place.
        if (old == Copy::kCopied) os_temporary_discard(&copy, f.bak_tmp.in_folder);
        os_temporary_discard(&fresh, f.tmp.in_folder);
        return outcome(BatteryStep::kReplace, "cannot replace", f.path.c_str(), error);
    }
    let_go(&fresh);
    os_sync_folder_at(f.path_at.dir);
    if (old == Copy::kNoOldFile) return outcome(BatteryStep::kDone, "", f.path.c_str(), 0);
    if (os_rename_at(f.bak_at.dir, f.bak_tmp.in_folder, f.bak_at.dir, f.bak_at.name.c_str()) != 0) {
        // The new save is whole in place and stays: only the backup is missing.
        result = outcome(BatteryStep::kNameBackup, "cannot replace", f.bak.c_str(), errno);
        result.old_file = keep_old(f, &copy) ? f.kept.c_str() : f.bak_tmp.c_str();
        return result;
    }
    let_go(&copy);
    os_sync_folder_at(f.bak_at.dir);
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
    if (f.path_at.dir < 0) return left;
    // This version's saves, each by its random part.
    std::vector<std::string> saves, names;
    std::string letters;
    const bool backup = f.no_backup.empty() && f.bak_at.dir >= 0;
    if (os_list_directory_at(f.path_at.dir, &names))
        for (const std::string& name : names)
            if (os_is_temporary_of(name, f.path_at.name, &letters)) saves.push_back(letters);
    if (backup && os_list_directory_at(f.bak_at.dir, &names))
        for (const std::string& name : names)
            if (os_is_temporary_of(name, f.bak_at.name, &letters)) saves.push_back(letters);
    std::sort(saves.begin(), saves.end());
    saves.erase(std::unique(saves.begin(), saves.end()), saves.end());
    for (const std::string& save : saves) {
        char tmp[NAME_MAX + 1], copy[NAME_MAX + 1];
        if (os_temporary_name(f.path_at.name.c_str(), save.c_str(), tmp, sizeof tmp) &&
            os_temporary_name(f.bak_at.name.c_str(), save.c_str(), copy, sizeof copy))
            finish_save(f, tmp, backup ? copy : nullptr, &left);
    }
    // An earlier version's save, under the fixed names beside the files.
    if (f.earlier_names)
        finish_save(f, (f.path_at.name + ".tmp").c_str(), backup ? (f.bak_at.name + ".tmp").c_str() : nullptr, &left);
    return left;
}
