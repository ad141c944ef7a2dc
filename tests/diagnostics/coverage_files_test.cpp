// Checkpoints and the journal as other programs read them: valid JSON,
// rising sequence numbers, atomic replacement under a reader and a kill,
// and failures that keep the previous checkpoint.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/common/fnv1a.h"
#include "runtime/common/frame_count.h"
#include "runtime/cpu/cpu.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/snes.h"
#include "tests/diagnostics/coverage_fixture.h"
#include "tests/support/child_process.h"

namespace {

using CoverageFiles = CoverageCase;

// Capture on, the paths made, and the set-up line swallowed.
std::string start_capture(const char* title = "t") {
    CoverageCase::capture_on();
    // GoogleTest allows one stderr capture at a time and aborts on a second, so this helper must
    // not be called while a case holds its own capture open.
    testing::internal::CaptureStderr();
    std::string path = coverage_export_path(title);
    testing::internal::GetCapturedStderr();
    return path;
}

// Returns what the checkpoint printed, so an empty string means it was silent. A case that already
// has stderr captured calls coverage_checkpoint directly, because two captures cannot be open at
// once.
std::string checkpoint_now(const char* title = "t") {
    testing::internal::CaptureStderr();
    coverage_checkpoint(title);
    return testing::internal::GetCapturedStderr();
}

// When the reading does not hold exactly one sequence line, fact returns text such as "(0 lines)"
// and stoull throws on the bracket, so the case fails instead of comparing a made-up number.
uint64_t sequence_of(const std::string& facts_text) { return std::stoull(fact(facts_text, "sequence")); }

TEST_F(CoverageFiles, EmptyCaptureIsAValidCheckpoint) {
    std::string path = start_capture();
    EXPECT_EQ(checkpoint_now(), "");
    std::string read = python_reads({"checkpoint", path});
    for (const char* key : {"total_tier_hits", "distinct_sites", "overflowed_tuples", "journal_write_failures",
                            "ram_routines_overflow", "dropped_cost_samples"})
        EXPECT_EQ(fact(read, key), "0") << key;
    EXPECT_TRUE(facts(read, "site").empty());
    EXPECT_TRUE(facts(read, "routine").empty());
    EXPECT_TRUE(facts(read, "cost").empty());
    EXPECT_EQ(fact(read, "identity.rom_sha256"), kTestRomSha);
    EXPECT_EQ(fact(read, "identity.mapper"), "lorom");
    EXPECT_EQ(fact(read, "capture_id"), g_coverage_capture_id);
    EXPECT_TRUE(temporaries_of(path).empty());

    // Nothing without capture or without an identity.
    coverage_set_identity("", nullptr, nullptr, nullptr);
    // The attempts that follow share this one path, through the variable or as the argument, so
    // the single check at the end covers them together.
    std::string none = temp.file("none.json");
    setenv("TESSERA_TIER2_MANIFEST", none.c_str(), 1);
    EXPECT_EQ(checkpoint_now(), "");
    // The identity goes back first, so that capture being off is what holds the next checkpoint
    // back.
    coverage_set_identity(kTestRomSha, "main", "", "lorom");
    coverage_configure(0, -1, 0);
    EXPECT_EQ(checkpoint_now(), "");
    // Called directly with a path, to show that the write makes no file either while capture is
    // off.
    coverage_write_checkpoint(none.c_str(), "t");
    EXPECT_FALSE(os_file_exists(none.c_str()));
}

// Each run's checkpoint has a name of its own, so what a run cut short in
// its write left is replaced by no later one: the next capture into the
// folder removes it, and one at a fixed path its own; other files stay,
// the last version's six-letter temporaries among them (no name tells
// them from a word).
TEST_F(CoverageFiles, TheNextCaptureRemovesWhatAnInterruptedCheckpointLeft) {
    struct Case {
        const char* label;
        bool fixed_path;
    };
    for (const Case& c : {Case{"the title's folder", false}, Case{"a fixed path", true}}) {
        SCOPED_TRACE(c.label);
        // "cov" is the folder the fixture puts in TESSERA_COVERAGE_DIR and "t" is the title
        // start_capture passes by default, so the leftovers are planted where the capture will
        // work.
        std::string folder = temp.file(c.fixed_path ? "fixed" : "cov/t");
        ASSERT_TRUE(os_make_directories(folder.c_str()));
        // At a fixed path the leftover belongs to the same final name the new capture uses. In the
        // title's folder it belongs to another run's checkpoint, so removal there has to go by the
        // form of the name.
        const std::string left = folder + "/" + temporary_name_of(c.fixed_path ? "manifest.json" : "t_1_p2_s3.json");
        const std::string last_version = c.fixed_path ? "/manifest.json.Ab12Cd.tmp" : "/t_1_p2_s3.json.Ab12Cd.tmp";
        // Near misses that removal must leave alone: a temporary of a text file, a .tmp with no
        // middle part, and a temporary whose final name lacks the _s3 part and is not
        // manifest.json either.
        const std::string others[] = {folder + "/notes.txt.Ab12Cd.tmp", folder + "/notes.json.tmp",
                                      folder + "/" + temporary_name_of("t_1_p2.json"), folder + last_version};
        std::string error;
        ASSERT_TRUE(os_write_file_atomic(left.c_str(), "cut short", 9, &error)) << error;
        for (const std::string& other : others)
            ASSERT_TRUE(os_write_file_atomic(other.c_str(), "other", 5, &error)) << error;
        if (c.fixed_path) setenv("TESSERA_TIER2_MANIFEST", (folder + "/manifest.json").c_str(), 1);
        std::string path = start_capture();
        EXPECT_EQ(checkpoint_now(), "");
        EXPECT_FALSE(os_file_exists(left.c_str()));
        for (const std::string& other : others) EXPECT_TRUE(os_file_exists(other.c_str())) << other;
        EXPECT_TRUE(os_is_regular_file(path.c_str()));
        unsetenv("TESSERA_TIER2_MANIFEST");
        // The next row needs a capture of its own. With capture off and the identity set again,
        // the next coverage_export_path prepares a new path instead of keeping this one.
        coverage_configure(0, -1, 0);
        coverage_set_identity(kTestRomSha, "main", "", "lorom");
    }
}

TEST_F(CoverageFiles, CheckpointRowsHoldEveryTable) {
    // The 0xFF byte is not valid UTF-8 by itself. It has to come out as an underscore, or the JSON
    // reader would refuse the file.
    coverage_set_identity(kTestRomSha, "mod\xFFule", "pd", "sa1");
    coverage_set_generation_digest("gd");
    // Replacement goes byte by byte: each quote becomes one underscore, the two bytes of the
    // accented letter become two and the backslash one, which gives "Odd _title_ ___".
    std::string path = start_capture("Odd \"title\" \xC3\xA9\\");
    memset(g_snes->ram, 0, sizeof g_snes->ram);
    // The routine at 0x7E2000 is read from offset 0x2000 of work RAM. The cast wraps at 256, so
    // the 512 bytes run 00 to FF twice, as the expected hex below does with i & 0xFF.
    for (uint32_t i = 0; i < 512; i++) g_snes->ram[0x2000 + i] = (uint8_t)i;
    g_frame_counter = 12;
    // The third argument packs the processor flags: 6 is binary 110, which reads back as M1, X0
    // and a following 1. The last argument picks the reason, where 3 gives call_gap, 4 goto_gap
    // and 9 indirect_dispatch.
    coverage_note_gap(0x80ABCD, 0x7E2000, 6, 3);
    coverage_note_gap(0x80ABCD, 0x7E2000, 6, 3);
    // The targets of this gap and the next are not in work RAM, so they add sites but no routine
    // row, and one routine is expected beside three sites.
    coverage_note_gap(0x008010, 0x00C000, 1, 4);
    coverage_note_gap(0x008020, 0x00C100, 0, 9);
    coverage_record_cost_sa1(1, 0x008000, 2, 0, 3);
    coverage_record_cost(0x808000, 3, 1, 2);
    coverage_record_cost(0x808000, 3, 1, 6);
    // Cleared before the checkpoint is written, so the 12s expected in the rows must come from the
    // moment the gap was noted and not from the moment of writing.
    g_frame_counter = 0;
    EXPECT_EQ(checkpoint_now("Odd \"title\" \xC3\xA9\\"), "");
    std::string read = python_reads({"checkpoint", path});

    EXPECT_EQ(fact(read, "title"), "Odd _title_ ___");
    EXPECT_EQ(fact(read, "identity.module_id"), "mod_ule");
    EXPECT_EQ(fact(read, "identity.program_digest"), "pd");
    EXPECT_EQ(fact(read, "identity.generation_digest"), "gd");
    EXPECT_EQ(fact(read, "identity.build_digest"), g_coverage.identity.build_digest);
    EXPECT_EQ(fact(read, "distinct_sites"), "3");
    std::vector<std::string> sites = facts(read, "site");
    ASSERT_EQ(sites.size(), 3u);
    // Taken from the table because the sequence does not start again with each capture, so its
    // value depends on the cases that ran earlier.
    uint64_t s1 = coverage_site(0)->sequence;
    EXPECT_EQ(sites[0], "0x80ABCD 0x7E2000 M1X0 1 call_gap exact_entry_unavailable 2 " + std::to_string(s1) +
                            " 12 12");
    // The comparison stops after 35 characters, at the first letter of the field after the reason,
    // which leaves out the sequence number. The next row has a longer reason and stops at 44.
    EXPECT_EQ(sites[1].substr(0, 35), "0x008010 0x00C000 M0X1 0 goto_gap e");
    EXPECT_EQ(sites[2].substr(0, 44), "0x008020 0x00C100 M0X0 0 indirect_dispatch e");

    std::vector<std::string> routines = facts(read, "routine");
    ASSERT_EQ(routines.size(), 1u);
    std::string hex;
    for (int i = 0; i < 512; i++) {
        char two[3];
        snprintf(two, sizeof two, "%02X", i & 0xFF);
        hex += two;
    }
    char hash[16];
    snprintf(hash, sizeof hash, "0x%08X", fnv1a32(g_snes->ram + 0x2000, 512));
    EXPECT_EQ(routines[0], "0x7E2000 " + std::string(hash) + " M1X0 1 2 false 0x80ABCD 512 false 12 " + hex);

    std::vector<std::string> costs = facts(read, "cost");
    ASSERT_EQ(costs.size(), 2u);
    // Sorting frees the checks from the order in which the table gives its cells; "sa1" then comes
    // before "snes_cpu".
    std::sort(costs.begin(), costs.end());
    EXPECT_EQ(costs[0], "sa1 0x008000 M1X0 0 0 1 3");
    // Two records for the same address and flags share one cell: a count of 2 and a sum of 2 + 6 =
    // 8.
    EXPECT_EQ(costs[1], "snes_cpu 0x808000 M1X1 1 0 2 8");
}

TEST_F(CoverageFiles, SequencesRiseAcrossCheckpointsAndJournalLines) {
    std::string path = start_capture();
    checkpoint_now();
    uint64_t first = sequence_of(python_reads({"checkpoint", path}));
    testing::internal::CaptureStderr();
    coverage_note_gap(0x8000, 0x9000, 0, 3);
    coverage_note_gap(0x8000, 0x9000, 0, 3);  // seen again: no new line
    coverage_note_gap(0x8003, 0xA000, 0, 3);
    testing::internal::GetCapturedStderr();
    checkpoint_now();
    uint64_t second = sequence_of(python_reads({"checkpoint", path}));
    // Journal lines are buffered, so the file is closed before Python reads it.
    coverage_close_journal();

    std::vector<std::string> lines = facts(python_reads({"journal", g_coverage_journal_path}), "line");
    ASSERT_EQ(lines.size(), 2u);
    // The repeated gap takes a number but writes no line. The two lines therefore carry first + 1
    // and first + 3, and the checkpoint takes first + 4, so the loop asks for rising numbers and
    // not for consecutive ones.
    uint64_t previous = first;
    for (const std::string& line : lines) {
        unsigned long long header = 0, row = 0;
        char id[160] = "";
        // The starred fields are skipped and do not count towards the result, so a full match
        // returns 3. The width of 159 leaves room for the terminator in id.
        ASSERT_EQ(sscanf(line.c_str(), "%llu %llu %*s %*s call_gap %159s", &header, &row, id), 3) << line;
        EXPECT_EQ(header, row) << line;
        EXPECT_GT(header, previous);
        EXPECT_STREQ(id, g_coverage_capture_id);
        previous = header;
    }
    EXPECT_EQ(second, first + 4) << "three observations, then the checkpoint's own number";

    // The next capture: a new journal file; the sequence goes on.
    coverage_set_identity(kTestRomSha, "main", "", "lorom");
    std::string next = start_capture();
    EXPECT_NE(next, path);
    checkpoint_now();
    // Neither closing the journal nor preparing the new capture takes a number, so the new
    // checkpoint follows directly on the last one.
    EXPECT_EQ(sequence_of(python_reads({"checkpoint", next})), second + 1);
}

TEST_F(CoverageFiles, JournalThatCannotOpenCountsEveryDiscovery) {
    std::string folder = temp.file("journal-dir");
    ASSERT_TRUE(os_make_directory(folder.c_str()));
    std::string pipe = temp.file("journal-pipe");
    // Opening a pipe for writing normally waits until a reader appears. A non-blocking open fails
    // at once instead, which lets the pipe be handled like the folder.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // A folder, and a pipe no one reads (which must not stall the run).
    for (const std::string& blocked : {folder, pipe}) {
        SCOPED_TRACE(blocked);
        setenv("TESSERA_TIER2_JOURNAL", blocked.c_str(), 1);
        coverage_set_identity(kTestRomSha, "main", "", "lorom");
        std::string path = start_capture();
        // start_capture has already swallowed its own output, so a message caught here comes from
        // noting the gaps or from the checkpoint, not from the set-up.
        testing::internal::CaptureStderr();
        coverage_note_gap(0x8000, 0x9000, 0, 3);
        coverage_note_gap(0x8003, 0xA000, 0, 3);
        coverage_checkpoint("t");
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, "[coverage] cannot open journal: " + blocked + "\n") << "reported once";
        EXPECT_EQ(coverage_journal_failed(), 1);
        EXPECT_EQ(fact(python_reads({"checkpoint", path}), "journal_write_failures"), "3");
        // Without this the second pass would find both sites already known, and a site seen again
        // is not a new discovery for the journal.
        coverage_reset_tables();
    }
}

