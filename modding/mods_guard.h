// The one error convention of the mods system's doors: every entry point
// and provider slot runs its body here, and no exception gets past.
#pragma once
#include <exception>

// Prints "mods: <entry> failed: <message>" and leaves "Mods are
// unavailable: <message>" as the last error.
void mods_report_failure(const char* entry, const char* message);

template <typename Result, typename Body>
Result mods_guarded(const char* entry, Result failed, Body&& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        mods_report_failure(entry, e.what());
    } catch (...) {
        mods_report_failure(entry, "unknown exception");
    }
    return failed;
}

template <typename Body>
void mods_guarded_void(const char* entry, Body&& body) {
    try {
        body();
    } catch (const std::exception& e) {
        mods_report_failure(entry, e.what());
    } catch (...) {
        mods_report_failure(entry, "unknown exception");
    }
}
