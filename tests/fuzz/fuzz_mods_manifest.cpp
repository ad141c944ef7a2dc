// The manifest reader on any file content.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "modding/mods_manifest.h"

static std::string manifest_path() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tessera-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) abort();
    return pattern + "/manifest.toml";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = manifest_path();
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(data, 1, size, f) != size || fclose(f) != 0) abort();
    ModPackage package;
    std::string error;
    bool ok = mods_parse_manifest(path, package, &error);
    // Exactly one of: a package, or a message.
    if (ok == !error.empty()) abort();
    return 0;
}