TEST_F(CoverageFiles, VerboseNamesTheCheckpoint) {
    setenv("TESSERA_TIER2_VERBOSE", "1", 1);
    std::string path = start_capture();
    coverage_configure(0, -1, 1);  // read the switch again
    EXPECT_EQ(checkpoint_now(), "[tier2] per-run coverage manifest: " + path + "\n");
}

TEST_F(CoverageFiles, ReaderNeverSeesAPartialCheckpoint) {
    std::string path = start_capture();
    // A capture worth reading: some sites and a spread of cost cells.
    testing::internal::CaptureStderr();
    for (uint32_t i = 0; i < 20; i++) coverage_note_gap(0x8000 + i * 4, 0x9000 + i, 0, 3);
    testing::internal::GetCapturedStderr();
    for (uint32_t i = 0; i < 100; i++) coverage_record_cost(0x8000 + i, 0, 0, 2);
    checkpoint_now();
    std::string stop = temp.file("stop");
    std::string ready = temp.file("ready");
    std::string out = temp.file("reader.txt");
    ChildSpec spec;
    spec.args = {TESSERA_PYTHON, TESSERA_COVERAGE_JSON, "poll", path, stop, ready};
    spec.out = out;
    ChildProcess reader;
    std::string why;
    ASSERT_TRUE(reader.start(spec, &why)) << why;
    // The reader's first whole read, before the writing starts.
    for (int i = 0; i < 1000 && !os_file_exists(ready.c_str()); i++) os_sleep_ms(10);
    ASSERT_TRUE(os_file_exists(ready.c_str()));
    testing::internal::CaptureStderr();
    for (int i = 0; i < 1000; i++) {
        // A new address each time adds a cell, so successive files differ in content and grow; a
        // mixture of two would not pass for a whole one.
        coverage_record_cost(0x10000 + (uint32_t)i, 0, 0, 1);
        coverage_checkpoint("t");
    }
    std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(os_write_file_atomic(stop.c_str(), "", 0, nullptr));
    int code = reader.wait();
    EXPECT_EQ(said, "");
    std::vector<uint8_t> text;
    os_read_file(out.c_str(), 256u << 20, &text, nullptr);
    std::string report(text.begin(), text.end());
    EXPECT_EQ(code, 0) << report;
    EXPECT_EQ(report.rfind("reads ", 0), 0u) << report;
    // A reader that never got a whole file would also report no bad one, so a count of zero must
    // fail.
    EXPECT_NE(report, "reads 0\n") << "the reader read nothing";
}

