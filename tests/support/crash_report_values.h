// Reading a post-mortem report in tests: the values report_json.py prints
// for a list of requests, and the preserved copies beside the report.
// Suites that include it define TESSERA_REPORT_JSON.
#pragma once
#include <gtest/gtest.h>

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

// The crash_report_*.json names in the folder.
inline std::vector<std::string> crash_report_copies(const TempDir& dir) {
    std::vector<std::string> names, copies;
    os_list_directory(dir.path.c_str(), &names);
    for (const std::string& n : names)
        if (n.rfind("crash_report_", 0) == 0) copies.push_back(n);
    return copies;
}
