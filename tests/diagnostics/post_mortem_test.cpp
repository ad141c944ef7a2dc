// The post-mortem report as a small program leaves it: each case sets the
// state one section reads and ends by exit or by a fault; Python's JSON
// parser reads the file.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "diagnostics/crash_handlers.h"
#include "runtime/common/os.h"
#include "tests/support/disk_faults.h"
#include "tests/support/dump_files.h"
#include "tests/support/child_process.h"
#include "tests/support/crash_report_values.h"
#include "tests/support/temp_dir.h"

namespace {

struct HarnessRun {
    int code;
    uint64_t ms;
};

// Exit code, or 128 + the signal that ended it; kChildTimedOut when still
// running after 20 s (then killed).
HarnessRun run_harness(const TempDir& dir, const std::string& which) {
    uint64_t start = os_monotonic_ms();
    ChildSpec spec;
    spec.args = {TESSERA_CRASH_HARNESS, which};
    spec.dir = dir.path;
    spec.err = "output.txt";
    ChildProcess harness;
    std::string why;
    if (!harness.start(spec, &why)) {
        ADD_FAILURE() << why;
        return {-1, 0};
    }
    int code = harness.wait(20);
    return {code, os_monotonic_ms() - start};
}

std::string read_text_file(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!os_read_file(path.c_str(), 256u << 20, &bytes, nullptr)) return "";
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> report_values(const TempDir& dir, const std::vector<std::string>& requests) {
    return crash_report_values(dir.file("last_run_report.json"), requests);
}

const char* const kKeysWithoutFatal =
    "reason,timestamp,build,os,sdl,modules,breadcrumbs,seh,status,cpu,wram,recomp_stack,stack_balance,"
    "stack_balance_disabled,unresolved_abandons,dispatch_log,ppu_frames,wram_probes,dma_events,execution_share,"
    "trace_recent,dbpb_recent,scoped_tripwire,px_tripwire,threads";

// The byte the harness puts at each work-RAM offset.
std::string wram_array(uint32_t offset, uint32_t length) {
    std::string text = "[";
    for (uint32_t i = offset; i < offset + length; i++) {
        if (i > offset) text += ", ";
        text += std::to_string((uint8_t)(i * 7 + (i >> 8)));
    }
    return text + "]";
}

TEST(PostMortem, NormalExitReportsEverySectionInOrderAndKeepsNoCopy) {
    TempDir dir;
    ASSERT_EQ(run_harness(dir, "exit").code, 0) << read_text_file(dir.file("output.txt"));
    std::vector<std::string> v = report_values(dir, {"keys", "reason", "seh", "status.trace_write_idx"});
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0], kKeysWithoutFatal);
    EXPECT_EQ(v[1], "\"atexit\"");
    EXPECT_EQ(v[2], "null");
    EXPECT_EQ(v[3], "0");
    EXPECT_TRUE(crash_report_copies(dir).empty());
    EXPECT_TRUE(temporaries_of(dir.file("last_run_report.json")).empty());
}

// Copies of the program ending at once in one folder write their reports
// to temporaries of their own: one stopped just before its report takes
// the name (Ctrl+Z in its terminal) keeps its write while another ends,
// and publishes it whole once it goes on.
TEST(PostMortem, ACopyStoppedInItsReportKeepsItWhileAnotherEnds) {
    TempDir dir;
    const std::string report = dir.file("last_run_report.json");
    ChildSpec spec;
    spec.args = {TESSERA_CRASH_HARNESS, "breadcrumbs"};
    spec.dir = dir.path;
    spec.err = "stopped.txt";
    spec.env = with_disk_faults({"DISK_FAULT_STOP_BEFORE_RENAME_TO=last_run_report.json"});
    ChildProcess stopped;
    std::string why;
    ASSERT_TRUE(stopped.start(spec, &why)) << why;
    ASSERT_TRUE(stopped.wait_stopped(60)) << read_text_file(dir.file("stopped.txt"));
    ASSERT_EQ(temporaries_of(report).size(), 1u);

    ASSERT_EQ(run_harness(dir, "exit").code, 0) << read_text_file(dir.file("output.txt"));
    EXPECT_EQ(report_values(dir, {"reason"}), std::vector<std::string>{"\"atexit\""});
    EXPECT_EQ(temporaries_of(report).size(), 1u) << "the stopped copy's report was taken";

    ASSERT_TRUE(stopped.signal(SIGCONT));
    EXPECT_EQ(stopped.wait(60), 0);
    EXPECT_EQ(read_text_file(dir.file("stopped.txt")).find("cannot write"), std::string::npos)
        << read_text_file(dir.file("stopped.txt"));
    EXPECT_EQ(report_values(dir, {"breadcrumbs.events.159.msg"}), std::vector<std::string>{"\"crumb 199\""});
    EXPECT_TRUE(temporaries_of(report).empty());
}

