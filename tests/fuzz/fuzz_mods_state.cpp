// The state.toml reader on any file content: it takes what it can place,
// says whether the file is not text, and what it took is written and read
// back unchanged, with no comment or unknown line in what the writer made.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "modding/mods_runtime.h"

static ModRuntime& fuzz_runtime() {
    static ModRuntime runtime = [] {
        ModRuntime r;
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
    ModRuntime& runtime = fuzz_runtime();
    size_t damaged_line = 0;
    bool whole = mods_state_parse(runtime, std::string((const char*)data, size), &damaged_line);
    if (whole != (damaged_line == 0)) abort();
    // Only a text that is not text (a zero byte) is damaged; any other line
    // that does not parse is skipped alone.
    if (whole == (memchr(data, 0, size) != nullptr)) abort();
    // What the writer makes reads back unchanged, and from a whole file it
    // makes a whole file (a damaged one may hold zero bytes in its texts).
    std::string written = mods_state_text(runtime);
    std::vector<ModStateHandLine> hand_lines;
    bool rewritten_whole = mods_state_parse(runtime, written, nullptr, &hand_lines);
    if (whole && !rewritten_whole) abort();
    // The writer makes no line a player would have to be told about.
    if (whole && !hand_lines.empty()) abort();
    if (mods_state_text(runtime) != written) abort();
    return 0;
}
