// The cover images of a disc: which artwork files count and in what order.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "launcher/panels/pages/launcher_game_page.h"
#include "launcher/panels/state/panel_helpers.h"
#include "runtime/common/os.h"

namespace {

// Lists the images of one artwork folder and sorts them. The key is checked first, since it
// becomes a folder name under root; then files are filtered by extension, type and size, and
// ordered by a rank taken from the file name. A bad key or a folder that cannot be listed gives an
// empty result.
bool key_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

std::string lower_name(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return launcher_lowercase(path.c_str() + (slash == std::string::npos ? 0 : slash + 1));
}

bool ends_with(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The accepted extensions are ASCII, so A-Z folding decides them.
bool image_name(const std::string& path) {
    std::string name = lower_name(path);
    return ends_with(name, ".png") || ends_with(name, ".jpg") || ends_with(name, ".jpeg") || ends_with(name, ".tga");
}

}  // namespace

// Accepts 1 to 64 characters; a 65th fails. Slashes are not in the allowed set and a leading dot
// is refused, which rules out ".." and keeps the key a single folder name.
bool launcher_cover_key_valid(const char* key) {
    if (!key || !key[0] || key[0] == '.') return false;
    size_t n = 0;
    for (; key[n]; n++) {
        if (n >= 64 || !key_char(key[n])) return false;
    }
    return true;
}

// Looks at the file name alone, ignoring case, and the first word found decides:
// "back_of_disc.png" gets 1, not 2.
int launcher_cover_rank(const std::string& path) {
    std::string name = lower_name(path);
    if (name.find("front") != std::string::npos) return 0;
    if (name.find("back") != std::string::npos) return 1;
    if (name.find("disc") != std::string::npos) return 2;
    return 3;
}

// Equal ranks fall back to the full path, so the order does not depend on how the directory was
// read.
bool launcher_cover_before(const std::string& a, const std::string& b) {
    int ra = launcher_cover_rank(a), rb = launcher_cover_rank(b);
    if (ra != rb) return ra < rb;
    return a.compare(b) < 0;  // std::string compares bytes as unsigned
}

std::vector<std::string> launcher_list_images(const char* root, const char* key) {
    std::vector<std::string> images;
    if (!root || !launcher_cover_key_valid(key)) return images;
    std::string folder = root;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    folder += key;
    std::vector<std::string> names;
    if (!os_list_directory(folder.c_str(), &names)) return images;
    for (const std::string& name : names) {
        std::string path = folder + "/" + name;
        struct stat st;
        // lstat: a symbolic link is skipped, never followed.
        if (!image_name(path) || lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if ((uint64_t)st.st_size > kLauncherCoverFileMax) continue;
        images.push_back(path);
    }
    std::sort(images.begin(), images.end(), launcher_cover_before);
    return images;
}
