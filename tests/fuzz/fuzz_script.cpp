// Script files of any content: every entry the reader keeps stays inside
// work RAM and the player steps through them (without the console reset
// and state loads, which need a machine).
#include <cstdint>
#include <cstdlib>

#include "host/script.h"
#include "tests/fuzz/fuzz_quiet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_quiet_program_output();
    script_load_text(reinterpret_cast<const char*>(data), size, "fuzz");
    for (const ScriptEntry& e : g_script.entries) {
        bool pokes = e.kind & (kScriptPoke | kScriptForcePoke);
        if (pokes && (e.data.empty() || e.address + e.data.size() > kScriptWramSize)) abort();
        if ((e.kind & kScriptUntil) && (e.address + e.width > kScriptWramSize || e.timeout < 0)) abort();
    }
    std::erase_if(g_script.entries, [](const ScriptEntry& e) { return e.kind & (kScriptReset | kScriptLoadState); });
    for (int i = 0; i < 64 && !script_ended(); i++) script_step();
    return 0;
}
