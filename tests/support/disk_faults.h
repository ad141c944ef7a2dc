// The environment that preloads disk_faults_preload.c into a program a case
// starts (after whatever the case's own environment preloads), with the
// faults asked for: "DISK_FAULT_SLOW_SYNC_MS=150",
// "DISK_FAULT_STOP_BEFORE_RENAME_TO=/rom.cfg". The case's target defines
// TESSERA_DISK_FAULTS, the library's path.
#pragma once
#include <cstdlib>
#include <string>
#include <vector>

inline std::vector<std::string> with_disk_faults(std::vector<std::string> env) {
    const char* preloaded = getenv("LD_PRELOAD");
    std::string before = preloaded && *preloaded ? std::string(preloaded) + ":" : "";
    env.push_back("LD_PRELOAD=" + before + TESSERA_DISK_FAULTS);
#ifdef TESSERA_SANITIZED_BUILD
    // A sanitizer runtime that is a shared library (gcc's) refuses a
    // library loaded before it. The case's own options (detect_leaks=0 for
    // the X11 client libraries), else this process's, stay.
    const char* own = getenv("ASAN_OPTIONS");
    std::string options = own ? own : "";
    for (const std::string& e : env)
        if (e.compare(0, 13, "ASAN_OPTIONS=") == 0) options = e.substr(13);
    env.push_back("ASAN_OPTIONS=" + (options.empty() ? "" : options + ":") + "verify_asan_link_order=0");
#endif
    return env;
}
