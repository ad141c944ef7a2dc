// The state.toml reader on any file content: it takes what it can place,
// and what it took is written and read back unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "modding/mods_runtime.h"
#include "tests/fuzz/fuzz_work_folder.h"

static ModRuntime& fuzz_runtime(const std::string& root) {
    static ModRuntime runtime = [&] {
        ModRuntime r;
        r.root = root;
        // One installed package, so that resources filed without their
        // feature are looked up.
        ModPackage p;
        p.id = "p";
        p.version = "1";
        ModFeature f;
        f.id = "f";
        p.features.push_back(f);
        ModResource res;
        res.feature = "f";
        res.id = "r";
        p.resources.push_back(res);
        r.packages["p"]["1"] = p;
        return r;
    }();
    return runtime;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzWorkFolder folder;
    static const std::string path = folder.path + "/state.toml";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(data, 1, size, f) != size || fclose(f) != 0) abort();
    ModRuntime& runtime = fuzz_runtime(folder.path);
    std::string error;
    if (!runtime.read_state(&error)) abort();
    std::string written = mods_state_text(runtime);
    mods_state_parse(runtime, written);
    if (mods_state_text(runtime) != written) abort();
    return 0;
}
