// The environment that preloads disk_faults_preload.c into a program a case
// starts (after whatever the case's own environment preloads), with the
// faults asked for: "DISK_FAULT_SLOW_SYNC_MS=150",
// "DISK_FAULT_STOP_BEFORE_RENAME_TO=/rom.cfg". The case's target defines
// TESSERA_DISK_FAULTS, the library's path.
#pragma once
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

// The environment that preloads the library into a program a case starts,
// after whatever the case's own environment preloads.
inline std::vector<std::string> with_preloaded(std::vector<std::string> env, const char* library) {
    const char* preloaded = getenv("LD_PRELOAD");
    std::string before = preloaded && *preloaded ? std::string(preloaded) + ":" : "";
    env.push_back("LD_PRELOAD=" + before + library);
#ifdef TESSERA_SANITIZED_BUILD
    // A sanitizer runtime that is a shared library (gcc's) refuses a
    // library loaded before it. Added to the case's own options, else to
    // the runner's.
    const std::string name = "ASAN_OPTIONS=";
    const char* inherited = getenv("ASAN_OPTIONS");
    std::string options = inherited && *inherited ? inherited : "";
    for (auto e = env.begin(); e != env.end();)
        if (e->compare(0, name.size(), name) == 0) {
            options = e->substr(name.size());
            e = env.erase(e);
        } else {
            ++e;
        }
    env.push_back(name + (options.empty() ? "" : options + ":") + "verify_asan_link_order=0");
#endif
    return env;
}

inline std::vector<std::string> with_disk_faults(std::vector<std::string> env) {
    return with_preloaded(std::move(env), TESSERA_DISK_FAULTS);
}