TEST(PostMortem, WorkRamWatchArraysHoldTheirBytes) {
    TempDir dir;
    ASSERT_EQ(run_harness(dir, "wram").code, 0) << read_text_file(dir.file("output.txt"));
    struct Watch {
        const char* key;
        uint32_t offset, length;
    };
    const Watch watches[] = {{"GameMode_0100", 0x0100, 16},      {"DP_0080", 0x0080, 32},
                             {"DP_low_0000", 0x0000, 32},        {"sprite_type_009E", 0x009E, 12},
                             {"sprite_status_14C8", 0x14C8, 12}, {"player_state_1925", 0x1925, 32},
                             {"init_sig_7F8000", 0x18000, 4}};
    std::vector<std::string> requests;
    for (const Watch& w : watches) requests.push_back(std::string("wram.") + w.key);
    std::vector<std::string> v = report_values(dir, requests);
    ASSERT_EQ(v.size(), 7u);
    for (size_t i = 0; i < 7; i++) EXPECT_EQ(v[i], wram_array(watches[i].offset, watches[i].length)) << watches[i].key;
}

TEST(PostMortem, BreadcrumbsKeepTheNewest160OldestFirst) {
    TempDir dir;
    ASSERT_EQ(run_harness(dir, "breadcrumbs").code, 0);
    std::vector<std::string> v = report_values(
        dir, {"breadcrumbs.write_idx", "breadcrumbs.events.0.msg", "breadcrumbs.events.159.msg"});
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0], "200");
    EXPECT_EQ(v[1], "\"crumb 40\"");
    EXPECT_EQ(v[2], "\"crumb 199\"");
    std::vector<std::string> count = report_values(dir, {"breadcrumbs.events"});
    ASSERT_EQ(count.size(), 1u);
    EXPECT_EQ(count[0].find("crumb 39\""), std::string::npos);
}

// Quotes, control bytes and UTF-8 stay one valid string; the cut at the
// field's capacity falls between two escapes.
TEST(PostMortem, FatalTextIsEscapedAndCutWholeAndTheReportIsPreserved) {
    TempDir dir;
    ASSERT_EQ(run_harness(dir, "fatal").code, 1);
    std::vector<std::string> v = report_values(dir, {"keys", "fatal"});
    ASSERT_EQ(v.size(), 2u);
    std::string keys = kKeysWithoutFatal;
    keys.insert(keys.find(",seh"), ",fatal");
    EXPECT_EQ(v[0], keys);
    const std::string head = "\"say \\\"hi\\\" \\\\ \\u0001\\u001f\\t\\r\\n caf\xC3\xA9 \xE2\x9C\x93 ";
    ASSERT_EQ(v[1].rfind(head, 0), 0u) << v[1];
    std::string rest = v[1].substr(head.size());
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.back(), '"');
    rest.pop_back();
    ASSERT_EQ(rest.size() % 6, 0u) << rest;
    for (size_t i = 0; i < rest.size(); i += 6) ASSERT_EQ(rest.substr(i, 6), "\\u0002") << i;
    size_t kept = rest.size() / 6;
    EXPECT_GT(kept, 100u);
    EXPECT_LT(kept, 300u);
    std::vector<std::string> copies = crash_report_copies(dir);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(read_text_file(dir.file(copies[0].c_str())), read_text_file(dir.file("last_run_report.json")));
}

