// Reading a post-mortem report in tests: the values report_json.py prints
// for a list of requests, and the preserved copies beside the report.
// Suites that include it define TESSERA_REPORT_JSON.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/common/os.h"
#include "tests/support/temp_dir.h"

// One line per request; empty when the report does not parse.
inline std::vector<std::string> crash_report_values(const std::string& report,
                                                    const std::vector<std::string>& requests) {
    std::vector<std::string> argv = {TESSERA_PYTHON, TESSERA_REPORT_JSON, report};
    argv.insert(argv.end(), requests.begin(), requests.end());
    std::string out;
    int code = os_run_capture(argv, &out);
    EXPECT_EQ(code, 0) << out;
    if (code != 0) return {};
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1) lines.push_back(out.substr(at, nl - at));
    return lines;
}

// One row of the report's "threads" list.
struct CrashReportThread {
    std::string name;  // as JSON: quoted
    uint64_t rip = 0, rsp = 0;
    size_t frame_count = 0;
    std::string frames;  // the list as JSON
};

inline std::vector<CrashReportThread> crash_report_threads(const std::string& report) {
    std::vector<std::string> count = crash_report_values(report, {"threads.#"});
    if (count.size() != 1) return {};
    std::vector<std::string> requests;
    size_t n = std::stoul(count[0]);
    for (size_t i = 0; i < n; i++)
        for (const char* field : {".name", ".rip", ".rsp", ".frames.#", ".frames"})
            requests.push_back("threads." + std::to_string(i) + field);
    std::vector<std::string> v = crash_report_values(report, requests);
    std::vector<CrashReportThread> rows;
    if (v.size() != requests.size()) return rows;
    for (size_t i = 0; i < n; i++) {
        const std::string* f = &v[i * 5];
        rows.push_back({f[0], std::stoull(f[1]), std::stoull(f[2]), std::stoul(f[3]), f[4]});
    }
    return rows;
}

// The crash_report_*.json names in the folder.
inline std::vector<std::string> crash_report_copies(const std::string& folder) {
    std::vector<std::string> names, copies;
    os_list_directory(folder.c_str(), &names);
    for (const std::string& n : names)
        if (n.rfind("crash_report_", 0) == 0) copies.push_back(n);
    return copies;
}
inline std::vector<std::string> crash_report_copies(const TempDir& dir) { return crash_report_copies(dir.path); }
