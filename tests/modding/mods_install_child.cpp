// A child process for the install tests: installs an archive over the
// installed version of the same id, so that a test can kill it at a chosen
// step (TESSERA_MODS_INSTALL_KILL_AT). Arguments: mods root, archive.
#include <cstdio>
#include <string>

#include "modding/mods_install.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s MODS_ROOT ARCHIVE\n", argv[0]);
        return 2;
    }
    std::string error;
    if (mods_install_archive(argv[1], argv[2], nullptr, nullptr, &error, true)) return 0;
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
}
