// A fresh folder for the files a fuzz target writes, removed at exit.
#pragma once
#include <cstdlib>
#include <string>

#include "runtime/common/os.h"

struct FuzzWorkFolder {
    std::string path;
    FuzzWorkFolder() {
        const char* base = getenv("TMPDIR");
        path = std::string(base && *base ? base : "/tmp") + "/tessera-fuzz-XXXXXX";
        if (!mkdtemp(path.data())) abort();
    }
    ~FuzzWorkFolder() { os_remove_tree(path.c_str()); }
};
