// The crash's files beside the report: the preserved copy (and the
// minidump, which this platform does not write), named by the UTC second.
#include <errno.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "diagnostics/crash_report.h"
#include "runtime/common/os.h"

// Civil date from the seconds since 1970 by integer arithmetic alone:
// gmtime may take locks a crashed thread holds.
CrashUtc crash_utc_now() {
    CrashUtc t = {};
    struct timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0) return t;
    int64_t seconds = now.tv_sec;
    int64_t days = seconds / 86400, rest = seconds % 86400;
    t.hour = (int)(rest / 3600);
    t.minute = (int)(rest % 3600 / 60);
    t.second = (int)(rest % 60);
    int64_t z = days + 719468;
    int64_t era = z / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    t.day = (int)(doy - (153 * mp + 2) / 5 + 1);
    t.month = (int)(mp < 10 ? mp + 3 : mp - 9);
    t.year = (int)(yoe + era * 400 + (t.month <= 2 ? 1 : 0));
    t.ok = true;
    return t;
}

void crash_put_file_time(ReportWriter* w, const CrashUtc& t) {
    if (!t.ok) {
        report_put(w, "unknown");
        return;
    }
    report_put_padded(w, (uint64_t)t.year, 4);
    report_put_padded(w, (uint64_t)t.month, 2);
    report_put_padded(w, (uint64_t)t.day, 2);
    report_put(w, "_");
    report_put_padded(w, (uint64_t)t.hour, 2);
    report_put_padded(w, (uint64_t)t.minute, 2);
    report_put_padded(w, (uint64_t)t.second, 2);
}

const char* crash_write_minidump(const CrashContext*) { return nullptr; }

static bool write_all(int fd, const char* data, ssize_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, (size_t)size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= n;
    }
    return true;
}

// Copies source into the temporary open at out and closes it; false when
// any read, write or close fails.
static bool copy_to_temporary(const char* source, int out) {
    int in = open(source, O_RDONLY | O_CLOEXEC);
    bool ok = in >= 0;
    char chunk[4096];
    while (ok) {
        ssize_t n = read(in, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        ok = write_all(out, chunk, n);
    }
    if (in >= 0) close(in);
    if (close(out) != 0) ok = false;
    return ok;
}

static bool digits_at(const std::string& text, size_t from, size_t count) {
    if (text.size() < from + count) return false;
    for (size_t i = from; i < from + count; i++)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

bool crash_is_report_copy_name(const std::string& name) {
    const std::string start = "crash_report_", end = ".json";
    if (name.size() <= start.size() + end.size() || name.compare(0, start.size(), start) != 0 ||
        name.compare(name.size() - end.size(), end.size(), end) != 0)
        return false;
    std::string time = name.substr(start.size(), name.size() - start.size() - end.size());
    return time == "unknown" || (time.size() == 15 && digits_at(time, 0, 8) && time[8] == '_' && digits_at(time, 9, 6));
}

const char* crash_preserve_report(const char* report_path) {
    static char copy_path[PATH_MAX + 64];
    CrashUtc t = crash_utc_now();
    ReportWriter name;
    report_to_memory(&name);
    report_put(&name, g_crash_dir);
    report_put(&name, "/crash_report_");
    crash_put_file_time(&name, t);
    size_t stem = name.used;
    report_put(&name, ".json");
    if (name.failed || name.used >= sizeof copy_path) return nullptr;
    // A temporary of this process's own: another copy of the program that
    // crashes in the same second in the same folder makes one of its own.
    char temporary[PATH_MAX + 128];
    OsTemporary copy;
    if (!os_temporary_make(report_text(&name), temporary, sizeof temporary, &copy)) return nullptr;
    bool copied = copy_to_temporary(report_path, copy.fd);
    copy.fd = -1;
    if (!copied) {
        os_temporary_discard(&copy, temporary);
        return nullptr;
    }
    // link publishes the whole copy and never replaces an earlier crash's
    // copy of the same second: that one gets a number.
    for (int n = 1; n < 100; n++) {
        name.used = stem;
        name.failed = false;
        if (n > 1) {
            report_put(&name, "-");
            report_put_u64(&name, (uint64_t)n);
        }
        report_put(&name, ".json");
        if (name.failed || name.used >= sizeof copy_path) break;
        memcpy(copy_path, report_text(&name), name.used + 1);
        if (link(temporary, copy_path) == 0) {
            os_temporary_discard(&copy, temporary);
            return copy_path;
        }
        if (errno == EEXIST || access(copy_path, F_OK) == 0) continue;
        // A file system without hard links: a rename where nothing is yet.
        if (os_temporary_publish(&copy, temporary, copy_path)) return copy_path;
        return nullptr;
    }
    os_temporary_discard(&copy, temporary);
    return nullptr;
}
