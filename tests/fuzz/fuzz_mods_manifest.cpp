// The manifest reader on any file content.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "modding/mods_manifest.h"
#include "tests/fuzz/fuzz_quiet.h"
#include "tests/fuzz/fuzz_work_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A legacy [[patch]] package is accepted with a warning line.
    fuzz_quiet_program_output();
    static const FuzzWorkFolder folder;
    static const std::string path = folder.path + "/manifest.toml";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(data, 1, size, f) != size || fclose(f) != 0) abort();
    ModPackage package;
    std::string error;
    bool ok = mods_parse_manifest(path, package, &error);
    // Exactly one of: a package, or a message.
    if (ok == !error.empty()) abort();
    return 0;
}
