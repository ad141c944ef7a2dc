/*
 * Moves whole files for the launcher and keeps its small path files. Reads are bounded by the
 * caller's limit and give either the complete contents or an empty buffer. A copy is written to a
 * stream from os_atomic_begin, which is committed only after every byte got through and abandoned
 * otherwise. Path files hold one value and a line feed, and an empty value removes the file.
 */
#include "launcher/panels/media/launcher_files.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/common/os.h"

namespace {

// A path file holds at most the joined disc paths and a line feed.
constexpr int64_t kPathFileMaxBytes = 4160;

// Guards the removal in launcher_write_path_file. lstat does not follow a symbolic link, so a link
// is refused, as are a larger file and one with a zero byte, which no text path contains.
bool is_path_file(const char* path) {
    struct stat st;
    if (lstat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kPathFileMaxBytes) return false;
    std::vector<uint8_t> bytes;
    if (!os_read_file(path, kPathFileMaxBytes, &bytes, nullptr)) return false;
    return bytes.empty() || std::memchr(bytes.data(), 0, bytes.size()) == nullptr;
}

}  // namespace

int launcher_exe_dir(char* out, size_t capacity) {
    if (!out || capacity == 0) return 0;
    out[0] = 0;
    std::string dir = os_executable_dir();
    // The extra byte is the terminator. A folder that does not fit yields an empty string, not a
    // cut path.
    if (dir.empty() || dir.size() + 1 > capacity) return 0;
    std::memcpy(out, dir.c_str(), dir.size() + 1);
    return 1;
}

bool launcher_read_whole_file(const char* path, std::vector<uint8_t>* out, uint64_t limit) {
    if (!out) return false;
    out->clear();
    FILE* f = os_open_regular_file(path, nullptr);
    if (!f) return false;
    struct stat st;
    bool ok = fstat(fileno(f), &st) == 0 && (uint64_t)st.st_size <= limit;
    if (ok) {
        out->resize((size_t)st.st_size);
        // A file that shrank after fstat reads short and fails, so the caller never gets a partly
        // filled buffer.
        if (!out->empty()) ok = std::fread(out->data(), 1, out->size(), f) == out->size() && !std::ferror(f);
    }
    std::fclose(f);
    if (!ok) {
        out->clear();
        out->shrink_to_fit();
    }
    return ok;
}

bool launcher_copy_file(const char* source, const char* destination) {
    if (!source || !destination || !*destination) return false;
    FILE* in = os_open_regular_file(source, nullptr);
    if (!in) return false;
    FILE* out = os_atomic_begin(destination, nullptr);
    if (!out) {
        std::fclose(in);
        return false;
    }
    uint8_t chunk[8192];
    bool ok = true;
    size_t n;
    while (ok && (n = std::fread(chunk, 1, sizeof chunk, in)) > 0) ok = std::fwrite(chunk, 1, n, out) == n;
    // fread returns 0 both at the end and on an error; without this test a failed read would
    // commit a shortened copy.
    ok = ok && !std::ferror(in);
    std::fclose(in);
    if (!ok) {
        os_atomic_abandon(out);
        return false;
    }
    return os_atomic_commit(out, nullptr);
}

void launcher_write_path_file(const char* folder, const char* file_name, const char* value) {
    if (!file_name || !*file_name) return;
    char path[1100];
    const char* separator = "";
    if (folder && *folder) {
        char last = folder[std::strlen(folder) - 1];
        if (last != '/' && last != '\\') separator = "/";
    }
    int n = std::snprintf(path, sizeof path, "%s%s%s", folder ? folder : "", separator, file_name);
    // A cut path would name a different file, so nothing is written or removed.
    if (n < 0 || (size_t)n >= sizeof path) return;
    if (!value || !*value) {
        if (is_path_file(path)) std::remove(path);
        return;
    }
    std::string line = std::string(value) + "\n";
    os_write_file_atomic(path, line.data(), line.size(), nullptr);
}
