// Stand-ins until dump identification lands; revert this commit then.
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "launcher/panels/launcher_context.h"
#include "launcher/panels/dump_identify.h"
#include "launcher/panels/launcher_files.h"
#include "runtime/common/os.h"
// A null or empty path clears game_chosen and leaves game_path empty. A path longer than the
// buffer is cut to fit and stays terminated.
void launcher_set_game_file(LauncherContext* ctx, const char* path) {
    ctx->game_chosen = path && path[0];
    snprintf(ctx->game_path, sizeof ctx->game_path, "%s", path ? path : "");
}
void launcher_remember_paths(LauncherContext*) {}
void launcher_required_dump_text(const LauncherContext*, char* out, size_t) { out[0] = 0; }
bool launcher_copy_file(const char* s, const char* d) {
    std::vector<uint8_t> b; std::string e;
    // The write runs after a successful read, so an unreadable source leaves the destination
    // untouched.
    return os_read_file(s, &b, &e) && os_write_file_atomic(d, b.data(), b.size(), &e);
}
int launcher_memcard_create(const char* path) {
    // O_EXCL makes the open fail when the path already exists, so an existing card is not
    // overwritten and the caller gets -1.
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return -1;
    std::vector<uint8_t> img(131072, 0xFF);
    bool ok = write(fd, img.data(), img.size()) == (ssize_t)img.size();
    close(fd);
    return ok ? 0 : -1;
}
