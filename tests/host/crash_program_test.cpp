// The real program's crash path on the demo ROM: each drill of
// TESSERA_CRASH_TEST ends with its exit code, a report Python can read, a
// preserved copy, a backtrace addr2line can follow, every thread walked,
// and the battery RAM kept.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/common/os.h"
#include "tests/host/program_runner.h"
#include "tests/support/crash_report_values.h"
#include "tests/support/temp_dir.h"
#include "tests/host/xvfb_fixture.h"

namespace {

int boot_counter(const std::string& save) { return save.size() < 2 ? -1 : (uint8_t)save[0] | (uint8_t)save[1] << 8; }

const char* const kKeys =
    "reason,timestamp,build,os,sdl,modules,breadcrumbs,%sseh,status,cpu,wram,recomp_stack,stack_balance,"
    "stack_balance_disabled,unresolved_abandons,dispatch_log,ppu_frames,wram_probes,dma_events,execution_share,"
    "trace_recent,dbpb_recent,scoped_tripwire,px_tripwire,threads";

std::string keys(bool fatal) {
    char text[512];
    snprintf(text, sizeof text, kKeys, fatal ? "fatal," : "");
    return text;
}

TEST(CrashDrill, EachDrillEndsWithItsCodeAReportACopyAndTheSave) {
    struct Case {
        const char* mode;
        int code;
        const char* seh_code;  // null: the fatal-error path
        const char* access;    // null: no fault address
    };
    const Case cases[] = {
        {"1", 139, "11", "\"write\""}, {"abort", 134, "6", nullptr}, {"bus", 135, "7", "\"read\""},
        {"ill", 132, "4", nullptr},    {"fpe", 136, "8", nullptr},   {"stack", 139, "11", "\"write\""},
        {"die", 1, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TempDir dir;
        std::string output;
        int code = run_program(dir, rom_args(dir), with(kDummyDrivers, {std::string("TESSERA_CRASH_TEST=") + c.mode}),
                               &output, 120);
        ASSERT_EQ(code, c.code) << output;
        EXPECT_NE(output.find(std::string("TESSERA_CRASH_TEST firing (mode=") + c.mode + ")"), std::string::npos);
        std::string report = dir.file("last_run_report.json");
        std::vector<std::string> v = crash_report_values(report, {"keys", "reason", "seh"});
        ASSERT_EQ(v.size(), 3u) << output;
        EXPECT_EQ(v[0], keys(!c.seh_code));
        EXPECT_EQ(v[1], c.seh_code ? "\"signal\"" : "\"atexit\"");
        if (c.seh_code) {
            std::vector<std::string> seh = crash_report_values(report, {"seh.code"});
            EXPECT_EQ(seh, std::vector<std::string>{c.seh_code});
            EXPECT_EQ(v[2].find("\"access\"") != std::string::npos, c.access != nullptr) << v[2];
            if (c.access) {
                EXPECT_EQ(crash_report_values(report, {"seh.access"}), std::vector<std::string>{c.access});
            }
        } else {
            EXPECT_EQ(v[2], "null");
            EXPECT_EQ(crash_report_values(report, {"fatal"}), std::vector<std::string>{"\"TESSERA_CRASH_TEST=die drill\""});
        }
        if (std::string(c.mode) == "1") {
            EXPECT_EQ(crash_report_values(report, {"seh.fault_addr"}), std::vector<std::string>{"0"});
        }
        // The copy equals the report: no exit-time report came after it.
        std::vector<std::string> copies = crash_report_copies(dir);
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(read_all(dir.file(copies[0].c_str())), read_all(report));
        EXPECT_EQ(boot_counter(read_all(dir.file("saves/save.srm"))), 1) << output;
        EXPECT_FALSE(os_file_exists(dir.file("saves/save.srm.tmp").c_str()));
    }
}

// The report's frames less the program's base go straight to addr2line.
TEST(CrashDrill, BacktraceLeadsAddr2lineToTheDrill) {
    TempDir dir;
    std::string output;
    ASSERT_EQ(run_program(dir, rom_args(dir), with(kDummyDrivers, {"TESSERA_CRASH_TEST=1"}), &output, 120), 139)
        << output;
    std::string report = dir.file("last_run_report.json");
    std::vector<std::string> v = crash_report_values(
        report, {"modules.0.base", "modules.0.path", "threads.0.frames.0.pc", "threads.0.frames.1.pc",
                 "threads.0.frames.2.pc"});
    ASSERT_EQ(v.size(), 5u);
    uint64_t base = std::stoull(v[0]);
    std::string program = v[1].substr(1, v[1].size() - 2);
    EXPECT_EQ(os_full_path(program.c_str()), os_full_path(TESSERA_PROGRAM));
    std::vector<std::string> argv = {"addr2line", "-f", "-e", program};
    for (size_t i = 2; i < 5; i++) {
        char offset[32];
        snprintf(offset, sizeof offset, "0x%llx", (unsigned long long)(std::stoull(v[i]) - base));
        argv.push_back(offset);
    }
    std::string lines;
    ASSERT_EQ(os_run_capture(argv, &lines), 0) << lines;
    EXPECT_NE(lines.find("crash_test_drill"), std::string::npos) << lines;
    EXPECT_NE(lines.find("diagnostics/crash_drill.cpp:"), std::string::npos) << lines;
    // The console gives each frame as module+offset too.
    EXPECT_NE(output.find(program + "+0x"), std::string::npos) << output;
}

// An abort on the main thread walks the program's other threads too (the
// sound thread among them): every row has its registers and frames.
TEST(CrashDrill, EveryThreadOfTheProgramIsWalked) {
    TempDir dir;
    std::string output;
    ASSERT_EQ(run_program(dir, rom_args(dir), with(kDummyDrivers, {"TESSERA_CRASH_TEST=abort"}), &output, 120), 134)
        << output;
    std::vector<CrashReportThread> rows = crash_report_threads(dir.file("last_run_report.json"));
    ASSERT_GE(rows.size(), 2u) << output;
    bool sound = false;
    for (const CrashReportThread& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(row.rip, 0u);
        EXPECT_NE(row.rsp, 0u);
        EXPECT_GE(row.frame_count, 1u);
        sound |= row.name == "\"SDLAudioP2\"";
    }
    EXPECT_TRUE(sound) << "no sound thread in the report";
}

// A crash, or a fatal error, keeps the play's battery RAM, and says which
// of the two it was: the boot counter goes on from the ended run's save,
// and the backup holds the one before.
TEST(CrashDrill, SaveSurvivesACrash) {
    struct Case {
        const char* mode;
        int code;
        const char* when;
    };
    const Case cases[] = {{"1", 139, "after a crash (SIGSEGV)"}, {"die", 1, "after a fatal error"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TempDir dir;
        std::string output;
        auto frames = with(kDummyDrivers, {"TESSERA_RUN_FRAMES=20"});
        ASSERT_EQ(run_program(dir, rom_args(dir), frames, &output), 0) << output;
        std::string first = read_all(dir.file("saves/save.srm"));
        ASSERT_EQ(boot_counter(first), 1);
        ASSERT_EQ(run_program(dir, rom_args(dir), with(kDummyDrivers, {std::string("TESSERA_CRASH_TEST=") + c.mode}),
                              &output, 120),
                  c.code)
            << output;
        EXPECT_NE(output.find(std::string("[saves] battery RAM saved ") + c.when + ": saves/save.srm\n"),
                  std::string::npos)
            << output;
        std::string ended = read_all(dir.file("saves/save.srm"));
        ASSERT_EQ(ended.size(), 8192u);
        EXPECT_EQ(boot_counter(ended), 2);
        EXPECT_EQ(read_all(dir.file("saves/save.srm.bak")), first);
        ASSERT_EQ(run_program(dir, rom_args(dir), frames, &output), 0) << output;
        EXPECT_EQ(boot_counter(read_all(dir.file("saves/save.srm"))), 3);
    }
}

// A crash's message box as its process was handed it: the processes (the
// box's own and any it made) started in a folder, with the box's title and
// text.
struct CrashBox {
    std::vector<pid_t> pids;
    std::string title, text;
};

std::string real_path(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    std::string out = real ? real : "";
    free(real);
    return out;
}

CrashBox crash_box_in(const std::string& folder) {
    CrashBox box;
    std::vector<std::string> names;
    os_list_directory("/proc", &names);
    const std::string here = real_path(folder);
    for (const std::string& name : names) {
        if (name.empty() || !isdigit((unsigned char)name[0])) continue;
        // A process may end while it is read: what was read is all there is.
        std::string line;
        int fd = open(("/proc/" + name + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
        char chunk[4096];
        for (ssize_t n; fd >= 0 && (n = read(fd, chunk, sizeof chunk)) > 0;) line.append(chunk, (size_t)n);
        if (fd >= 0) close(fd);
        std::vector<std::string> args;
        for (size_t at = 0; at < line.size();) {
            size_t end = line.find('\0', at);
            if (end == std::string::npos) end = line.size();
            args.push_back(line.substr(at, end - at));
            at = end + 1;
        }
        if (args.size() != 4 || args[1] != "--show-crash-box" || real_path("/proc/" + name + "/cwd") != here) continue;
        box.pids.push_back((pid_t)std::stoi(name));
        box.title = args[2];
        box.text = args[3];
    }
    return box;
}

// A crash on a screen leaves a message box once the program has ended with
// the crash's status: the box says it was a crash, by which signal, and
// what the battery save could not keep, as the run's last line says it; it
// stays until the player closes it.
TEST_F(XvfbDisplay, ACrashShowsABoxNamingTheSignalAndTheBatterySaveItCouldNotMake) {
    const std::string crashed = "The program crashed (SIGSEGV, signal 11).";
    const struct {
        const char* what;
        const char* folder;  // a folder made at this name of the saves, or null
        std::string text;
    } cases[] = {
        {"the save made", nullptr, crashed},
        {"the save refused", "saves/save.srm",
         crashed + "\n\nBattery RAM could not be saved this run: not a regular file: saves/save.srm"},
        {"no backup made", "saves/save.srm.bak",
         crashed + "\n\nNo backup of battery RAM was made this run: cannot replace saves/save.srm.bak: Is a "
                   "directory; the save before it is kept as saves/save.srm.previous"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // A box left open by a failed case goes with it.
        struct CloseBox {
            std::string folder;
            ~CloseBox() {
                for (pid_t pid : crash_box_in(folder).pids) kill(pid, SIGKILL);
            }
        } close_box{dir.path};
        write_all(dir.file("config.ini"), "");
        ASSERT_TRUE(os_make_directory(dir.file("saves").c_str()));
        if (c.folder) {
            ASSERT_TRUE(os_make_directory(dir.file(c.folder).c_str()));
            write_all(dir.file(c.folder) + "/inside", "");
        }
        if (!c.folder || std::string(c.folder) != "saves/save.srm")
            write_all(dir.file("saves/save.srm"), battery_image(8192, 5));
        ChildProcess run = start_program(dir, rom_args(dir), env({"TESSERA_CRASH_TEST=1"}));
        EXPECT_EQ(run.wait(120), 139) << read_all(dir.file("output.txt"));
        CrashBox box;
        ASSERT_TRUE(wait_until([&] {
            box = crash_box_in(dir.path);
            return !box.pids.empty();
        }, 60)) << read_all(dir.file("output.txt"));
        EXPECT_EQ(box.title, kProgramWindow);
        EXPECT_EQ(box.text, c.text);
        XShownWindow shown = x_focus_window(display, kProgramWindow);
        ASSERT_NE(shown.id, 0u) << "no box on the screen";
        run_tool({"xdotool", "key", "Return"}, display);
        EXPECT_TRUE(wait_until([&] { return crash_box_in(dir.path).pids.empty(); }, 60)) << "the box did not close";
    }
}

// A last_run_report.json that is a link (into a synced folder, say) stays
// one: the file it leads to, made there by the first run, gets each run's
// report, and a crash's copy goes beside that file.
TEST(CrashDrill, ALinkedReportStaysALinkAndTheFileItLeadsToGetsTheReport) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("synced").c_str(), 0755), 0);
    const std::string link = dir.file("last_run_report.json"), report = dir.file("synced/last.json");
    ASSERT_EQ(symlink("synced/last.json", link.c_str()), 0);
    const struct {
        const char* env;
        int code;
        const char* reason;
        size_t copies;  // beside the report, after the run
    } runs[] = {
        {"TESSERA_RUN_FRAMES=2", 0, "\"atexit\"", 0},
        {"TESSERA_CRASH_TEST=1", 139, "\"signal\"", 1},
        {"TESSERA_CRASH_TEST=die", 1, "\"atexit\"", 2},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.env);
        std::string output;
        ASSERT_EQ(run_program(dir, rom_args(dir), with(kDummyDrivers, {run.env}), &output, 120), run.code) << output;
        char target[256] = {};
        EXPECT_EQ(readlink(link.c_str(), target, sizeof target - 1), (ssize_t)strlen("synced/last.json"))
            << "the link was replaced";
        EXPECT_STREQ(target, "synced/last.json");
        EXPECT_EQ(crash_report_values(report, {"reason"}), std::vector<std::string>{run.reason}) << output;
        std::vector<std::string> copies = crash_report_copies(dir.file("synced"));
        EXPECT_EQ(copies.size(), run.copies) << output;
        EXPECT_TRUE(crash_report_copies(dir).empty());
        // The copy of this run's crash holds its report.
        size_t same = 0;
        for (const std::string& copy : copies) same += read_all(dir.file("synced") + "/" + copy) == read_all(report);
        EXPECT_EQ(same, run.copies ? 1u : 0u);
        EXPECT_TRUE(temporaries_of(report).empty());
    }
}

}  // namespace
