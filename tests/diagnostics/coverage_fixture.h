// A fresh coverage capture for each case (capture off, an identity, empty
// tables, files under a temporary folder) on an installed machine, and
// Python's reading of the files it writes.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "diagnostics/coverage.h"
#include "diagnostics/coverage_state.h"
#include "runtime/common/frame_count.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/common/os.h"
#include "runtime/hooks.h"
#include "runtime/machine/snes.h"
#include "tests/support/runtime_switches.h"
#include "tests/support/temp_dir.h"

inline const char* const kTestRomSha = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// The machine whose work RAM and CPU context the capture reads, made once.
inline Snes* install_coverage_machine() {
    static Snes* machine = snes_create_with_bridge();
    g_snes = machine;
    return machine;
}

class CoverageCase : public testing::Test {
public:
    // Capture on, decided by the command line.
    static void capture_on() { coverage_configure(0, -1, 1); }

protected:
    TempDir temp;
    uint32_t saved_frame = 0;

    // The frame stamps the tables record start from frame 0; a case that
    // runs a machine puts the counter back as it found it.
    void SetUp() override {
        saved_frame = g_frame_counter;
        g_frame_counter = 0;
        install_coverage_machine();
        clear_runtime_switches();
        coverage_fill_hooks(&g_hooks.coverage);
        setenv("TESSERA_COVERAGE_DIR", temp.file("cov").c_str(), 1);
        coverage_set_disable_hook(nullptr);
        coverage_set_reason_callback(nullptr);
        coverage_set_title_flag(0);
        coverage_set_mod_flag(0);
        coverage_configure(0, -1, 0);
        coverage_reset_tables();
        coverage_set_identity(kTestRomSha, "main", "", "lorom");
        coverage_set_generation_digest("");
        coverage_configure(0, -1, -1);
        g_coverage.schedule = CoverageSchedule{};
    }

    void TearDown() override {
        coverage_configure(0, -1, 0);
        coverage_set_disable_hook(nullptr);
        coverage_close_journal();
        coverage_reset_tables();
        coverage_set_identity("", nullptr, nullptr, nullptr);
        clear_runtime_switches();
        g_frame_counter = saved_frame;
    }
};

// What coverage_json.py says of a file; EXPECTs that it parsed.
inline std::string python_reads(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {TESSERA_PYTHON, TESSERA_COVERAGE_JSON};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    int code = os_run_capture(argv, &out);
    EXPECT_EQ(code, 0) << out;
    return out;
}

// The lines of text that begin with prefix + " ", without the prefix.
inline std::vector<std::string> facts(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(prefix + " ", 0) == 0) found.push_back(line.substr(prefix.size() + 1));
    return found;
}

inline std::string fact(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found = facts(text, prefix);
    return found.size() == 1 ? found[0] : "(" + std::to_string(found.size()) + " lines)";
}
