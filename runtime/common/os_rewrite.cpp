// Rewriting a file from its own bytes while others may write it too.
//
// The new bytes go to a temporary of their own, which then trades places
// with the file in one step (renameat2 with RENAME_EXCHANGE): what the name
// held comes out under the temporary's name and is compared with the file
// that was read. The same file with the same bytes: the rewrite stands and
// the old file goes. Anything else (another copy's rewrite renamed over it,
// an editor's save, an edit in place) is traded back at once and the
// rewrite starts again from what the name holds then. A stop anywhere
// before the trade (Ctrl+Z, a slow sync) changes nothing, since what is
// compared is exactly what was taken out; a check just before the trade
// keeps most such races from reaching the name at all.
//
// What is left: only when a write came between, the name holds for a few
// system calls the rewrite of the older file, until the trade back; a
// writer that reads it then and publishes before the trade back loses the
// write that came between, as with two plain renames. Where the file
// system cannot trade places (NFS, some FUSE file systems), the check just
// before a plain rename is all there is: a write landing between the check
// and the rename is lost.
#include "runtime/common/os.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/common/os_error_text.h"

namespace {

// Each try that fails is another writer's success: a bound no sharing of a
// file comes near, and one that ends a rewrite racing an endless writer.
constexpr int kRewriteTries = 64;

// The file a try read, kept open for the comparisons.
struct FileRead {
    bool exists = false;
    FILE* stream = nullptr;
    struct stat st = {};
    std::string bytes;
    ~FileRead() {
        if (stream) fclose(stream);
    }
};

// False when something is there that cannot be read.
bool read_file(const std::string& path, uint64_t max_size, FileRead* r, std::string* error) {
    uint64_t size = 0;
    r->stream = os_open_bounded_file(path.c_str(), max_size, &size, error);
    if (!r->stream) {
        if (os_target_exists(path.c_str())) return false;
        if (error) error->clear();
        return true;
    }
    r->exists = true;
    r->bytes.resize((size_t)size);
    uint64_t got = os_read_measured(r->stream, path.c_str(), (uint8_t*)r->bytes.data(), size, error);
    if (got == UINT64_MAX || fstat(fileno(r->stream), &r->st) != 0) return false;
    r->bytes.resize((size_t)got);
    // While it sits under the temporary's name, the start's cleanup of
    // leftovers must not take it for one.
    flock(fileno(r->stream), LOCK_SH | LOCK_NB);
    return true;
}

size_t read_at_start(int fd, char* out, size_t size) {
    size_t got = 0;
    while (got < size) {
        ssize_t n = pread(fd, out + got, size - got, (off_t)got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += (size_t)n;
    }
    return got;
}

// Whether name leads to the file read, with the bytes read (an edit in
// place keeps the file and changes its bytes); for a file that was not
// there, whether nothing is.
bool holds_file_read(const char* name, const FileRead& r) {
    struct stat st;
    if (lstat(name, &st) != 0) return !r.exists && errno == ENOENT;
    if (!r.exists || st.st_dev != r.st.st_dev || st.st_ino != r.st.st_ino) return false;
    std::string now(r.bytes.size() + 1, '\0');
    size_t got = read_at_start(fileno(r.stream), now.data(), now.size());
    return got == r.bytes.size() && memcmp(now.data(), r.bytes.data(), got) == 0;
}

bool is_own(const char* name, int hold) {
    struct stat own, named;
    return fstat(hold, &own) == 0 && lstat(name, &named) == 0 && own.st_dev == named.st_dev &&
           own.st_ino == named.st_ino;
}

bool trade(const char* a, const char* b) { return renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE) == 0; }

enum class Publish { kDone, kChanged, kFailed };

Publish publish(const char* tmp, const char* path, const FileRead& read, int hold, std::string* error) {
    if (!holds_file_read(path, read)) return Publish::kChanged;
    // A file made meanwhile is never replaced unseen either.
    int flags = read.exists ? RENAME_EXCHANGE : RENAME_NOREPLACE;
    if (renameat2(AT_FDCWD, tmp, AT_FDCWD, path, flags) != 0) {
        // Made, or removed, since the check.
        if (errno == EEXIST || errno == ENOENT) return Publish::kChanged;
        if (errno == EINVAL || errno == ENOSYS) {
            // No such rename on this file system: the check above is all
            // the cover there is.
            if (rename(tmp, path) == 0) return Publish::kDone;
        }
        if (error) *error = os_error_text("cannot replace", path);
        return Publish::kFailed;
    }
    if (!read.exists) return Publish::kDone;
    if (holds_file_read(tmp, read)) {
        unlink(tmp);
        return Publish::kDone;
    }
    // Another write came between the check and the trade: its file goes
    // back. Should a third have replaced the rewrite in that instant, that
    // one is the latest and stays, as after two plain renames.
    if (trade(tmp, path) && !is_own(tmp, hold)) trade(tmp, path);
    return Publish::kChanged;
}

bool write_all(int fd, const std::string& bytes) {
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        left -= (size_t)n;
    }
    return true;
}

// The temporary goes, unless what its name holds now is another's file.
void drop_temporary(const char* name, OsTemporary* t) {
    if (is_own(name, t->hold)) unlink(name);
    close(t->hold);
    t->hold = -1;
}

}  // namespace

OsRewriteEnd os_rewrite_file(const char* path, uint64_t max_size, const OsRewriter& rewrite, std::string* error) {
    for (int tries = 0; tries < kRewriteTries; tries++) {
        // A link made or changed meanwhile is followed anew.
        std::string target;
        if (!os_resolve_links(path, &target, error)) return OsRewriteEnd::kUnreadable;
        FileRead read;
        if (!read_file(target, max_size, &read, error)) return OsRewriteEnd::kUnreadable;
        std::string after;
        OsRewriteStep step = rewrite(read.exists ? &read.bytes : nullptr, &after, error);
        if (step == OsRewriteStep::kLeave) return OsRewriteEnd::kDone;
        if (step == OsRewriteStep::kRefuse) return OsRewriteEnd::kRefused;

        std::string name(target.size() + 64, '\0');
        OsTemporary t;
        if (!os_temporary_make(target.c_str(), name.data(), name.size(), &t)) {
            if (error) *error = os_error_text("cannot create a temporary beside", target.c_str());
            return OsRewriteEnd::kNotBegun;
        }
        name.resize(strlen(name.c_str()));
        bool written = write_all(t.fd, after) && fsync(t.fd) == 0;
        // The close reports a late write error before anything is published.
        written = close(t.fd) == 0 && written;
        t.fd = -1;
        if (!written) {
            if (error) *error = os_error_text("cannot write", name.c_str());
            os_temporary_discard(&t, name.c_str());
            return OsRewriteEnd::kNotWritten;
        }
        Publish done = publish(name.c_str(), target.c_str(), read, t.hold, error);
        if (done == Publish::kDone) {
            close(t.hold);
            os_sync_folder(os_folder_of(target).c_str());
            return OsRewriteEnd::kDone;
        }
        drop_temporary(name.c_str(), &t);
        if (done == Publish::kFailed) return OsRewriteEnd::kNotPublished;
    }
    if (error)
        *error = std::string(path) + " was changed by another write at each of " + std::to_string(kRewriteTries) +
                 " tries; it is left as that write made it";
    return OsRewriteEnd::kNotPublished;
}
