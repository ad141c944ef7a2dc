// Screenshots of the OpenGL output: the window's pixels read back into a
// 32-bit BMP under "screenshots/", never over an earlier one.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "diagnostics/bmp_file.h"
#include "host/gl_api.h"
#include "host/host_state.h"
#include "host/osd.h"
#include "host/video_gl.h"
#include "runtime/common/os.h"

// Reads the picture back from OpenGL, builds a whole BMP in memory and stores it under the first
// free name for the current second. gl_write_screenshot_bmp does the capture and passes the bytes
// to gl_screenshot_write, which leaves the name it last tried in out for the caller's messages.
// gl_is_screenshot_name tests a bare file name against the same pattern without touching the disk,
// so a change of the name format must be made in both.
bool gl_screenshot_write(const struct tm& local, const void* data, size_t size, char* out, size_t capacity,
                         std::string* error) {
    char stem[96];
    snprintf(stem, sizeof stem, "screenshots/screenshot_%04d%02d%02d_%02d%02d%02d", local.tm_year + 1900,
             local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    for (int n = 1; n <= 999; n++) {
        if (n == 1) snprintf(out, capacity, "%s.bmp", stem);
        else snprintf(out, capacity, "%s_%d.bmp", stem, n);
        if (os_file_exists(out)) continue;
        // Never over another's: a name another copy took meanwhile (in the
        // same second) is passed by, as one taken before.
        if (os_write_file_new(out, data, size, error)) return true;
        // A failed write with no file of that name was no collision, so another number wouldn't
        // help; error stays as the write left it.
        if (!os_file_exists(out)) return false;
    }
    if (error) *error = std::string("every name is taken: ") + stem + "_999.bmp";
    return false;
}

static bool all_digits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

bool gl_is_screenshot_name(const std::string& name) {
    const std::string start = "screenshot_", end = ".bmp";
    // The shortest name has 11 + 15 + 4 = 30 characters; this check keeps the offsets and the
    // unsigned subtraction below in range.
    if (name.size() < start.size() + 15 + end.size() || name.compare(0, start.size(), start) != 0 ||
        name.compare(name.size() - end.size(), end.size(), end) != 0)
        return false;
    const std::string time = name.substr(start.size(), 15),
                      number = name.substr(start.size() + 15, name.size() - start.size() - 15 - end.size());
    if (!all_digits(time.substr(0, 8)) || time[8] != '_' || !all_digits(time.substr(9))) return false;
    if (number.empty()) return true;
    // A bare "_" fails because all_digits refuses empty text, and "_02" fails for its leading
    // zero.
    if (number[0] != '_' || !all_digits(number.substr(1)) || number[1] == '0') return false;
    int n = atoi(number.c_str() + 1);
    // "_1" is refused, since the first file of a second has no number.
    return number.size() <= 4 && n >= 2 && n <= 999;
}

bool gl_write_screenshot_bmp(int32_t w, int32_t h) {
    if (w < 1 || h < 1) return false;
    // Widened before multiplying, so the product isn't computed in 32 bits.
    const size_t size = kBmpHeaderSize + (size_t)w * (size_t)h * 4;
    uint8_t* file = static_cast<uint8_t*>(malloc(size));
    if (!file) return false;
    bmp_header(file, w, h, 32);  // bottom row first, as GL reads them
    // Rows of w * 4 bytes are already multiples of 4, so no padding is added.
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.ReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, file + kBmpHeaderSize);
    host_mkdir("screenshots");
    time_t now = time(nullptr);
    struct tm local = {};
    localtime_r(&now, &local);
    char path[160];
    std::string error;
    bool ok = gl_screenshot_write(local, file, size, path, sizeof path, &error);
    free(file);
    if (!ok) {
        fprintf(stderr, "Screenshot: couldn't write '%s': %s\n", path, error.c_str());
        osd_show_toast("Screenshot failed", 3000);
        return false;
    }
    printf("Screenshot saved: %s\n", path);
    fflush(stdout);
    osd_show_toast("Screenshot saved", 2000);
    return true;
}
