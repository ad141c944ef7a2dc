// The in-game launcher: which changes make a running game restart, and the
// run around a launcher that resumes, quits, has no window or returns
// another ROM.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "host/host_config.h"
#include "host/host_state.h"
#include "host/launcher_contract.h"
#include "host/overlay.h"
#include "runtime/common/os.h"
#include "tests/support/headless_machine.h"
#include "tests/support/cwd_guard.h"
#include "tests/support/temp_dir.h"

namespace {

// Checks the in-game launcher in two halves. The first hands ingame_launcher_restart_reason a
// config before and after, two ROM paths and a mods snapshot, and expects the reason for a restart
// or null. The second runs overlay_ingame_launcher_run on a booted demo with a fake launcher
// behind the launcher ops, then looks at the running flag, the config, the relaunch request and
// the saved state. Both work on real files in a temporary directory, and both set host globals
// that they put back at the end.
void write_file(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// Null leaves the snapshot as constructed, which stands for an absent file; an empty string would
// instead give a present file with no bytes. The terminating zero is not part of the bytes.
IngameFileSnapshot snapshot_of(const char* bytes) {
    IngameFileSnapshot s;
    if (bytes) {
        s.present = true;
        s.bytes.assign(bytes, bytes + strlen(bytes));
    }
    return s;
}

// A null reason means the game goes on without a restart, and EXPECT_STREQ takes two nulls as
// equal but null and a text as different. Rows with two causes at once fix which one is named: the
// ROM before the audio, the audio rate before the self-test.
TEST(IngameLauncherRestart, DecisionTable) {
    TempDir dir;
    std::string rom = dir.file("game.sfc"), copy = dir.file("copy.sfc"), other = dir.file("other.sfc");
    write_file(rom, "ROM BYTES");
    write_file(copy, "ROM BYTES");
    // As long as the first ROM and different only in its last byte, so comparing sizes would not
    // tell them apart.
    write_file(other, "ROM BYTEZ");
    std::string mods = dir.file("state.toml");
    // Never written, so that reading it fails.
    std::string missing = dir.file("missing.sfc");

    struct Case {
        const char* what;
        std::function<void(HostConfig*)> change;
        std::string returned;
        const char* mods_before;  // null: the file was absent
        const char* mods_now;     // null: the file is absent
        bool use_mods;
        bool selftest;
        const char* reason;
    } cases[] = {
        {"volume and frame blend only", [](HostConfig* c) { c->volume = 20, c->frame_blend = 1; }, "", nullptr,
         nullptr, false, false, nullptr},
        {"audio rate", [](HostConfig* c) { c->audio_freq = 32000; }, "", nullptr, nullptr, false, false,
         "the audio rate"},
        {"audio output", [](HostConfig* c) { c->enable_audio = 0; }, "", nullptr, nullptr, false, false,
         "audio output"},
        {"output method", [](HostConfig* c) { c->output_method = 2; }, "", nullptr, nullptr, false, false,
         "the renderer"},
        {"renderer name", [](HostConfig* c) { snprintf(c->renderer, sizeof c->renderer, "software"); }, "", nullptr,
         nullptr, false, false, "the renderer"},
        {"same ROM under another path", nullptr, copy, nullptr, nullptr, false, false, nullptr},
        {"same path text", nullptr, rom, nullptr, nullptr, false, false, nullptr},
        {"a ROM with other bytes", nullptr, other, nullptr, nullptr, false, false, "a different ROM"},
        {"an unreadable ROM", nullptr, missing, nullptr, nullptr, false, false, "a different ROM"},
        {"the ROM is named before the audio", [](HostConfig* c) { c->enable_audio = 0; }, other, nullptr, nullptr,
         false, false, "a different ROM"},
        {"mods file unchanged", nullptr, "", "a = 1\n", "a = 1\n", true, false, nullptr},
        {"mods file written", nullptr, "", nullptr, "a = 1\n", true, false, "the mods"},
        {"mods file removed", nullptr, "", "a = 1\n", nullptr, true, false, "the mods"},
        {"mods file changed", nullptr, "", "a = 1\n", "a = 2\n", true, false, "the mods"},
        {"mods not in use", nullptr, "", nullptr, "a = 2\n", false, false, nullptr},
        {"self-test restart", nullptr, "", nullptr, nullptr, false, true, "the self-test"},
        {"the audio rate is named before the self-test", [](HostConfig* c) { c->audio_freq = 22050; }, "", nullptr,
         nullptr, false, true, "the audio rate"},
    };
    for (const Case& c : cases) {
        HostConfig before = {};
        before.enable_audio = 1;
        before.audio_freq = 48000;
        snprintf(before.renderer, sizeof before.renderer, "auto");
        // Copied before the row's change is applied, so the two configs differ in nothing else: in
        // the audio rate row, 48000 against 32000.
        HostConfig after = before;
        if (c.change) c.change(&after);
        // Drops what the row before left: "mods file removed" follows a row that wrote the file
        // and needs it gone.
        remove(mods.c_str());
        if (c.mods_now) write_file(mods, c.mods_now);
        // An empty path goes with a null snapshot below when mods are not in use; that row still
        // has a file on disk, which must not count as a change.
        snprintf(g_mods_state_path, sizeof g_mods_state_path, "%s", c.use_mods ? mods.c_str() : "");
        IngameFileSnapshot mods_before = snapshot_of(c.mods_before);
        // Holds pointers to the configs, the paths and the snapshot, so these must outlive the
        // call.
        IngameLauncherChange change = {&before, &after, rom.c_str(), c.returned.c_str(),
                                       c.use_mods ? &mods_before : nullptr, c.selftest};
        const char* reason = ingame_launcher_restart_reason(change);
        EXPECT_STREQ(reason, c.reason) << c.what;
    }
    g_mods_state_path[0] = 0;
}

// The fake launcher window: what it changes and what it answers.
struct FakeLauncher {
    LauncherAction action;
    std::function<void(LauncherSettings*)> change;
    std::string returned;
};
// Points at the current row's launcher; fake_run reads it unchecked, so it must be set before the
// overlay runs.
FakeLauncher* g_fake = nullptr;
// What the launcher was told and asked, in order: "in-game 1", "run", ...
std::vector<std::string> g_launcher_calls;

void fake_set_in_game(int32_t in_game) { g_launcher_calls.push_back("in-game " + std::to_string(in_game)); }

// Changes the settings whatever action it then returns. That lets the row without a window show
// that the caller drops them: the fake sets the volume to 30 and 80 must remain.
LauncherAction fake_run(const char*, LauncherSettings* s, const LauncherProfile*, const char*, const char*,
                        char* rom_out, size_t capacity) {
    g_launcher_calls.push_back("run");
    if (g_fake->change) g_fake->change(s);
    snprintf(rom_out, capacity, "%s", g_fake->returned.c_str());
    return g_fake->action;
}


TEST(IngameLauncherRun, ActionsAndRestarts) {
    std::string why;
    std::string demo = headless_demo_rom_path();
    if (demo.empty() || !headless_boot(demo, &why)) GTEST_SKIP() << "demo ROM: " << why;
    TempDir dir;
    // The saves directory and resume.sav are named by relative paths, so the test has to run
    // inside its own directory.
    CwdGuard cwd(dir.path);
    host_mkdir("saves");
    std::string other = dir.file("other.sfc");
    // Not a playable ROM; it is never booted here and only has to differ from the demo.
    write_file(other, "another game");
    std::string config = dir.file("config.ini");
    // The same volume as g_config gets below, so a 30 afterwards can only have come from the
    // launcher.
    write_file(config, "[Sound]\nVolume = 80\n");

    struct Case {
        const char* what;
        FakeLauncher launcher;
        bool running;
        const char* end_reason;
        bool relaunch;
        // Whether the restart carries a saved state: it does for a changed setting on the same
        // ROM, but not when another ROM was chosen.
        bool resume;
        int32_t volume;  // g_config.volume afterwards
    } cases[] = {
        {"volume change resumes", {kLauncherLaunch, [](LauncherSettings* s) { s->volume = 30; }, ""}, true, "", false,
         false, 30},
        {"no window keeps every setting", {kLauncherNoWindow, [](LauncherSettings* s) { s->volume = 30; }, ""}, true,
         "", false, false, 80},
        {"quit ends the run", {kLauncherQuit, nullptr, ""}, false, "player quit from the in-game launcher", false,
         false, 80},
        {"audio rate restarts from this moment",
         {kLauncherLaunch, [](LauncherSettings* s) { s->sample_rate = 22050; }, ""}, false,
         "in-game launcher: restarting to apply a setting", true, true, 80},
        {"another ROM restarts without a state", {kLauncherLaunch, nullptr, other}, false,
         "in-game launcher: restarting to apply a setting", true, false, 80},
    };
    HostLauncherOps ops = {};
    ops.run = fake_run;
    ops.set_in_game = fake_set_in_game;
    host_set_launcher_ops(&ops);
    // Borrows the string's buffer, so it is set back to null before the string goes.
    g_config_path = config.c_str();
    snprintf(g_rom_path, sizeof g_rom_path, "%s", demo.c_str());
    for (Case& c : cases) {
        // A state left by an earlier row would pass for this row's: the audio rate row writes one
        // and the next row expects none.
        remove("saves/resume.sav");
        g_config = HostConfig{};
        g_config.enable_audio = 1;
        g_config.audio_freq = 48000;
        g_config.volume = 80;
        snprintf(g_config.renderer, sizeof g_config.renderer, "auto");
        g_relaunch_request = HostRelaunchRequest{};
        g_fake = &c.launcher;
        g_launcher_calls.clear();
        bool running = true;
        const char* end_reason = "";
        overlay_ingame_launcher_run(&running, &end_reason);
        // Compares the whole sequence, so the in-game flag must go up before the launcher runs and
        // come down after it, on quitting and without a window too.
        EXPECT_EQ(g_launcher_calls, (std::vector<std::string>{"in-game 1", "run", "in-game 0"})) << c.what;
        EXPECT_EQ(running, c.running) << c.what;
        EXPECT_STREQ(end_reason, c.end_reason) << c.what;
        EXPECT_EQ(g_relaunch_request.requested, c.relaunch ? 1 : 0) << c.what;
        EXPECT_EQ(g_relaunch_request.resume, c.resume ? 1 : 0) << c.what;
        EXPECT_EQ(g_config.volume, c.volume) << c.what;
        EXPECT_FALSE(g_overlay_active) << c.what;
        if (c.relaunch) {
            // When the launcher returns no ROM, the restart names the one already running.
            EXPECT_STREQ(g_relaunch_request.rom_path, c.launcher.returned.empty() ? demo.c_str() : other.c_str())
                << c.what;
        }
        std::vector<uint8_t> state;
        std::string error;
        // Reading must succeed in the row that resumes and fail in the others, so a state file
        // nobody asked for is caught as well.
        EXPECT_EQ(os_read_file("saves/resume.sav", 256u << 20, &state, &error), c.resume) << c.what;
        if (c.resume) {
            // The request holds the path joined to the directory, not the relative one read above.
            EXPECT_EQ(std::string(g_relaunch_request.resume_path), dir.file("saves/resume.sav")) << c.what;
        }
    }
    // Undone by hand because these globals outlive the test, while ops and the config path are its
    // locals.
    host_set_launcher_ops(nullptr);
    g_config_path = nullptr;
    g_rom_path[0] = 0;
    g_relaunch_request = HostRelaunchRequest{};
}

}  // namespace