TEST(PostMortem, RecompStackListsAtMost64NamesNewestFirst) {
    struct Case {
        const char* which;
        const char* top;
        size_t names;
    };
    const Case cases[] = {{"depth-1", "-1", 0}, {"depth0", "0", 0}, {"depth70", "70", 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.which);
        TempDir dir;
        ASSERT_EQ(run_harness(dir, c.which).code, 0);
        std::vector<std::string> v = report_values(dir, {"recomp_stack.top", "recomp_stack.last_func",
                                                         "recomp_stack.frames"});
        ASSERT_EQ(v.size(), 3u);
        EXPECT_EQ(v[0], c.top);
        EXPECT_EQ(v[1], "\"now \\\"running\\\"\"");
        std::string expected = "[";
        for (size_t i = 0; i < c.names; i++)
            expected += (i ? ", \"level_" : "\"level_") + std::to_string(c.names - 1 - i) + "\"";
        EXPECT_EQ(v[2], expected + "]");
    }
}

TEST(PostMortem, ExecutionShareAtTheCycleCountEdges) {
    struct Case {
        const char* which;
        const char* interp;
        const char* aot;
    };
    const Case cases[] = {{"cycles-zero", "\"interp_cycle_pct\": 0.0000", "\"aot_cycle_pct\": 0.0000"},
                          {"cycles-over", "\"interp_cycle_pct\": 100.0000", "\"aot_cycle_pct\": 0.0000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.which);
        TempDir dir;
        ASSERT_EQ(run_harness(dir, c.which).code, 0);
        ASSERT_EQ(report_values(dir, {"execution_share.interp_cycles"}), std::vector<std::string>{"250"});
        std::string report = read_text_file(dir.file("last_run_report.json"));
        EXPECT_NE(report.find(c.interp), std::string::npos);
        EXPECT_NE(report.find(c.aot), std::string::npos);
    }
}

TEST(PostMortem, FaultsEndInOneSignalReportWithTheFaultAndAPreservedCopy) {
    struct Case {
        const char* which;
        size_t min_threads;
    };
    // Two threads faulting at once: one reports, the other waits for the end.
    const Case cases[] = {{"null-store", 1}, {"two-threads", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.which);
        TempDir dir;
        HarnessRun run = run_harness(dir, c.which);
        ASSERT_EQ(run.code, 139) << read_text_file(dir.file("output.txt"));
        std::vector<std::string> v =
            report_values(dir, {"keys", "reason", "seh.code", "seh.access", "seh.fault_addr", "threads"});
        ASSERT_EQ(v.size(), 6u);
        EXPECT_EQ(v[0], kKeysWithoutFatal);
        EXPECT_EQ(v[1], "\"signal\"");
        EXPECT_EQ(v[2], "11");
        EXPECT_EQ(v[3], "\"write\"");
        EXPECT_EQ(v[4], "0");
        size_t threads = 0;
        for (size_t at = 0; (at = v[5].find("\"tid\"", at)) != std::string::npos; at++) threads++;
        EXPECT_GE(threads, c.min_threads);
        EXPECT_NE(v[5].find("\"name\": \"_Z18harness_null_storev"), std::string::npos) << v[5];
        std::vector<std::string> copies = crash_report_copies(dir);
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(read_text_file(dir.file(copies[0].c_str())), read_text_file(dir.file("last_run_report.json")));
        std::string output = read_text_file(dir.file("output.txt"));
        EXPECT_NE(output.find("*** CRASH (signal 11)"), std::string::npos) << output;
        EXPECT_EQ(output.find("*** CRASH (signal 11)"), output.rfind("*** CRASH (signal 11)")) << output;
    }
}

// Every other thread is stopped and walked where it can be: one that waits
// answers with its registers and frames; one that blocks the signal, and
// one held in vfork that never answers, are listed with zeros, and the
// report still comes, within the bound.
TEST(PostMortem, OtherThreadsAreWalkedOrListedWithZerosWhenTheyCannotAnswer) {
    TempDir dir;
    HarnessRun run = run_harness(dir, "other-threads");
    ASSERT_EQ(run.code, 139) << read_text_file(dir.file("output.txt"));
    EXPECT_LT(run.ms, 15000u);
    std::vector<CrashReportThread> rows = crash_report_threads(dir.file("last_run_report.json"));
    struct Expected {
        const char* name;
        bool walked;
        const char* frame;  // a frame the walk must name, or null
    };
    const Expected expected[] = {{"\"crash_harness\"", true, "harness_null_store"},
                                 {"\"waiting\"", true, "harness_waiting_thread"},
                                 {"\"blocked\"", false, nullptr},
                                 {"\"stuck\"", false, nullptr}};
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        const CrashReportThread* row = nullptr;
        for (const CrashReportThread& r : rows)
            if (r.name == e.name) row = &r;
        ASSERT_NE(row, nullptr);
        if (e.walked) {
            EXPECT_NE(row->rip, 0u);
            EXPECT_NE(row->rsp, 0u);
            EXPECT_GE(row->frame_count, 1u);
            EXPECT_NE(row->frames.find(e.frame), std::string::npos) << row->frames;
        } else {
            EXPECT_EQ(row->rip, 0u);
            EXPECT_EQ(row->rsp, 0u);
            EXPECT_EQ(row->frame_count, 0u);
        }
    }
}

