// A state resumed through the program's own start-up (the Autosave,
// --resume-state) runs on exactly like the same state loaded during play
// and like the run that was never interrupted: the whole state the
// program saves at the end is the same, sound unit and CPU bridge
// included, on a plain, an SA-1 and a SuperFX cartridge.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/host/program_runner.h"
#include "tests/support/headless_machine.h"

namespace {

constexpr int kFramesBefore = 400;
constexpr int kFramesAfter = 200;
// Without an audio device the sound unit still runs, and the output ring,
// which no device then drains, holds the same samples in every run.
constexpr const char* kQuiet = "[General]\nDisableFrameDelay = 1\n[Sound]\nEnableAudio = 0\n";
constexpr const char* kAutosaveConfig = "[General]\nDisableFrameDelay = 1\nAutosave = 1\n[Sound]\nEnableAudio = 0\n";

struct ResumeRom {
    const char* name;
    const char* rom;  // below the test-ROM folder; null for the demo ROM
};

std::string rom_path(const ResumeRom& r) { return r.rom ? headless_rom_path(r.rom) : TESSERA_DEMO_ROM; }

std::vector<std::string> args_for(const TempDir& dir, const ResumeRom& r, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--config", dir.file("config.ini"), "--no-launcher"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(rom_path(r));
    return args;
}

// The path that ends the last line of the output that starts with the text
// ("" when none does).
std::string path_on_line(const TempDir& dir, const std::string& output, const std::string& text) {
    size_t line = output.rfind(text);
    if (line == std::string::npos) return "";
    size_t from = output.find(": ", line) + 2;
    std::string path = output.substr(from, output.find('\n', from) - from);
    return path[0] == '/' ? path : dir.path + "/" + path;
}

// Runs the frames with Autosave on and returns the state saved at the end.
std::string run_and_autosave(const TempDir& dir, const std::vector<std::string>& args, int frames,
                             std::string* path = nullptr) {
    std::string output;
    int code = run_program(dir, args, with(kDummyDrivers, {"TESSERA_RUN_FRAMES=" + std::to_string(frames)}), &output,
                           600);
    EXPECT_EQ(code, 0) << output;
    std::string saved = path_on_line(dir, output, "*** Saving ");
    EXPECT_FALSE(saved.empty()) << output;
    if (path) *path = saved;
    return read_all(saved);
}

// The first offset where the states differ; npos when they agree.
size_t first_difference(const std::string& a, const std::string& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        if (a[i] != b[i]) return i;
    return a.size() == b.size() ? std::string::npos : std::min(a.size(), b.size());
}

class StartupResume : public ::testing::TestWithParam<ResumeRom> {};

TEST_P(StartupResume, RunsOnLikeALoadInPlayAndTheUninterruptedRun) {
    const ResumeRom& r = GetParam();
    if (rom_path(r).empty()) GTEST_SKIP() << r.rom << " is not there";

    TempDir whole;
    write_all(whole.file("config.ini"), kAutosaveConfig);
    std::string uninterrupted = run_and_autosave(whole, args_for(whole, r), kFramesBefore + kFramesAfter);
    ASSERT_EQ(uninterrupted.compare(0, 7, "KXGUARD"), 0) << "no state, or one that names no game";

    TempDir autosaved;
    write_all(autosaved.file("config.ini"), kAutosaveConfig);
    std::string autosave_path;
    std::string midway = run_and_autosave(autosaved, args_for(autosaved, r), kFramesBefore, &autosave_path);
    ASSERT_FALSE(midway.empty());
    std::string after_autosave = run_and_autosave(autosaved, args_for(autosaved, r), kFramesAfter);

    TempDir named;
    write_all(named.file("config.ini"), kAutosaveConfig);
    write_all(named.file("mine.sav"), midway);
    std::string after_resume_state =
        run_and_autosave(named, args_for(named, r, {"--resume-state", named.file("mine.sav")}), kFramesAfter);

    // The same state in slot 3, loaded by the script before the first frame.
    TempDir in_play;
    write_all(in_play.file("load.txt"), "loadstate 3\n");
    std::vector<std::string> in_play_args = args_for(in_play, r, {"--script", in_play.file("load.txt")});
    write_all(in_play.file("config.ini"), kQuiet);
    std::string output;
    ASSERT_EQ(run_program(in_play, in_play_args, with(kDummyDrivers, {"TESSERA_RUN_FRAMES=1"}), &output, 600), 0)
        << output;
    std::string slot = path_on_line(in_play, output, "*** Loading slot 4");
    ASSERT_FALSE(slot.empty()) << output;
    write_all(slot, midway);
    write_all(in_play.file("config.ini"), kAutosaveConfig);
    std::string after_load_in_play = run_and_autosave(in_play, in_play_args, kFramesAfter);

    struct Resumed {
        const char* how;
        const std::string* state;
    };
    for (Resumed c : {Resumed{"the Autosave at start-up", &after_autosave},
                      Resumed{"--resume-state", &after_resume_state},
                      Resumed{"a load in play", &after_load_in_play}}) {
        size_t at = first_difference(*c.state, uninterrupted);
        EXPECT_EQ(at, std::string::npos) << c.how << ": the state differs from the uninterrupted run's at offset 0x"
                                         << std::hex << at;
    }
}

const ResumeRom kResumeRoms[] = {
    {"demo", nullptr},
    {"sa1", "sa1/speed_test_v51.sfc"},
    {"superfx", "peterlemon/superfx/GSUTest/GSUADD.sfc"},
};

INSTANTIATE_TEST_SUITE_P(Roms, StartupResume, ::testing::ValuesIn(kResumeRoms),
                         [](const ::testing::TestParamInfo<ResumeRom>& info) { return std::string(info.param.name); });

}  // namespace