TEST_F(CoverageFiles, KillDuringCheckpointsLeavesTheLastWholeOne) {
    std::string path = start_capture();
    checkpoint_now();
    ChildProcess writer;
    // The forked child inherits the prepared capture, so it replaces the same file the parent has
    // just written. Its loop has no end, and the kill is what stops it.
    ASSERT_TRUE(writer.start_forked([] {
        if (!freopen("/dev/null", "w", stderr)) return 120;
        for (uint32_t i = 0;; i++) {
            // The mask gives 65,536 different addresses before any repeats, so the file gains a
            // cell with each pass for as long as this case runs.
            coverage_record_cost(0x8000 + (i & 0xFFFF), 0, 0, 1);
            coverage_checkpoint("t");
        }
    }));
    // Let it replace the file a good many times (on a busy machine that can
    // take a while), then stop it dead in the middle of a later write.
    bool grown = false;
    for (int i = 0; i < 60000 && !grown; i++) {
        struct stat st;
        // The first checkpoint holds empty tables and is small. Passing 20,000 bytes takes many
        // added cells, and so many replacements.
        grown = stat(path.c_str(), &st) == 0 && st.st_size > 20000;
        if (!grown) usleep(1000);
    }
    usleep(20000);
    // SIGKILL cannot be caught, so no clean-up runs in the child. It is sent even when the file
    // never grew, and the failure is reported afterwards, so the endless writer is not left
    // running.
    writer.signal(SIGKILL);
    EXPECT_EQ(writer.wait(), 128 + SIGKILL);
    EXPECT_TRUE(grown) << "the writer's checkpoint never passed 20,000 bytes in 60 s";
    std::string read = python_reads({"checkpoint", path});
    // The parent recorded no costs, so cost rows in the file can only have come from the child.
    EXPECT_GT(facts(read, "cost").size(), 1u) << "the writer's checkpoints replaced the first";
}

