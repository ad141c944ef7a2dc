/*
 * Directory queries on plain POSIX calls: a test that follows links, and a listing without the dot
 * entries, sorted so that its order does not depend on the file system.
 */
#include "runtime/common/os.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

bool os_is_directory(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool os_list_directory(const char* path, std::vector<std::string>* names) {
    DIR* dir = opendir(path);
    if (!dir) return false;
    names->clear();
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names->push_back(name);
    }
    closedir(dir);
    std::sort(names->begin(), names->end());
    return true;
}
