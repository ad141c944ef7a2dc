// The S-DSP output dump (TESSERA_DSPOUT) on the real program: every stereo
// frame the sound unit made from the second frame on, however fast the run
// goes and whatever the sound device took; after a state load what the
// loaded state makes and nothing of the output it had queued; a dump that
// cannot be written is said and ends the run with status 1.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "runtime/common/os.h"
#include "tests/host/program_runner.h"

namespace {

// A frame grants the sound unit 17,088 cycles, a stereo frame every 32 of
// them, 4 bytes each: the demo's frames never run long.
constexpr size_t kBytesPerFrame = 17088 / 32 * 4;

constexpr const char* kUnpaced = "[General]\nDisableFrameDelay = 1\n";

// Runs the demo for frames with the dump switched to path; the exit code.
int run_dumping(const TempDir& dir, const std::string& config, int frames, const std::string& path,
                std::vector<std::string> extra, std::string* output) {
    write_all(dir.file("config.ini"), config);
    std::vector<std::string> args = rom_args(dir);
    args.insert(args.begin(), extra.begin(), extra.end());
    return run_program(
        dir, args,
        with(kDummyDrivers, {"TESSERA_RUN_FRAMES=" + std::to_string(frames), "TESSERA_DSPOUT=" + path}), output,
        600);
}

bool has_sound(const std::string& dump) {
    for (char c : dump)
        if (c != 0) return true;
    return false;
}

// Paced, the device takes the output as it is made; unpaced, the run
// outgoes it and the output ring fills; without a device nothing takes any;
// the look-ahead frames of run-ahead are taken back, and their sound too.
TEST(DspOutputDumpProgram, HoldsEveryFrameMadeWhateverTheDeviceTakes) {
    struct Case {
        const char* label;
        const char* config;
    };
    const Case cases[] = {
        {"paced", "[General]\n"},
        {"unpaced", kUnpaced},
        {"no sound device", "[General]\nDisableFrameDelay = 1\n[Sound]\nEnableAudio = 0\n"},
        {"run-ahead", "[General]\nDisableFrameDelay = 1\nRunAhead = 2\n"},
    };
    constexpr int kFrames = 120;
    std::string first;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        std::string output;
        ASSERT_EQ(run_dumping(dir, c.config, kFrames, dir.file("dsp.raw"), {}, &output), 0) << output;
        const std::string dump = read_all(dir.file("dsp.raw"));
        EXPECT_EQ(dump.size(), (kFrames - 1) * kBytesPerFrame) << "frames 2 to " << kFrames;
        EXPECT_TRUE(has_sound(dump)) << "the demo's music is in the dump";
        if (first.empty()) first = dump;
        else EXPECT_TRUE(dump == first) << "the same frames as the paced run's";
    }
}

// The state is one the demo saved 150 frames in: its output ring is
// further on than the run that loads it, full of what came before.
TEST(DspOutputDumpProgram, AfterAStateLoadItHoldsWhatTheLoadedStateMakes) {
    TempDir saved;
    std::string output;
    ASSERT_EQ(run_dumping(saved, "[General]\nDisableFrameDelay = 1\nAutosave = 1\n", 150, "", {}, &output), 0)
        << output;
    const std::string state = read_all(saved.file("saves/autosave.sav"));
    ASSERT_GT(state.size(), 131072u) << output;

    // Loaded in play, before the 21st frame...
    TempDir loaded;
    ASSERT_TRUE(os_make_directory(loaded.file("saves").c_str()));
    write_all(loaded.file("saves/save0.sav"), state);
    write_all(loaded.file("load.txt"), "wait 20\nloadstate 0\n");
    constexpr int kFrames = 200;
    ASSERT_EQ(run_dumping(loaded, kUnpaced, kFrames, loaded.file("dsp.raw"), {"--script", loaded.file("load.txt")},
                          &output),
              0)
        << output;
    ASSERT_NE(output.find("*** Loading slot 1: saves/save0.sav"), std::string::npos) << output;
    const std::string in_play = read_all(loaded.file("dsp.raw"));
    EXPECT_EQ(in_play.size(), (kFrames - 1) * kBytesPerFrame) << "frames 2 to " << kFrames << ", nothing more";

    // ...and at the start: from its second frame on the sound is the same.
    TempDir resumed;
    write_all(resumed.file("resume.sav"), state);
    constexpr int kResumedFrames = kFrames - 20;
    ASSERT_EQ(run_dumping(resumed, kUnpaced, kResumedFrames, resumed.file("dsp.raw"),
                          {"--resume-state", resumed.file("resume.sav")}, &output),
              0)
        << output;
    const std::string at_start = read_all(resumed.file("dsp.raw"));
    ASSERT_EQ(at_start.size(), (kResumedFrames - 1) * kBytesPerFrame);
    ASSERT_TRUE(has_sound(at_start));
    ASSERT_GE(in_play.size(), at_start.size());
    EXPECT_TRUE(in_play.compare(in_play.size() - at_start.size(), at_start.size(), at_start) == 0)
        << "the run that loaded the state in play ends with the sound the state makes";
}

bool is_character_device(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISCHR(st.st_mode);
}

// A full disk at the run's only write and at one in its course, a file
// that cannot be made, and the frame dump failing too: said once each, and
// the run's last line and status say the dump could not be written.
TEST(DspOutputDumpProgram, ADumpThatCannotBeWrittenEndsTheRunWithStatusOne) {
    if (!is_character_device("/dev/full")) GTEST_SKIP() << "no /dev/full";
    struct Case {
        const char* label;
        std::string path;  // "@" is the test folder
        int frames;
        std::vector<std::string> extra;
        std::string said;
        std::string last;
    };
    const std::string full = "[dspout] cannot write /dev/full: No space left on device; the S-DSP output dump is off";
    const std::string only_dsp = "exit status 1: the S-DSP output dump could not be written (see above)";
    const Case cases[] = {
        {"the run's only write", "/dev/full", 2, {}, full, only_dsp},
        {"a write in the run", "/dev/full", 30, {}, full, only_dsp},
        {"no folder", "@/gone/dsp.raw", 10, {},
         "[dspout] cannot open @/gone/dsp.raw: No such file or directory; the S-DSP output dump is off", only_dsp},
        {"with the frame dump", "/dev/full", 10, {"--framedump", "@/frames"}, full,
         "exit status 1: the frame dump and the S-DSP output dump could not be written (see above)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        auto here = [&](std::string text) {
            for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir.path);
            return text;
        };
        write_all(dir.file("frames"), "the player's file");
        std::vector<std::string> extra;
        for (const std::string& e : c.extra) extra.push_back(here(e));
        std::string output;
        EXPECT_EQ(run_dumping(dir, kUnpaced, c.frames, here(c.path), extra, &output), 1) << output;
        const std::string said = here(c.said);
        EXPECT_NE(output.find(said), std::string::npos) << output;
        EXPECT_EQ(output.find("[dspout]"), output.rfind("[dspout]")) << "said once\n" << output;
        EXPECT_NE(last_line(output).find(c.last), std::string::npos) << output;
        EXPECT_NE(output.find("exit: RUN_FRAMES reached after " + std::to_string(c.frames) + " frames"),
                  std::string::npos)
            << "the frames run on\n" << output;
    }
}

}  // namespace
