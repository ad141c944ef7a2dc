// The real program in a fresh folder under Xvfb (Mesa's software OpenGL),
// driven with xdotool and the zenity file dialog: what the launcher window
// shows, what each way out of it writes, and that the game then starts.
// Every screenshot is kept in the test output for a person to look at.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/common/os.h"
#include "tests/host/rom_test_support.h"
#include "tests/support/picture_compare.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_session.h"

namespace {

// Layout at 1280 x 720 (UI scale 0.8): regions and points of the page.
struct Box {
    int x0, y0, x1, y1;
};
const Box kPosterColumn = {0, 0, 400, 720};
const Box kStatusLine = {437, 45, 1000, 75};
const Box kVerdictLine = {437, 196, 1000, 220};
const Box kMainButton = {437, 652, 630, 697};
const int kOriginalCardX = 890, kOriginalCardY = 318;
const int kMainButtonX = 530, kMainButtonY = 675;

struct Rgb {
    int r, g, b;
};
const Rgb kAmber = {255, 166, 38};   // the warning status line
const Rgb kGreen = {51, 224, 115};   // "Listo para jugar", "[OK]"
const Rgb kWarning = {255, 115, 51};  // the verdict and copy warnings
const Rgb kBlue = {46, 102, 178};    // "  SELECCIONAR ROM  "
const Rgb kOrange = {255, 118, 0};   // "  JUGAR (Play)  "

int count_near(const RgbPicture& p, Box box, Rgb c, int tolerance = 24) {
    int n = 0;
    for (int y = box.y0; y < box.y1 && y < p.height; y++)
        for (int x = box.x0; x < box.x1 && x < p.width; x++) {
            const uint8_t* px = &p.rgb[((size_t)y * p.width + x) * 3];
            if (std::abs(px[0] - c.r) <= tolerance && std::abs(px[1] - c.g) <= tolerance &&
                std::abs(px[2] - c.b) <= tolerance)
                n++;
        }
    return n;
}

std::string read_text(const std::string& path) {
    std::vector<uint8_t> bytes = read_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

class LauncherWindow : public testing::Test {
protected:
    XvfbSession server;
    TempDir dir;
    std::string program;
    pid_t pid = -1;
    int shots = 0;

    void SetUp() override {
        for (const char* tool : {"xdotool", "zenity"})
            if (!tool_on_path(tool)) GTEST_SKIP() << tool << " is not installed";
        std::string why;
        if (!server.start(1280, 720, &why)) GTEST_SKIP() << why;
        // The program keeps rom.cfg and config.ini beside itself: a copy of
        // it in the fresh folder keeps them there.
        program = dir.file("tessera");
        std::string out;
        ASSERT_EQ(os_run_capture({"cp", TESSERA_PROGRAM, program}, &out), 0);
    }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    void start() {
        pid = fork();
        if (pid == 0) {
            if (chdir(dir.path.c_str()) != 0) _exit(120);
            FILE* out = freopen(dir.file("output.txt").c_str(), "w", stdout);
            if (!out || dup2(fileno(stdout), 2) < 0) _exit(121);
            setenv("DISPLAY", server.display().c_str(), 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("TESSERA_RUN_FRAMES", "30", 1);
            // The X11, GTK and D-Bus client libraries keep allocations to the end.
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            execl(program.c_str(), program.c_str(), (char*)nullptr);
            _exit(122);
        }
    }
    // Waits up to 30 s for a window whose name holds the text.
    bool wait_window(const char* name, bool present = true) {
        for (int i = 0; i < 300; i++) {
            bool found = server.run({"xdotool", "search", "--onlyvisible", "--name", name}) == 0;
            if (found == present) return true;
            usleep(100000);
        }
        return false;
    }
    void keys(const std::vector<std::string>& names, const char* window = "Lumen Drift") {
        server.run({"xdotool", "search", "--onlyvisible", "--name", window, "windowfocus"});
        usleep(200000);
        for (const std::string& k : names) server.run({"xdotool", "key", k});
    }
    void click(int x, int y) {
        server.run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
        usleep(300000);
        server.run({"xdotool", "click", "1"});
    }
    // The screen once the page has drawn a few frames, kept as PNG.
    RgbPicture shot(const char* name) {
        usleep(800000);
        RgbPicture p;
        EXPECT_TRUE(server.screenshot(&p));
        std::string path = picture_output_dir() + "/launcher_" +
                           testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                           std::to_string(++shots) + "_" + name + ".png";
        picture_write_png(path.c_str(), p);
        return p;
    }
    void pick_in_dialog(const std::string& path) {
        ASSERT_TRUE(wait_window("Selecciona la ROM")) << "no file dialog";
        usleep(500000);
        keys({"ctrl+l"}, "Selecciona la ROM");
        usleep(300000);
        server.run({"xdotool", "type", "--delay", "15", path});
        usleep(300000);
        server.run({"xdotool", "key", "Return"});
        ASSERT_TRUE(wait_window("Selecciona la ROM", false)) << "the file dialog stayed open";
    }
    int finish() {
        int status = 0;
        for (int i = 0; i < 600 && waitpid(pid, &status, WNOHANG) == 0; i++) usleep(100000);
        bool ended = WIFEXITED(status) || WIFSIGNALED(status);
        pid = -1;
        if (!ended) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    bool running() { return waitpid(pid, nullptr, WNOHANG) == 0; }
    std::string output() { return read_text(dir.file("output.txt")); }
};

TEST_F(LauncherWindow, FreshFolderPickTheRomThenPlay) {
    start();
    ASSERT_TRUE(wait_window("Lumen Drift")) << output();
    RgbPicture first = shot("no_rom");
    EXPECT_GT(count_near(first, kStatusLine, kAmber), 40) << "no warning status line";
    EXPECT_GT(count_near(first, kMainButton, kBlue, 8), 2000) << "no blue SELECCIONAR ROM button";
    EXPECT_GT(count_near(first, kPosterColumn, {14, 24, 45}, 10), 1000) << "no gradient poster column";

    keys({"Return"});
    pick_in_dialog(TESSERA_DEMO_ROM);
    RgbPicture picked = shot("rom_chosen");
    EXPECT_GT(count_near(picked, kStatusLine, kGreen), 40) << "no ready status line";
    EXPECT_GT(count_near(picked, kVerdictLine, kGreen), 40) << "no verified ROM line";
    EXPECT_GT(count_near(picked, kMainButton, kOrange, 8), 2000) << "no orange JUGAR button";

    keys({"Return"});
    ASSERT_EQ(finish(), 0) << output();
    std::string log = output();
    EXPECT_NE(log.find(std::string("launcher: action=0 rom=") + TESSERA_DEMO_ROM), std::string::npos) << log;
    EXPECT_NE(log.find("exit: RUN_FRAMES reached"), std::string::npos) << log;
    EXPECT_EQ(read_text(dir.file("rom.cfg")), std::string(TESSERA_DEMO_ROM) + "\n");
}

TEST_F(LauncherWindow, Original1994ThenPlayWritesItsSettings) {
    write_bytes(dir.file("rom.cfg"), std::vector<uint8_t>(TESSERA_DEMO_ROM, TESSERA_DEMO_ROM + sizeof(TESSERA_DEMO_ROM) - 1));
    std::string config = "[Graphics]\nFullscreen = 1\nWindowScale = 3\nLinearFiltering = 1\nDisplayAspect = 16:9\n"
                         "Widescreen = 1\n[Custom]\nkept = yes\n";
    write_bytes(dir.file("config.ini"), std::vector<uint8_t>(config.begin(), config.end()));
    start();
    ASSERT_TRUE(wait_window("Lumen Drift")) << output();
    shot("modern_preset");
    click(kOriginalCardX, kOriginalCardY);
    RgbPicture chosen = shot("original_1994");
    EXPECT_GT(count_near(chosen, {800, 262, 980, 268}, {255, 115, 0}, 30), 100) << "the card has no orange border";
    click(kMainButtonX, kMainButtonY);
    ASSERT_EQ(finish(), 0) << output();
    std::string written = read_text(dir.file("config.ini"));
    for (const char* line : {"Fullscreen = 0\n", "LinearFiltering = 0\n", "DisplayAspect = 4:3\n", "kept = yes\n"})
        EXPECT_NE(written.find(line), std::string::npos) << line << "\n" << written;
}

TEST_F(LauncherWindow, EscapeQuitsAndStillWritesTheFiles) {
    std::string rom = dir.file("lumen_drift.sfc");
    write_bytes(rom, read_bytes(TESSERA_DEMO_ROM));
    write_bytes(dir.file("rom.cfg"), {'l', 'u', 'm', 'e', 'n', '_', 'd', 'r', 'i', 'f', 't', '.', 's', 'f', 'c', '\n'});
    start();
    ASSERT_TRUE(wait_window("Lumen Drift")) << output();
    shot("rom_from_rom_cfg");
    keys({"Escape"});
    ASSERT_EQ(finish(), 0) << output();
    EXPECT_NE(output().find("exit: player quit from the launcher"), std::string::npos) << output();
    EXPECT_EQ(read_text(dir.file("rom.cfg")), rom + "\n");
    std::string written = read_text(dir.file("config.ini"));
    EXPECT_NE(written.find("IgnoreAspectRatio = "), std::string::npos) << written;
    EXPECT_NE(written.find("Autosave = 0"), std::string::npos) << written;  // the generated default text stays
}

TEST_F(LauncherWindow, CancellingThePickerLeavesThePageOpen) {
    start();
    ASSERT_TRUE(wait_window("Lumen Drift")) << output();
    keys({"Return"});
    ASSERT_TRUE(wait_window("Selecciona la ROM")) << "no file dialog";
    usleep(500000);
    keys({"Escape"}, "Selecciona la ROM");
    ASSERT_TRUE(wait_window("Selecciona la ROM", false));
    RgbPicture after = shot("cancelled");
    EXPECT_TRUE(running()) << output();
    EXPECT_GT(count_near(after, kStatusLine, kAmber), 40) << "the page did not come back";
    keys({"Escape"});
    ASSERT_EQ(finish(), 0) << output();
    EXPECT_NE(output().find("launcher: action=1 rom=(none)"), std::string::npos) << output();
}

TEST_F(LauncherWindow, AWrongFileShowsTheVerdictNotOk) {
    std::vector<uint8_t> junk(65536);
    for (size_t i = 0; i < junk.size(); i++) junk[i] = (uint8_t)(i * 31 + 7);
    write_bytes(dir.file("wrong.sfc"), junk);
    write_bytes(dir.file("rom.cfg"), {'w', 'r', 'o', 'n', 'g', '.', 's', 'f', 'c', '\n'});
    start();
    ASSERT_TRUE(wait_window("Lumen Drift")) << output();
    RgbPicture wrong = shot("wrong_rom");
    EXPECT_GT(count_near(wrong, kVerdictLine, kWarning), 40) << "no verdict line";
    EXPECT_EQ(count_near(wrong, kVerdictLine, kGreen), 0) << "a wrong file is shown as verified";
    keys({"Escape"});
    ASSERT_EQ(finish(), 0) << output();
}

TEST_F(LauncherWindow, EachTabShowsItsPage) {
    write_bytes(dir.file("rom.cfg"), std::vector<uint8_t>(TESSERA_DEMO_ROM, TESSERA_DEMO_ROM + sizeof(TESSERA_DEMO_ROM) - 1));
    start();
    ASSERT_TRUE(wait_window("Lumen Drift")) << output();
    struct Tab {
        const char* name;
        int x;  // the tab's label centre on the row at y = 102
        Box underline;
    };
    const Tab tabs[] = {{"picture", 551, {522, 113, 580, 119}},
                        {"controls", 654, {620, 113, 689, 119}},
                        {"audio", 753, {730, 113, 777, 119}}};
    for (const Tab& tab : tabs) {
        click(tab.x, 102);
        RgbPicture page = shot(tab.name);
        EXPECT_GT(count_near(page, tab.underline, {255, 120, 0}, 20), 60) << tab.name << " is not selected";
        EXPECT_EQ(count_near(page, {445, 113, 492, 119}, {255, 120, 0}, 20), 0) << "Play is still selected";
    }
    keys({"Escape"});
    ASSERT_EQ(finish(), 0) << output();
}

}  // namespace