// A fault inside a section writer, on the crash path and on the exit path:
// the process ends at once, the previous report untouched, nothing half
// written left behind.
TEST(PostMortem, FaultInsideTheReportEndsAtOnceAndKeepsTheOldReport) {
    for (const char* which : {"writer-fault", "writer-fault-exit"}) {
        SCOPED_TRACE(which);
        TempDir dir;
        FILE* f = fopen(dir.file("last_run_report.json").c_str(), "w");
        ASSERT_TRUE(f);
        fputs("{\"previous\": true}\n", f);
        fclose(f);
        HarnessRun run = run_harness(dir, which);
        EXPECT_EQ(run.code, 139) << read_text_file(dir.file("output.txt"));
        // A handler that faulted again into itself would spin until the
        // harness gives up at 20 s; a start and a crash of the sanitizer
        // build on a loaded machine take a second or more.
        EXPECT_LT(run.ms, 10000u);
        EXPECT_EQ(read_text_file(dir.file("last_run_report.json")), "{\"previous\": true}\n");
        EXPECT_TRUE(temporaries_of(dir.file("last_run_report.json")).empty());
        EXPECT_TRUE(crash_report_copies(dir).empty());
    }
}

// A copy is whole or absent: nothing that failed half way stays behind or
// is claimed as preserved.
TEST(PostMortem, PreservedCopyIsWholeOrAbsent) {
    struct Case {
        const char* source;  // a file with text, a folder, or nothing
        bool folder;
        bool copied;
    };
    const Case cases[] = {{"report.json", false, true}, {"folder.json", true, false}, {"missing.json", false, false}};
    char old_cwd[4096];
    ASSERT_TRUE(getcwd(old_cwd, sizeof old_cwd));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        TempDir dir;
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
        if (c.folder) {
            ASSERT_TRUE(os_make_directory(c.source));
        } else if (c.copied) {
            ASSERT_TRUE(os_write_file_atomic(c.source, "{\"r\": 1}\n", 9, nullptr));
        }
        const char* copy = crash_preserve_report(c.source);
        std::vector<std::string> names;
        os_list_directory(".", &names);
        ASSERT_EQ(chdir(old_cwd), 0);
        EXPECT_EQ(copy != nullptr, c.copied);
        size_t expected = (c.folder || c.copied ? 1 : 0) + (c.copied ? 1 : 0);
        EXPECT_EQ(names.size(), expected);
        if (copy) {
            EXPECT_EQ(std::string(copy).rfind("./crash_report_", 0), 0u) << copy;
            EXPECT_EQ(read_text_file(dir.path + "/" + (copy + 2)), "{\"r\": 1}\n");
        }
    }
}

}  // namespace