TEST_F(CoverageFiles, ReadOnlyFolderKeepsTheFirstCheckpointAndTheRunGoesOn) {
    std::string path = start_capture();
    checkpoint_now();
    std::string first = python_reads({"checkpoint", path});
    std::string folder = path.substr(0, path.rfind('/'));
    std::string said = temp.file("said.txt");
    // The two outer folders are opened for passage so that the unprivileged user can reach the
    // checkpoint's folder. The refusal then comes from that folder alone, which is readable but
    // not writable.
    ASSERT_EQ(chmod(temp.path.c_str(), 0755), 0);
    ASSERT_EQ(chmod(temp.file("cov").c_str(), 0755), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    ChildProcess run;
    ASSERT_TRUE(run.start_forked([&] {
        // The output file is opened before the change of user, since afterwards the child could no
        // longer create it in a folder that belongs to root.
        if (!freopen(said.c_str(), "w", stderr)) return 120;
        // Root writes into read-only folders: the run drops to nobody.
        if (geteuid() == 0 && setuid(65534) != 0) return 121;
        coverage_note_gap(0x8000, 0x9000, 0, 3);
        coverage_checkpoint("t");
        // A second gap and checkpoint after the failed one show that recording continues. The
        // child returns 0 when this second site exists with one hit, and 122 otherwise.
        coverage_note_gap(0x8003, 0xA000, 0, 3);
        coverage_checkpoint("t");
        fflush(stderr);
        return coverage_site(1) && coverage_site(1)->observed_hits == 1 ? 0 : 122;
    }));
    int code = run.wait();
    // Permissions are restored before the ASSERT, which may leave the function early; files in a
    // read-only folder could not be removed afterwards.
    chmod(folder.c_str(), 0755);
    ASSERT_NE(code, 121) << "cannot run as another user here";
    EXPECT_EQ(code, 0) << "the run went on";
    std::vector<uint8_t> bytes;
    os_read_file(said.c_str(), 256u << 20, &bytes, nullptr);
    std::string text(bytes.begin(), bytes.end());
    std::string message = "[coverage] cannot write checkpoint: cannot create a temporary beside " + path +
                          ": Permission denied\n";
    EXPECT_NE(text.find(message), std::string::npos) << text;
    EXPECT_EQ(python_reads({"checkpoint", path}), first);
}

TEST_F(CoverageFiles, ScheduleFlushesEachSecondAndCheckpointsEveryFive) {
    coverage_periodic();  // off: nothing, not even the clock
    std::string path = start_capture();
    testing::internal::CaptureStderr();
    coverage_note_gap(0x8000, 0x9000, 0, 3);
    // Taken before the call that sets the schedule's clock: the checks
    // after it can take their time on a loaded machine.
    uint64_t start = os_monotonic_ms();
    coverage_periodic();
    // The journal is still open here, so its line can be seen by another program only because the
    // call flushed it.
    EXPECT_EQ(facts(python_reads({"journal", g_coverage_journal_path}), "line").size(), 1u)
        << "the first call flushes the journal";
    EXPECT_FALSE(os_file_exists(path.c_str())) << "and takes its time as the last checkpoint";
    while (!os_file_exists(path.c_str()) && os_monotonic_ms() - start < 10000) {
        coverage_periodic();
        os_sleep_ms(20);
    }
    testing::internal::GetCapturedStderr();
    uint64_t waited = os_monotonic_ms() - start;
    EXPECT_TRUE(os_file_exists(path.c_str()));
    // The bound sits a second below the five-second schedule, to allow for timing slack while
    // still catching a checkpoint made too early.
    EXPECT_GE(waited, 4000u);
    python_reads({"checkpoint", path});
}

// The execution-share section of the post-mortem report as JSON, by the
// CPU cycle count.
std::string share_with(uint64_t cpu_cycles) {
    g_snes->cpu_state.cpu_cycles = cpu_cycles;
    ReportWriter w;
    report_to_memory(&w);
    coverage_write_execution_share(&w);
    return report_text(&w);
}

TEST(CoverageShare, PercentagesOfTheCpuCycles) {
    install_coverage_machine();
    // This case does not use the fixture, so nothing restores the shared machine for it. The
    // counters are saved here and put back at the end, with the other fields set to zero.
    const CpuCounters saved = g_snes->cpu_counters;
    g_snes->cpu_counters.instructions = 400;
    g_snes->cpu_counters.cycles = 1000;
    const uint64_t interp = 1000;
    struct Case {
        uint64_t cpu_cycles;
        const char* interp_pct;
        const char* aot_pct;
    };
    // The interpreter's share is interp over the CPU cycles, and the rest goes to the other
    // figure: 1000 of 3000 gives 33.3333 and 66.6667. Zero cycles must give zeros and no division,
    // and 1000 against 500 is held at 100.
    const Case cases[] = {
        {0, "0.0000", "0.0000"},
        {interp * 4, "25.0000", "75.0000"},
        {interp * 2, "50.0000", "50.0000"},
        {interp * 3, "33.3333", "66.6667"},
        {interp / 2, "100.0000", "0.0000"},
    };
    g_frame_counter = 42;
    g_snes->cpu_state.master_clock = 123456;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cpu_cycles);
        std::string section = share_with(c.cpu_cycles);
        char expected[512];
        snprintf(expected, sizeof expected,
                 "  \"execution_share\": {\"frame\": 42, \"interp_insns\": %llu, \"interp_cycles\": %llu, "
                 "\"cpu_cycles\": %llu, \"master_cycles\": 123456, \"interp_cycle_pct\": %s, \"aot_cycle_pct\": %s},\n",
                 400ull, (unsigned long long)interp,
                 (unsigned long long)c.cpu_cycles, c.interp_pct, c.aot_pct);
        EXPECT_EQ(section, expected);
        // The section is one member of a larger object and ends in a comma and a newline. Dropping
        // those two characters and adding braces makes a document json.loads can accept.
        std::string object = "{" + section.substr(0, section.size() - 2) + "}";
        std::string out;
        EXPECT_EQ(os_run_capture({TESSERA_PYTHON, "-c", "import json,sys; json.loads(sys.argv[1])", object}, &out), 0);
    }
    g_frame_counter = 0;
    g_snes->cpu_state.master_clock = 0;
    g_snes->cpu_state.cpu_cycles = 0;
    g_snes->cpu_counters = saved;
}

}  // namespace
