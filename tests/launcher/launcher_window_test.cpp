// The real program in a fresh folder under Xvfb (Mesa's software OpenGL),
// driven with xdotool and the zenity file dialog: what the launcher window
// shows, what each way out of it writes, and that the game then starts.
// Every screenshot is kept in the test output for a person to look at.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "runtime/common/os.h"
#include "tests/host/rom_test_support.h"
#include "launcher/launcher_page_state.h"
#include "tests/support/child_process.h"
#include "tests/support/dialog_keys.h"
#include "tests/support/picture_compare.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_manager.h"
#include "tests/support/x_windows.h"
#include "tests/support/xvfb_session.h"

// Last: Xlib defines macros (None, Bool) that other headers use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

const char* const kLauncherWindow = "Lumen Drift \xE2\x80\x94 Launcher";
const char* const kRomDialog = "Selecciona la ROM de Super Nintendo (.sfc, .smc)";

// Layout at 1280 x 720 (UI scale 0.8): regions and points of the page.
struct Box {
    int x0, y0, x1, y1;
};
const Box kPosterColumn = {0, 0, 400, 720};
const Box kStatusLine = {437, 45, 1000, 75};
const Box kVerdictLine = {437, 196, 1000, 220};
const Box kMainButton = {437, 652, 630, 697};
const Box kFooterNote = {437, 628, 1100, 646};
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
const Rgb kChosen = {243, 110, 2};   // a chosen choice button over the column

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

// The pixels of the box that two pictures of one size show differently.
int count_differing(const RgbPicture& a, const RgbPicture& b, Box box) {
    int n = 0;
    for (int y = box.y0; y < box.y1 && y < a.height; y++)
        for (int x = box.x0; x < box.x1 && x < a.width; x++) {
            size_t at = ((size_t)y * a.width + x) * 3;
            n += a.rgb[at] != b.rgb[at] || a.rgb[at + 1] != b.rgb[at + 1] || a.rgb[at + 2] != b.rgb[at + 2];
        }
    return n;
}

// The main button's top row: the lowest block of rows with a long run of
// its colour (orange to play, blue to choose a ROM).
int main_button_top(const RgbPicture& p) {
    auto in_button = [&](int y) {
        return count_near(p, {0, y, p.width, y + 1}, kOrange, 6) + count_near(p, {0, y, p.width, y + 1}, kBlue, 6) >
               100;
    };
    int y = p.height - 1;
    while (y > 0 && !in_button(y)) y--;
    if (y <= 0) return -1;
    while (y > 0 && in_button(y - 1)) y--;
    return y;
}

// The page fits: all four preset cards stand whole in the settings column
// (its upper two thirds on the screen, at UI scale s), eight side edges that
// are long upright lines whatever colour their edge blends to, and no
// current choice button (orange over the column) lies at or below the main
// button.
bool play_tab_fits(const RgbPicture& p, Box column, float s, std::string* why) {
    // The column's and the cards' fills (current, hovered and other cards).
    const Rgb kFills[] = {{16, 24, 40}, {15, 23, 38}, {20, 34, 58}, {22, 32, 52}};
    auto fill = [&](int x, int y) {
        for (const Rgb& c : kFills)
            if (count_near(p, {x, y, x + 1, y + 1}, c, 3)) return true;
        return false;
    };
    int edges = 0;
    bool inside = false;
    for (int x = column.x0 < 0 ? 0 : column.x0; x < column.x1 && x < p.width; x++) {
        int run = 0, longest = 0;
        for (int y = column.y0 < 0 ? 0 : column.y0; y < column.y1 && y < p.height; y++) {
            run = fill(x, y) ? 0 : run + 1;
            longest = run > longest ? run : longest;
        }
        // A card's side between its rounded corners; nothing else on the tab is as tall.
        bool edge = longest >= 90 * s;
        if (edge && !inside) edges++;
        inside = edge;
    }
    int top = main_button_top(p);
    int below = top < 0 ? 0 : count_near(p, {0, top, p.width, p.height}, kChosen, 6);
    *why = "card edges: " + std::to_string(edges) + ", main button top: " + std::to_string(top) +
           ", choice pixels at or below it: " + std::to_string(below);
    return edges == 8 && top > 0 && below < 20;  // a few blended edge pixels match too
}

// Where the page lies on a screen: its UI scale, the settings column's left
// edge, and its right edge, where the page cuts off what does not fit.
struct PageGeometry {
    float s;
    int column_x, clip_x;
};
PageGeometry page_geometry(int width, int height) {
    const float s = launcher_ui_scale(width, height);
    float poster = 0.32f * (float)width;
    poster = poster < 380 * s ? 380 * s : poster > 640 * s ? 640 * s : poster;
    return PageGeometry{s, (int)(poster + 36 * s), (int)((float)width - 18 * s)};
}

const Rgb kTabUnderline = {255, 120, 0};

// The selected tab's underline: the first row, below the title, with a
// run of its orange in the column's left part (-1 without one).
int tab_underline_y(const RgbPicture& p, const PageGeometry& g) {
    for (int y = (int)(90 * g.s); y < (int)(200 * g.s) && y < p.height; y++)
        if (count_near(p, {g.column_x, y, g.column_x + (int)(450 * g.s), y + 1}, kTabUnderline, 20) > 30 * g.s)
            return y;
    return -1;
}

// The labels of the tabs not selected, left to right, as the middle of
// each: runs of columns with their text colour above the underline, apart
// by more than the gap inside a word.
std::vector<int> other_tab_labels(const RgbPicture& p, const PageGeometry& g, int underline_y) {
    const Rgb kTabText = {179, 194, 217};
    std::vector<int> middles;
    int first = -1, last = -1;
    for (int x = g.column_x; x < g.column_x + (int)(600 * g.s) && x < p.width; x++) {
        if (!count_near(p, {x, underline_y - (int)(30 * g.s), x + 1, underline_y - (int)(6 * g.s)}, kTabText, 40))
            continue;
        if (first >= 0 && x - last > 12 * g.s) {
            middles.push_back((first + last) / 2);
            first = -1;
        }
        if (first < 0) first = x;
        last = x;
    }
    if (first >= 0) middles.push_back((first + last) / 2);
    return middles;
}

// No widget reaches the settings column's edge between the tab row and the
// footer: no pixel of a button, a frame or a chosen button's colours in the
// columns at the edge (the column's own background, text and the keys
// table's lines are other colours).
bool nothing_cut_at_the_edge(const RgbPicture& p, const PageGeometry& g, std::string* why) {
    const Box band = {g.clip_x - 3, (int)(150 * g.s), g.clip_x + 2, p.height - (int)(120 * g.s)};
    const int cut = count_near(p, band, {24, 36, 59}, 4) + count_near(p, band, {23, 34, 56}, 4) +
                    count_near(p, band, {49, 68, 104}, 4) + count_near(p, band, {243, 112, 6}, 12);
    *why = "widget pixels at the column's edge (x " + std::to_string(band.x0) + " to " + std::to_string(band.x1) +
           "): " + std::to_string(cut);
    return cut == 0;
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
    ChildProcess run;                     // the program
    ChildProcess first;                   // a first copy, while a second one runs
    std::string log_name = "output.txt";  // the started program's output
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
    WindowManager wm;
    // Waits (60 s at most) until the window of that name has the size.
    bool wait_window_size(int width, int height, const char* name = kLauncherWindow, const XvfbSession* on = nullptr) {
        const XvfbSession& screen = on ? *on : server;
        std::string want = "Geometry: " + std::to_string(width) + "x" + std::to_string(height);
        std::string file = dir.file("geometry.txt");
        for (uint64_t deadline = os_monotonic_ms() + 60000; os_monotonic_ms() < deadline; usleep(200000)) {
            XShownWindow window = x_shown_window(screen.display(), name);
            if (window.id) screen.run({"xdotool", "getwindowgeometry", std::to_string(window.id)}, file.c_str());
            if (read_text(file).find(want) != std::string::npos) return true;
        }
        return false;
    }
    // The program with the arguments given after its name.
    void start(const std::vector<std::pair<std::string, std::string>>& env = {}, const XvfbSession* on = nullptr,
               const std::vector<std::string>& args = {}) {
        ChildSpec spec;
        spec.args = {program};
        spec.args.insert(spec.args.end(), args.begin(), args.end());
        // The X11, GTK and D-Bus client libraries keep allocations to the end.
        spec.env = {"DISPLAY=" + (on ? on : &server)->display(), "SDL_AUDIODRIVER=dummy", "TESSERA_RUN_FRAMES=30",
                    "ASAN_OPTIONS=detect_leaks=0"};
        for (const auto& [name, value] : env) spec.env.push_back(name + "=" + value);
        spec.dir = dir.path;
        spec.out = dir.file(log_name.c_str());
        spec.err_to_out = true;
        std::string why;
        EXPECT_TRUE(run.start(spec, &why)) << why;
    }
    bool launcher_shown() { return x_wait_window(server.display(), kLauncherWindow); }
    // Keys go to the launcher's window once it has the focus.
    void keys(const std::vector<std::string>& names) {
        EXPECT_NE(x_focus_window(server.display(), kLauncherWindow).id, 0u) << "the launcher never took the focus";
        for (const std::string& k : names) server.run({"xdotool", "key", k});
    }
    // xdotool is done once the server has taken the move: the window sees
    // the pointer arrive before the press.
    void click(int x, int y, const XvfbSession* on = nullptr) {
        const XvfbSession& screen = on ? *on : server;
        screen.run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
        screen.run({"xdotool", "click", "1"});
    }
    // The page takes one click a frame (a second in the same frame is lost):
    // clicks a choice and waits until it shows chosen, with the pointer moved
    // off it so that a hovered look cannot pass for it.
    bool choose(int x, int y) {
        click(x, y);
        server.run({"xdotool", "mousemove", "300", "500"});
        return screen_shows("chosen", [&](const RgbPicture& p) {
            Box strip = {x - 25, y - 11, x + 25, y - 8};  // the button's top edge, above its text
            return count_near(p, strip, kChosen, 8) > 100;
        });
    }
    // Polls the screen until it shows what the condition looks for, for 60 s
    // at most (a busy machine draws slowly); the last picture is kept as PNG
    // either way, and returned in *out.
    bool screen_shows(const char* name, const std::function<bool(const RgbPicture&)>& condition,
                      RgbPicture* out = nullptr, const XvfbSession* on = nullptr) {
        RgbPicture p;
        bool shown = false;
        for (uint64_t deadline = os_monotonic_ms() + 60000; !shown && os_monotonic_ms() < deadline;) {
            if ((on ? on : &server)->screenshot(&p) && condition(p)) shown = true;
            else usleep(200000);
        }
        std::string path = picture_output_dir() + "/launcher_" +
                           testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                           std::to_string(++shots) + "_" + name + ".png";
        picture_write_png(path.c_str(), p);
        if (out) *out = p;
        return shown;
    }
    // The page is drawn: the Play tab's orange underline is there.
    bool page_drawn(const RgbPicture& p) { return count_near(p, {445, 113, 492, 119}, {255, 120, 0}, 20) > 60; }
    // The "Original 1994" card is the chosen one: its border is orange.
    static bool original_card_chosen(const RgbPicture& p) {
        return count_near(p, {800, 262, 980, 268}, {255, 115, 0}, 30) > 100;
    }
    void write_text(const std::string& path, const std::string& text) {
        write_bytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    }
    void pick_in_dialog(const std::string& path) {
        ASSERT_TRUE(dialog_enter_path(server, kRomDialog, path, true)) << "no file dialog took the path";
    }
    // Its exit code once it ends (within 60 s, else it is ended and -1).
    int finish() {
        int code = run.wait(60);
        return code == kChildTimedOut ? -1 : code;
    }
    bool running() { return run.running(); }
    std::string output() { return read_text(dir.file(log_name.c_str())); }
};

TEST_F(LauncherWindow, FreshFolderPickTheRomThenPlay) {
    start();
    ASSERT_TRUE(launcher_shown()) << output();
    EXPECT_TRUE(screen_shows("no_rom", [](const RgbPicture& p) {
        return count_near(p, kStatusLine, kAmber) > 40 && count_near(p, kMainButton, kBlue, 8) > 2000 &&
               count_near(p, kPosterColumn, {14, 24, 45}, 10) > 1000;
    })) << "no warning status line, blue SELECCIONAR ROM button and gradient poster column";

    keys({"Return"});
    pick_in_dialog(TESSERA_DEMO_ROM);
    EXPECT_TRUE(screen_shows("rom_chosen", [](const RgbPicture& p) {
        return count_near(p, kStatusLine, kGreen) > 40 && count_near(p, kVerdictLine, kGreen) > 40 &&
               count_near(p, kMainButton, kOrange, 8) > 2000;
    })) << "no ready status line, verified ROM line and orange JUGAR button";

    keys({"Return"});
    ASSERT_EQ(finish(), 0) << output();
    std::string log = output();
    EXPECT_NE(log.find(std::string("launcher: action=0 rom=") + TESSERA_DEMO_ROM), std::string::npos) << log;
    EXPECT_NE(log.find("exit: RUN_FRAMES reached"), std::string::npos) << log;
    EXPECT_EQ(read_text(dir.file("rom.cfg")), std::string(TESSERA_DEMO_ROM) + "\n");
}

// After the launcher's window the game makes its own once, for each output:
// a window made again (the launcher leaves its OpenGL 3.3 request behind,
// which SDL's renderer would remake a window for) would leave whoever found
// the first one, a window manager or a tool, holding none. Nothing changed
// on the page, config.ini stays as it was.
TEST_F(LauncherWindow, PlayOpensTheGameInOneWindowForEachOutput) {
    struct Case {
        const char* output;
        const char* said;
    };
    const Case cases[] = {{"SDL", "renderer initialized: sdl\n"},
                          {"SDL-Software", "renderer initialized: sdl-software\n"},
                          {"OpenGL", "renderer initialized: opengl\n"}};
    write_text(dir.file("rom.cfg"), TESSERA_DEMO_ROM);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const std::string config = std::string("[Graphics]\nOutputMethod = ") + c.output + "\n";
        write_text(dir.file("config.ini"), config);
        XMapCounter windows(server.display());
        start();
        ASSERT_TRUE(launcher_shown()) << output();
        ASSERT_TRUE(screen_shows(c.output, [this](const RgbPicture& p) { return page_drawn(p); }));
        keys({"Return"});
        ASSERT_EQ(finish(), 0) << output();
        EXPECT_NE(output().find(c.said), std::string::npos) << output();
        EXPECT_EQ(windows.mapped(), 2) << "not the launcher's window and the game's\n" << output();
        EXPECT_EQ(read_text(dir.file("config.ini")), config);
    }
}

TEST_F(LauncherWindow, Original1994ThenPlayWritesItsSettings) {
    write_text(dir.file("rom.cfg"), TESSERA_DEMO_ROM);
    write_text(dir.file("config.ini"), "[Graphics]\nFullscreen = 1\nWindowScale = 3\nLinearFiltering = 1\n"
                                       "DisplayAspect = 16:9\nWidescreen = 1\n[Custom]\nkept = yes\n");
    start();
    ASSERT_TRUE(launcher_shown()) << output();
    ASSERT_TRUE(screen_shows("modern_preset", [this](const RgbPicture& p) { return page_drawn(p); }));
    click(kOriginalCardX, kOriginalCardY);
    EXPECT_TRUE(screen_shows("original_1994", original_card_chosen)) << "the card has no orange border";
    click(kMainButtonX, kMainButtonY);
    ASSERT_EQ(finish(), 0) << output();
    std::string written = read_text(dir.file("config.ini"));
    for (const char* line : {"Fullscreen = 0\n", "LinearFiltering = 0\n", "DisplayAspect = 4:3\n", "kept = yes\n"})
        EXPECT_NE(written.find(line), std::string::npos) << line << "\n" << written;
}

TEST_F(LauncherWindow, EscapeQuitsAndStillWritesTheFiles) {
    std::string rom = dir.file("lumen_drift.sfc");
    write_bytes(rom, read_bytes(TESSERA_DEMO_ROM));
    write_text(dir.file("rom.cfg"), "lumen_drift.sfc\n");
    start();
    ASSERT_TRUE(launcher_shown()) << output();
    ASSERT_TRUE(screen_shows("rom_from_rom_cfg", [](const RgbPicture& p) {
        return count_near(p, kStatusLine, kGreen) > 40;
    }));
    keys({"Escape"});
    ASSERT_EQ(finish(), 0) << output();
    EXPECT_NE(output().find("exit: player quit from the launcher"), std::string::npos) << output();
    EXPECT_EQ(read_text(dir.file("rom.cfg")), rom + "\n");
    std::string written = read_text(dir.file("config.ini"));
    EXPECT_NE(written.find("IgnoreAspectRatio = "), std::string::npos) << written;
    EXPECT_NE(written.find("Autosave = 0"), std::string::npos) << written;  // the generated default text stays
}

// The player's remembered ROM stands even with the title's own file name
// beside the program.
TEST_F(LauncherWindow, TheRememberedRomComesBeforeOneBesideTheProgram) {
    write_bytes(dir.file("lumen_drift.sfc"), read_bytes(TESSERA_DEMO_ROM));
    ASSERT_EQ(mkdir(dir.file("mine").c_str(), 0755), 0);
    std::string mine = dir.file("mine/my copy.sfc");
    write_bytes(mine, read_bytes(TESSERA_DEMO_ROM));
    write_text(dir.file("rom.cfg"), mine + "\n");
    start();
    ASSERT_TRUE(launcher_shown()) << output();
    ASSERT_TRUE(screen_shows("remembered_rom", [](const RgbPicture& p) {
        return count_near(p, kStatusLine, kGreen) > 40;
    }));
    keys({"Escape"});
    ASSERT_EQ(finish(), 0) << output();
    EXPECT_NE(output().find("launcher: action=1 rom=" + mine), std::string::npos) << output();
    EXPECT_EQ(read_text(dir.file("rom.cfg")), mine + "\n");
}

// As the README has make run: the first plain start opens the launcher on
// the demo ROM beside the program; a ROM named once (make run ROM=...) is
// played without the launcher and remembered, and the next plain start
// opens the launcher on it.
TEST_F(LauncherWindow, APlainStartOpensOnTheDemoThenOnTheRomLastNamed) {
    const std::string demo = dir.file("lumen_drift.sfc"), named = dir.file("another game.sfc");
    write_bytes(demo, read_bytes(TESSERA_DEMO_ROM));
    write_bytes(named, read_bytes(TESSERA_DEMO_ROM));
    start();
    ASSERT_TRUE(launcher_shown()) << output();
    ASSERT_TRUE(screen_shows("demo_rom", [](const RgbPicture& p) { return count_near(p, kStatusLine, kGreen) > 40; }));
    keys({"Return"});
    ASSERT_EQ(finish(), 0) << output();
    EXPECT_NE(output().find("launcher: action=0 rom=" + demo + "\n"), std::string::npos) << output();

    start({}, nullptr, {named});
    ASSERT_EQ(finish(), 0) << output();
    EXPECT_EQ(output().find("launcher: opening GUI"), std::string::npos) << output();
    EXPECT_NE(output().find("rom resolved: " + named + "\n"), std::string::npos) << output();
    EXPECT_EQ(read_text(dir.file("rom.cfg")), named + "\n");

    start();
    ASSERT_TRUE(launcher_shown()) << output();
    ASSERT_TRUE(screen_shows("named_rom", [](const RgbPicture& p) { return count_near(p, kStatusLine, kGreen) > 40; }));
    keys({"Return"});
    ASSERT_EQ(finish(), 0) << output();
    EXPECT_NE(output().find("launcher: action=0 rom=" + named + "\n"), std::string::npos) << output();
}

TEST_F(LauncherWindow, CancellingThePickerLeavesThePageOpen) {
    start();
    ASSERT_TRUE(launcher_shown()) << output();
    ASSERT_TRUE(screen_shows("no_rom", [this](const RgbPicture& p) { return page_drawn(p); }));
    keys({"Return"});
    ASSERT_TRUE(dialog_answer(server, kRomDialog, {}, "Escape")) << "no file dialog, or it stayed";
    EXPECT_TRUE(screen_shows("cancelled", [](const RgbPicture& p) { return count_near(p, kStatusLine, kAmber) > 40; }))
        << "the page did not come back";
    EXPECT_TRUE(running()) << output();
    keys({"Escape"});
    ASSERT_EQ(finish(), 0) << output();
    EXPECT_NE(output().find("launcher: action=1 rom=(none)"), std::string::npos) << output();
}

TEST_F(LauncherWindow, AWrongFileShowsTheVerdictNotOk) {
    std::vector<uint8_t> junk(65536);
    for (size_t i = 0; i < junk.size(); i++) junk[i] = (uint8_t)(i * 31 + 7);
    write_bytes(dir.file("wrong.sfc"), junk);
    write_text(dir.file("rom.cfg"), "wrong.sfc\n");
    start();
    ASSERT_TRUE(launcher_shown()) << output();
    RgbPicture wrong;
    EXPECT_TRUE(screen_shows("wrong_rom", [](const RgbPicture& p) {
        return count_near(p, kVerdictLine, kWarning) > 40 && count_near(p, kStatusLine, kAmber) > 40;
    }, &wrong)) << "no verdict line and warning status line";
    EXPECT_EQ(count_near(wrong, kVerdictLine, kGreen), 0) << "a wrong file is shown as verified";
    EXPECT_EQ(count_near(wrong, kStatusLine, kGreen), 0) << "a wrong file is shown as ready";
    keys({"Escape"});
    ASSERT_EQ(finish(), 0) << output();
}

// A file the machine would refuse: the verdict says why, Return opens the
// file dialog (there is nothing to play), and rom.cfg keeps what it named
// before.
TEST_F(LauncherWindow, FilesTheMachineRefusesAreNeverReady) {
    std::vector<uint8_t> board = make_lorom(0x10000, "NEC DSP BOARD", 1, 0);
    board[0x7FD5] = 0x20;  // LoROM, slow
    board[0x7FD6] = 0x05;  // ROM, RAM, battery and a DSP: no board the loader has
    const std::string text = "this is not a rom file!\n";
    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
    };
    // Plainly no ROM though the loader would take it: 54 KB of text, and
    // 64 KiB without a header candidate that looks like one.
    std::string walkthrough;
    while (walkthrough.size() < 54 * 1024) walkthrough += "Chapter one: press Start on the title screen.\n";
    const Case cases[] = {{"notes.sfc", std::vector<uint8_t>(text.begin(), text.end())},
                          {"dsp.sfc", board},
                          {"walkthrough.sfc", std::vector<uint8_t>(walkthrough.begin(), walkthrough.end())},
                          {"blank.sfc", std::vector<uint8_t>(0x10000, 0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        write_bytes(dir.file(c.file), c.bytes);
        write_text(dir.file("rom.cfg"), std::string(c.file) + "\n");
        start();
        ASSERT_TRUE(launcher_shown()) << output();
        EXPECT_TRUE(screen_shows(c.file, [](const RgbPicture& p) {
            return count_near(p, kStatusLine, kAmber) > 40 && count_near(p, kVerdictLine, kWarning) > 40 &&
                   count_near(p, kMainButton, kBlue, 8) > 2000 && count_near(p, kMainButton, kOrange, 8) == 0;
        })) << "not shown as refused";
        keys({"Return"});
        EXPECT_TRUE(dialog_answer(server, kRomDialog, {}, "Escape")) << "Return opened no file dialog";
        EXPECT_TRUE(running()) << output();
        keys({"Escape"});
        ASSERT_EQ(finish(), 0) << output();
        EXPECT_NE(output().find("launcher: action=1"), std::string::npos) << output();
        EXPECT_EQ(read_text(dir.file("rom.cfg")), std::string(c.file) + "\n");
    }
}

// With SkipLauncher, a remembered file that is no ROM to play opens the
// launcher instead of failing the start, or starting it: one the loader
// refuses, and text of a ROM's size, which the loader would run.
TEST_F(LauncherWindow, SkipLauncherDoesNotStartARefusedRememberedFile) {
    std::string notes;
    while (notes.size() < 128 * 1024) notes += "Chapter one: press Start on the title screen.\n";
    for (const std::string& text : {std::string("this is not a rom file!\n"), notes}) {
        SCOPED_TRACE(text.size());
        write_text(dir.file("notes.sfc"), text);
        write_text(dir.file("rom.cfg"), "notes.sfc\n");
        write_text(dir.file("config.ini"), "[General]\nSkipLauncher = 1\n");
        start();
        ASSERT_TRUE(launcher_shown()) << output();
        ASSERT_TRUE(screen_shows("launcher_instead", [](const RgbPicture& p) {
            return count_near(p, kStatusLine, kAmber) > 40;
        }));
        keys({"Escape"});
        ASSERT_EQ(finish(), 0) << output();
        EXPECT_NE(output().find("is not played: "), std::string::npos) << output();
        EXPECT_EQ(output().find("Error:"), std::string::npos) << output();
    }
}

// A remembered file that is not there: the verdict line says so, not the
// hint for a page without any ROM, and Return opens the file dialog.
TEST_F(LauncherWindow, AFileThatIsNotThereIsSaidToBeMissing) {
    RgbPicture shown[2];
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i ? "a missing file" : "no ROM");
        if (i) write_text(dir.file("rom.cfg"), dir.file("gone.sfc") + "\n");
        start();
        ASSERT_TRUE(launcher_shown()) << output();
        ASSERT_TRUE(screen_shows(i ? "missing" : "no_rom", [](const RgbPicture& p) {
            return count_near(p, kVerdictLine, kWarning) > 40 && count_near(p, kStatusLine, kAmber) > 40;
        }, &shown[i])) << "no warning verdict line";
        keys({"Return"});
        EXPECT_TRUE(dialog_answer(server, kRomDialog, {}, "Escape")) << "Return opened no file dialog";
        keys({"Escape"});
        ASSERT_EQ(finish(), 0) << output();
    }
    EXPECT_GT(count_differing(shown[0], shown[1], kVerdictLine), 200)
        << "the missing file gets the hint for a page without a ROM";
    EXPECT_EQ(read_text(dir.file("rom.cfg")), dir.file("gone.sfc") + "\n");
}

// --launcher with a named file it cannot play opens the launcher on that
// file, even with the demo beside the program: the page says why (one not
// there, one that is no ROM), nothing is ready to play, Return opens the
// file dialog, and rom.cfg never takes the file.
TEST_F(LauncherWindow, ANamedFileItCannotPlayOpensTheLauncherOnIt) {
    write_bytes(dir.file("lumen_drift.sfc"), read_bytes(TESSERA_DEMO_ROM));
    std::string notes;
    while (notes.size() < 54 * 1024) notes += "Chapter one: press Start on the title screen.\n";
    write_text(dir.file("notes.sfc"), notes);
    RgbPicture shown[2];
    const char* const names[2] = {"gone.sfc", "notes.sfc"};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(names[i]);
        start({}, nullptr, {"--launcher", names[i]});
        ASSERT_TRUE(launcher_shown()) << output();
        EXPECT_TRUE(screen_shows(names[i], [](const RgbPicture& p) {
            return count_near(p, kStatusLine, kAmber) > 40 && count_near(p, kVerdictLine, kWarning) > 40 &&
                   count_near(p, kMainButton, kBlue, 8) > 2000 && count_near(p, kMainButton, kOrange, 8) == 0 &&
                   count_near(p, kVerdictLine, kGreen) == 0;
        }, &shown[i])) << "not shown as a file it cannot play";
        keys({"Return"});
        EXPECT_TRUE(dialog_answer(server, kRomDialog, {}, "Escape")) << "Return opened no file dialog";
        EXPECT_TRUE(running()) << output();
        keys({"Escape"});
        ASSERT_EQ(finish(), 0) << output();
        EXPECT_NE(output().find("launcher: action=1"), std::string::npos) << output();
        EXPECT_FALSE(os_file_exists(dir.file("rom.cfg").c_str())) << read_text(dir.file("rom.cfg"));
    }
    // Each says its own reason.
    EXPECT_GT(count_differing(shown[0], shown[1], kVerdictLine), 200)
        << "the missing file and the text file say the same";
}

// Leaving the launcher with a rom.cfg that cannot be written (a link into
// a folder that is not there): said with the reason, and the run ends with
// 1, its last line naming rom.cfg.
TEST_F(LauncherWindow, ARomCfgThatCannotBeWrittenEndsTheRunWithOne) {
    ASSERT_EQ(symlink("synced/rom.cfg", dir.file("rom.cfg").c_str()), 0);
    start({}, nullptr, {"--launcher", TESSERA_DEMO_ROM});
    ASSERT_TRUE(launcher_shown()) << output();
    ASSERT_TRUE(screen_shows("ready", [](const RgbPicture& p) { return count_near(p, kVerdictLine, kGreen) > 40; }));
    keys({"Escape"});
    ASSERT_EQ(finish(), 1) << output();
    EXPECT_NE(output().find("[rom.cfg] could not write " + dir.file("rom.cfg") + ": "), std::string::npos) << output();
    const std::string said = "exit status 1: rom.cfg could not be saved this run (see above)\n";
    const std::string run = output();
    EXPECT_TRUE(run.size() >= said.size() && run.compare(run.size() - said.size(), said.size(), said) == 0) << run;
}

// Without zenity or kdialog the page says how to go on, and a path typed
// into the ROM field plays.
TEST_F(LauncherWindow, WithoutAFileDialogATypedPathPlays) {
    start({{"PATH", dir.file("no-tools")}});
    ASSERT_TRUE(launcher_shown()) << output();
    ASSERT_TRUE(screen_shows("no_rom", [this](const RgbPicture& p) { return page_drawn(p); }));
    keys({"Return"});
    EXPECT_TRUE(screen_shows("how_to_go_on", [](const RgbPicture& p) {
        return count_near(p, {437, 218, 1000, 240}, kWarning) > 10;  // the hint's second line
    })) << "no hint on the page";
    click(700, 179);
    server.run({"xdotool", "type", "--delay", "15", TESSERA_DEMO_ROM});
    EXPECT_TRUE(screen_shows("typed", [](const RgbPicture& p) { return count_near(p, kVerdictLine, kGreen) > 40; }))
        << "the typed path was not taken";
    keys({"Return"});
    ASSERT_EQ(finish(), 0) << output();
    EXPECT_NE(output().find(std::string("launcher: action=0 rom=") + TESSERA_DEMO_ROM), std::string::npos)
        << output();
}

TEST_F(LauncherWindow, EachTabShowsItsPage) {
    write_text(dir.file("rom.cfg"), TESSERA_DEMO_ROM);
    start();
    ASSERT_TRUE(launcher_shown()) << output();
    ASSERT_TRUE(screen_shows("play", [this](const RgbPicture& p) { return page_drawn(p); }));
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
        EXPECT_TRUE(screen_shows(tab.name, [&](const RgbPicture& p) {
            return count_near(p, tab.underline, {255, 120, 0}, 20) > 60 &&
                   count_near(p, {445, 113, 492, 119}, {255, 120, 0}, 20) == 0;
        })) << tab.name << " is not selected";
    }
    keys({"Escape"});
    ASSERT_EQ(finish(), 0) << output();
}

// F11 and Alt+Return, as the footer says, both switch between fullscreen
// and a window that fits the page; neither starts the game.
TEST_F(LauncherWindow, F11AndAltReturnSwitchTheWindow) {
    if (!tool_on_path("openbox")) GTEST_SKIP() << "openbox is not installed (scripts/setup installs it)";
    std::string why;
    ASSERT_TRUE(wm.start(server.display(), &why)) << why;
    write_text(dir.file("rom.cfg"), TESSERA_DEMO_ROM);
    start();
    ASSERT_TRUE(launcher_shown()) << output();
    ASSERT_TRUE(wait_window_size(1280, 720)) << read_text(dir.file("geometry.txt"));
    ASSERT_TRUE(screen_shows("fullscreen", [this](const RgbPicture& p) { return page_drawn(p); }));
    keys({"F11"});
    EXPECT_TRUE(wait_window_size(1024, 576)) << read_text(dir.file("geometry.txt"));
    // The window's page, at its place on the screen.
    const PageGeometry g = page_geometry(1024, 576);
    std::string fit;
    EXPECT_TRUE(screen_shows("windowed", [&](const RgbPicture& p) {
        const XWindowPlace at = x_window_place(server.display(), x_shown_window(server.display(), kLauncherWindow).id);
        return play_tab_fits(p, {at.x + g.column_x, at.y, at.x + g.clip_x, at.y + 576 * 2 / 3}, g.s, &fit);
    })) << fit;
    keys({"alt+Return"});
    EXPECT_TRUE(wait_window_size(1280, 720)) << read_text(dir.file("geometry.txt"));
    EXPECT_TRUE(running()) << output();
    keys({"Escape"});
    ASSERT_EQ(finish(), 0) << output();
    EXPECT_NE(output().find("launcher: action=1"), std::string::npos) << output();
}

// The page lays out on every screen from 800 x 600 up: on the Play tab
// all four cards whole and nothing under the main button, and on every tab
// no widget cut off at the settings column's edge.
TEST_F(LauncherWindow, ThePageFitsEachScreenSize) {
    write_text(dir.file("rom.cfg"), TESSERA_DEMO_ROM);
    struct Size {
        int width, height;
    };
    const Size sizes[] = {{800, 600}, {1024, 576}, {1024, 768}, {1280, 720}, {1280, 800}, {1920, 1080}};
    const char* const kOtherTabs[] = {"imagen", "controles", "audio"};
    for (const Size& size : sizes) {
        std::string label = std::to_string(size.width) + "x" + std::to_string(size.height);
        SCOPED_TRACE(label);
        XvfbSession screen;
        std::string why;
        ASSERT_TRUE(screen.start(size.width, size.height, &why)) << why;
        start({}, &screen);
        const PageGeometry g = page_geometry(size.width, size.height);
        std::string fit;
        RgbPicture play;
        EXPECT_TRUE(screen_shows((label + "_jugar").c_str(),
                                 [&](const RgbPicture& p) {
                                     return play_tab_fits(p, {g.column_x, 0, g.clip_x, size.height * 2 / 3}, g.s,
                                                          &fit) &&
                                            nothing_cut_at_the_edge(p, g, &fit);
                                 },
                                 &play, &screen))
            << fit;
        const int underline = tab_underline_y(play, g);
        ASSERT_GT(underline, 0) << "no tab underline";
        const std::vector<int> tabs = other_tab_labels(play, g, underline);
        ASSERT_EQ(tabs.size(), 3u) << "the other tabs' labels are not where the tab row is";
        for (size_t i = 0; i < tabs.size(); i++) {
            SCOPED_TRACE(kOtherTabs[i]);
            click(tabs[i], underline - (int)(18 * g.s), &screen);
            screen.run({"xdotool", "mousemove", "1", "1"});
            const Box under = {tabs[i] - 5, underline, tabs[i] + 5, underline + 2};
            EXPECT_TRUE(screen_shows((label + "_" + kOtherTabs[i]).c_str(),
                                     [&](const RgbPicture& p) {
                                         fit = "the tab is not selected";
                                         return count_near(p, under, kTabUnderline, 20) >= 10 &&
                                                nothing_cut_at_the_edge(p, g, &fit);
                                     },
                                     nullptr, &screen))
                << fit;
        }
        run.signal(SIGKILL);
        finish();
    }
}

// Play and Quit leave the player's EnableAudio = 0 alone: the game runs
// without sound instead of failing on a machine without a sound device.
TEST_F(LauncherWindow, PlayAndQuitKeepThePlayersSoundSetting) {
    write_text(dir.file("rom.cfg"), TESSERA_DEMO_ROM);
    for (const char* key : {"Return", "Escape"}) {
        SCOPED_TRACE(key);
        write_text(dir.file("config.ini"), "[Sound]\nEnableAudio = 0\nAudioFreq = 22050\n");
        start();
        ASSERT_TRUE(launcher_shown()) << output();
        ASSERT_TRUE(screen_shows(key, [this](const RgbPicture& p) { return page_drawn(p); }));
        keys({key});
        ASSERT_EQ(finish(), 0) << output();
        std::string written = read_text(dir.file("config.ini"));
        EXPECT_NE(written.find("EnableAudio = 0\n"), std::string::npos) << written;
        EXPECT_NE(written.find("AudioFreq = 22050\n"), std::string::npos) << written;
        EXPECT_EQ(written.find("EnableAudio = 1"), std::string::npos) << written;
        if (std::string(key) == "Return") {
            EXPECT_NE(output().find("audio disabled in config"), std::string::npos) << output();
        }
    }
}

// On a machine without a sound device the Audio tab says so and offers sound
// off: chosen, the game starts silent and config.ini keeps the choice.
TEST_F(LauncherWindow, WithoutASoundDeviceThePlayerCanPlaySilent) {
    write_text(dir.file("rom.cfg"), TESSERA_DEMO_ROM);
    start({{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", "/nonexistent-folder/audio.raw"}});
    ASSERT_TRUE(launcher_shown()) << output();
    ASSERT_TRUE(screen_shows("play", [this](const RgbPicture& p) { return page_drawn(p); }));
    click(753, 102);  // Audio
    // The warning under the tab's rows is amber.
    ASSERT_TRUE(screen_shows("audio_no_device", [](const RgbPicture& p) {
        return count_near(p, {437, 290, 1250, 330}, {255, 166, 38}, 40) > 200;
    })) << "no word of the missing sound device";
    ASSERT_TRUE(choose(722, 190)) << "Sonido: No is not chosen";
    keys({"Return"});
    ASSERT_EQ(finish(), 0) << output();
    EXPECT_NE(output().find("audio disabled in config"), std::string::npos) << output();
    std::string written = read_text(dir.file("config.ini"));
    EXPECT_NE(written.find("EnableAudio = 0\n"), std::string::npos) << written;
}

// The rows of the Picture tab whose current choice is lit: one band per
// row of choices.
int lit_choice_rows(const RgbPicture& p) {
    int rows = 0;
    bool inside = false;
    for (int y = 140; y < 600; y++) {
        Box line = {690, y, 1250, y + 1};
        bool lit = count_near(p, line, kChosen, 8) > 40;
        if (lit && !inside) rows++;
        inside = lit;
    }
    return rows;
}

// Every choice the Picture tab offers reaches the game's file; choices the
// game does not honour (integer scaling, colours, refresh rates) are not
// offered.
TEST_F(LauncherWindow, EveryPictureChoiceReachesTheFile) {
    write_text(dir.file("rom.cfg"), TESSERA_DEMO_ROM);
    write_text(dir.file("config.ini"), "[Graphics]\nFullscreen = 0\nVSync = 1\nDisplayAspect = 4:3\nLinearFiltering = 0\n");
    start();
    ASSERT_TRUE(launcher_shown()) << output();
    ASSERT_TRUE(screen_shows("play", [this](const RgbPicture& p) { return page_drawn(p); }));
    click(560, 102);
    RgbPicture picture;
    EXPECT_TRUE(screen_shows("picture_tab", [](const RgbPicture& p) {
        return count_near(p, {522, 113, 595, 119}, {255, 120, 0}, 20) > 60 && lit_choice_rows(p) >= 4;
    }, &picture));
    EXPECT_EQ(lit_choice_rows(picture), 4) << "fullscreen, VSync, aspect and filter, and nothing else";
    struct Click {
        int x, y;
    };
    // Fullscreen on, VSync off, stretched, CRT.
    for (Click c : {Click{789, 187}, Click{722, 224}, Click{1122, 261}, Click{959, 319}})
        EXPECT_TRUE(choose(c.x, c.y)) << "the choice at " << c.x << ", " << c.y << " is not shown chosen";
    keys({"Escape"});
    ASSERT_EQ(finish(), 0) << output();
    std::string written = read_text(dir.file("config.ini"));
    for (const char* line : {"Fullscreen = 1\n", "VSync = 0\n", "DisplayAspect = 1:1\n", "IgnoreAspectRatio = 1\n",
                             "Shader = assets/shaders/crt-soft.glslp\n"})
        EXPECT_NE(written.find(line), std::string::npos) << line << "\n" << written;
}

// The fill of the choice button whose label's middle is at (x, y): each
// channel's middle value along its top edge, above the label.
Rgb button_fill(const RgbPicture& p, int x, int y) {
    std::vector<int> channels[3];
    for (int row = y - 11; row < y - 8; row++)
        for (int column = x - 25; column < x + 25; column++)
            for (int c = 0; c < 3; c++) channels[c].push_back(p.rgb[((size_t)row * p.width + column) * 3 + c]);
    int middle[3];
    for (int c = 0; c < 3; c++) {
        std::nth_element(channels[c].begin(), channels[c].begin() + channels[c].size() / 2, channels[c].end());
        middle[c] = channels[c][channels[c].size() / 2];
    }
    return Rgb{middle[0], middle[1], middle[2]};
}

bool same_look(Rgb a, Rgb b) {
    return std::abs(a.r - b.r) <= 8 && std::abs(a.g - b.g) <= 8 && std::abs(a.b - b.b) <= 8;
}

std::string colour_text(Rgb c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// A chosen button looks chosen one way whatever its word: a chosen "No" of
// the Imagen tab's pairs and of the Audio tab's sound as a chosen "Sí", and
// both as the chosen "4:3 Clásico"; the one not chosen looks otherwise.
TEST_F(LauncherWindow, AChosenButtonLooksTheSameWhateverItsWord) {
    write_text(dir.file("rom.cfg"), TESSERA_DEMO_ROM);
    write_text(dir.file("config.ini"),
               "[Graphics]\nFullscreen = 0\nVSync = 0\nDisplayAspect = 4:3\n[Sound]\nEnableAudio = 0\n");
    start();
    ASSERT_TRUE(launcher_shown()) << output();
    ASSERT_TRUE(screen_shows("play", [this](const RgbPicture& p) { return page_drawn(p); }));
    struct Pair {
        const char* row;
        int no_x, yes_x, y;
    };
    struct Tab {
        const char* name;
        int x;  // the tab's label on the row at y = 102
        Box underline;
        std::vector<Pair> pairs;
    };
    const Tab tabs[] = {
        {"imagen", 560, {522, 113, 580, 119}, {{"Pantalla completa", 722, 789, 187}, {"VSync", 722, 789, 224}}},
        {"audio", 753, {730, 113, 777, 119}, {{"Sonido", 722, 789, 190}}},
    };
    const int kAspectX = 740, kAspectY = 261;  // "4:3 Clásico", chosen by the file
    Rgb chosen = {0, 0, 0};
    auto looks = [&](const RgbPicture& p, const Pair& pair, bool yes_chosen) {
        const Rgb shown = button_fill(p, yes_chosen ? pair.yes_x : pair.no_x, pair.y);
        const Rgb other = button_fill(p, yes_chosen ? pair.no_x : pair.yes_x, pair.y);
        const char* word = yes_chosen ? "S\xC3\xAD" : "No";
        EXPECT_TRUE(same_look(shown, chosen))
            << pair.row << ": the chosen " << word << " looks " << colour_text(shown) << ", a chosen choice "
            << colour_text(chosen);
        EXPECT_FALSE(same_look(other, chosen)) << pair.row << ": the other button looks chosen too";
    };
    for (const Tab& tab : tabs) {
        SCOPED_TRACE(tab.name);
        click(tab.x, 102);
        server.run({"xdotool", "mousemove", "300", "500"});
        RgbPicture before;
        ASSERT_TRUE(screen_shows(tab.name, [&](const RgbPicture& p) {
            return count_near(p, tab.underline, kTabUnderline, 20) > 60;
        }, &before)) << "the tab is not selected";
        if (&tab == tabs) chosen = button_fill(before, kAspectX, kAspectY);
        for (const Pair& pair : tab.pairs) looks(before, pair, false);
        for (const Pair& pair : tab.pairs)
            ASSERT_TRUE(choose(pair.yes_x, pair.y)) << pair.row << ": S\xC3\xAD is not shown chosen";
        RgbPicture after;
        const std::string name = std::string(tab.name) + "_si";
        ASSERT_TRUE(screen_shows(name.c_str(), [](const RgbPicture&) { return true; }, &after));
        for (const Pair& pair : tab.pairs) looks(after, pair, true);
    }
    keys({"Escape"});
    ASSERT_EQ(finish(), 0) << output();
}

// The Picture tab offers only the window sizes that fit the screen: on
// 1280 x 720, with a title bar, 1x and 2x (640 x 480) and not 3x (960 x 720).
TEST_F(LauncherWindow, TheWindowSizesOfferedFitTheScreen) {
    write_text(dir.file("rom.cfg"), TESSERA_DEMO_ROM);
    write_text(dir.file("config.ini"), "[Graphics]\nFullscreen = 0\nWindowScale = 1\n");
    start();
    ASSERT_TRUE(launcher_shown()) << output();
    ASSERT_TRUE(screen_shows("play", [this](const RgbPicture& p) { return page_drawn(p); }));
    click(560, 102);
    ASSERT_TRUE(screen_shows("picture_tab", [](const RgbPicture& p) { return lit_choice_rows(p) >= 4; }));
    // The list opens under its box, a row of 24 pixels for each size.
    auto open_list = [&](const char* name) {
        click(770, 356);
        return screen_shows(name, [](const RgbPicture& p) {
            return count_near(p, {700, 376, 850, 420}, {20, 20, 21}, 3) > 1000;  // the rows but the chosen one
        });
    };
    ASSERT_TRUE(open_list("sizes")) << "the size list did not open";
    click(740, 410);  // 2x
    server.run({"xdotool", "mousemove", "300", "500"});
    ASSERT_TRUE(screen_shows("2x", [](const RgbPicture& p) {
        return count_near(p, {700, 376, 850, 420}, {20, 20, 21}, 3) == 0;
    })) << "the list did not close";
    ASSERT_TRUE(open_list("sizes_again")) << "the size list did not open again";
    click(740, 434);  // where 3x would be: outside the list, which closes
    server.run({"xdotool", "mousemove", "300", "500"});
    EXPECT_TRUE(screen_shows("closed", [](const RgbPicture& p) {
        return count_near(p, {700, 376, 850, 420}, {20, 20, 21}, 3) == 0;
    }));
    keys({"Escape"});
    ASSERT_EQ(finish(), 0) << output();
    std::string written = read_text(dir.file("config.ini"));
    EXPECT_NE(written.find("WindowScale = 2\n"), std::string::npos) << written;
}

// The "Original 1994" card's line, at the same place on screens of 1280
// columns: how far right its text reaches (-1 without any).
int original_card_line_end(const RgbPicture& p) {
    const Box line = {kOriginalCardX - 85, 298, kOriginalCardX + 80, 322};  // inside the card's edges
    for (int x = line.x1 - 1; x >= line.x0; x--)
        if (count_near(p, {x, line.y0, x + 1, line.y1}, {148, 163, 184}, 40)) return x;
    return -1;
}

// The card's line names the window the game then opens, and only where the
// screen takes it: 960 x 720 with a title bar fits 1280 x 800, not 1280 x
// 720, where the game opens the largest window that fits.
TEST_F(LauncherWindow, TheOriginalCardNamesTheWindowOnlyWhereItFits) {
    write_text(dir.file("rom.cfg"), TESSERA_DEMO_ROM);
    struct Case {
        int height;
        bool named;
        int width_opened, height_opened;
    };
    const Case cases[] = {{800, true, 960, 720}, {720, false, 640, 480}};
    int line_end[2] = {-1, -1};
    for (int i = 0; i < 2; i++) {
        const Case& c = cases[i];
        SCOPED_TRACE("1280 x " + std::to_string(c.height));
        write_text(dir.file("config.ini"), "[Graphics]\nFullscreen = 1\nLinearFiltering = 1\n");
        XvfbSession screen;
        std::string why;
        ASSERT_TRUE(screen.start(1280, c.height, &why)) << why;
        start({{"TESSERA_RUN_FRAMES", "100000"}}, &screen);
        ASSERT_TRUE(x_wait_window(screen.display(), kLauncherWindow)) << output();
        RgbPicture cards;
        ASSERT_TRUE(screen_shows("cards", [this](const RgbPicture& p) { return page_drawn(p); }, &cards, &screen));
        line_end[i] = original_card_line_end(cards);
        click(kOriginalCardX, kOriginalCardY, &screen);
        ASSERT_TRUE(screen_shows("original_1994", original_card_chosen, nullptr, &screen))
            << "the card has no orange border";
        click(kMainButtonX, c.height - 45, &screen);
        EXPECT_TRUE(wait_window_size(c.width_opened, c.height_opened, "Lumen Drift", &screen))
            << read_text(dir.file("geometry.txt")) << output();
        run.signal(SIGTERM);
        EXPECT_EQ(finish(), 0) << output();
    }
    // "Ventana de 960 x 720, 4:3" against "Ventana, 4:3": the size takes
    // some 80 columns.
    EXPECT_GT(line_end[1], 0);
    EXPECT_GT(line_end[0] - line_end[1], 60) << "line ends at " << line_end[0] << " and " << line_end[1];
}

// A WindowScale larger than the screen takes shows in the size box as the
// window the game opens (the same box as WindowScale = 2 on 1280 x 720),
// the game opens that window, and the file keeps the player's value.
TEST_F(LauncherWindow, TheSizeBoxShowsTheWindowTheGameOpens) {
    write_text(dir.file("rom.cfg"), TESSERA_DEMO_ROM);
    const Box size_box = {680, 342, 900, 372};
    auto size_box_of = [&](int scale, RgbPicture* shown) {
        write_text(dir.file("config.ini"), "[Graphics]\nFullscreen = 0\nWindowScale = " + std::to_string(scale) + "\n");
        start({{"TESSERA_RUN_FRAMES", "100000"}});
        if (!launcher_shown() || !screen_shows("play", [this](const RgbPicture& p) { return page_drawn(p); })) return false;
        click(560, 102);
        server.run({"xdotool", "mousemove", "300", "500"});
        return screen_shows(("picture_scale_" + std::to_string(scale)).c_str(),
                            [](const RgbPicture& p) { return lit_choice_rows(p) >= 4; }, shown);
    };
    auto box_pixels = [&](const RgbPicture& p) {
        std::string pixels;
        for (int y = size_box.y0; y < size_box.y1; y++)
            pixels.append((const char*)&p.rgb[((size_t)y * p.width + size_box.x0) * 3], (size_box.x1 - size_box.x0) * 3);
        return pixels;
    };
    RgbPicture two;
    ASSERT_TRUE(size_box_of(2, &two)) << output();
    keys({"Escape"});
    ASSERT_EQ(finish(), 0) << output();
    for (int scale : {4, 8}) {
        SCOPED_TRACE("WindowScale = " + std::to_string(scale));
        RgbPicture shown;
        ASSERT_TRUE(size_box_of(scale, &shown)) << output();
        EXPECT_TRUE(box_pixels(shown) == box_pixels(two)) << "the size box does not show 2x (640 x 480)";
        click(kMainButtonX, kMainButtonY);
        EXPECT_TRUE(wait_window_size(640, 480, "Lumen Drift")) << read_text(dir.file("geometry.txt")) << output();
        run.signal(SIGTERM);
        EXPECT_EQ(finish(), 0) << output();
        std::string written = read_text(dir.file("config.ini"));
        EXPECT_NE(written.find("WindowScale = " + std::to_string(scale) + "\n"), std::string::npos) << written;
    }
}

// The card marked is the one the game opens as: a WindowScale larger than
// the screen takes opens the window "Original 1994" opens there, and one
// smaller than the card's window is no card's.
TEST_F(LauncherWindow, TheCardMarkedIsTheOneTheGameOpensAs) {
    write_text(dir.file("rom.cfg"), TESSERA_DEMO_ROM);
    struct Case {
        int height, window_scale;
        bool original;  // else "Personalizado"
        int width_opened, height_opened;
    };
    // On 1280 x 800 the largest window is 3x (960 x 720), on 1280 x 720 2x.
    const Case cases[] = {{800, 4, true, 960, 720}, {800, 2, false, 640, 480}, {720, 2, true, 640, 480}};
    auto custom_card_chosen = [](const RgbPicture& p) {
        return count_near(p, {981, 262, 1146, 268}, {255, 115, 0}, 30) > 100;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("1280 x " + std::to_string(c.height) + ", WindowScale = " + std::to_string(c.window_scale));
        write_text(dir.file("config.ini"),
                   "[Graphics]\nFullscreen = 0\nWindowScale = " + std::to_string(c.window_scale) + "\n");
        XvfbSession screen;
        std::string why;
        ASSERT_TRUE(screen.start(1280, c.height, &why)) << why;
        start({{"TESSERA_RUN_FRAMES", "100000"}}, &screen);
        ASSERT_TRUE(x_wait_window(screen.display(), kLauncherWindow)) << output();
        EXPECT_TRUE(screen_shows(c.original ? "original_1994" : "custom",
                                 [&](const RgbPicture& p) {
                                     return page_drawn(p) && original_card_chosen(p) == c.original &&
                                            custom_card_chosen(p) != c.original;
                                 },
                                 nullptr, &screen))
            << "another card is marked";
        click(kMainButtonX, c.height - 45, &screen);
        EXPECT_TRUE(wait_window_size(c.width_opened, c.height_opened, "Lumen Drift", &screen))
            << read_text(dir.file("geometry.txt")) << output();
        run.signal(SIGTERM);
        EXPECT_EQ(finish(), 0) << output();
    }
}

// A path typed into the ROM field, then the dialog opened with Return: the
// file chosen there is the one the field shows and the game plays.
TEST_F(LauncherWindow, ADialogChoiceReachesTheFieldBeingEdited) {
    start();
    ASSERT_TRUE(launcher_shown()) << output();
    ASSERT_TRUE(screen_shows("no_rom", [this](const RgbPicture& p) { return page_drawn(p); }));
    click(700, 179);
    server.run({"xdotool", "type", "--delay", "15", "nothing-here.sfc"});
    keys({"Return"});
    pick_in_dialog(TESSERA_DEMO_ROM);
    EXPECT_TRUE(screen_shows("chosen", [](const RgbPicture& p) { return count_near(p, kVerdictLine, kGreen) > 40; }))
        << "the field kept the typed text";
    keys({"Return"});
    ASSERT_EQ(finish(), 0) << output();
    EXPECT_NE(output().find(std::string("launcher: action=0 rom=") + TESSERA_DEMO_ROM), std::string::npos)
        << output();
}

// A second copy in the same folder: its launcher says the saves are in use
// and its run writes none of the first copy's files.
TEST_F(LauncherWindow, ASecondCopysLauncherSaysSoAndWritesNothing) {
    std::string other = dir.file("other.sfc");
    write_bytes(other, read_bytes(TESSERA_DEMO_ROM));
    write_text(dir.file("rom.cfg"), std::string(TESSERA_DEMO_ROM) + "\n");
    write_text(dir.file("config.ini"), "[Graphics]\nFullscreen = 1\n");
    start();
    ASSERT_TRUE(launcher_shown()) << output();
    ASSERT_TRUE(screen_shows("first", [this](const RgbPicture& p) {
        return page_drawn(p) && count_near(p, kFooterNote, kAmber, 60) == 0;
    })) << "the first copy's launcher warns";
    first = std::move(run);
    const std::string config_before = read_text(dir.file("config.ini"));
    log_name = "second.txt";
    start();
    ASSERT_NE(x_focus_window(server.display(), kLauncherWindow, first.pid()).id, 0u) << output();
    EXPECT_TRUE(screen_shows("second", [](const RgbPicture& p) {
        return count_near(p, kFooterNote, kAmber, 60) > 40 && count_near(p, kStatusLine, kAmber) > 40 &&
               count_near(p, kStatusLine, kGreen) == 0;
    })) << "no amber note in the second copy's footer and header, or a header that reads ready";
    click(kOriginalCardX, kOriginalCardY);  // a change it would write
    ASSERT_TRUE(screen_shows("original_1994", original_card_chosen)) << "the card has no orange border";
    click(1177, 177);  // "Examinar..."
    pick_in_dialog(other);
    EXPECT_TRUE(screen_shows("other_rom", [](const RgbPicture& p) { return count_near(p, kVerdictLine, kGreen) > 40; }));
    ASSERT_NE(x_focus_window(server.display(), kLauncherWindow, first.pid()).id, 0u);
    server.run({"xdotool", "key", "Return"});
    // It ends with 1, its last line naming what went unsaved: the card and
    // the ROM it chose as well as its battery RAM.
    ASSERT_GE(finish(), 0) << output();
    EXPECT_NE(output().find("launcher: action=0 rom=" + other), std::string::npos) << output();
    EXPECT_NE(output().find("exit: RUN_FRAMES reached"), std::string::npos) << output();
    const std::string said = "exit status 1: battery RAM, config.ini and rom.cfg could not be saved this run (see above)\n";
    const std::string run = output();
    EXPECT_TRUE(run.size() >= said.size() && run.compare(run.size() - said.size(), said.size(), said) == 0) << run;
    EXPECT_EQ(read_text(dir.file("rom.cfg")), std::string(TESSERA_DEMO_ROM) + "\n");
    EXPECT_EQ(read_text(dir.file("config.ini")), config_before);
    EXPECT_FALSE(os_file_exists(dir.file("last_run_report.json").c_str()));
}

// The title bar reads the title under any window manager: _NET_WM_NAME in
// UTF-8, and WM_NAME in Latin-1 without bytes that are not its own.
TEST_F(LauncherWindow, TheWindowTitleIsReadableEverywhere) {
    write_text(dir.file("rom.cfg"), TESSERA_DEMO_ROM);
    start();
    ASSERT_TRUE(launcher_shown()) << output();
    XShownWindow window = x_shown_window(server.display(), kLauncherWindow);
    ASSERT_NE(window.id, 0u);
    ASSERT_TRUE(screen_shows("title", [this](const RgbPicture& p) { return page_drawn(p); }));
    Display* x = XOpenDisplay(server.display().c_str());
    ASSERT_NE(x, nullptr);
    auto property = [&](const char* name, Atom* type) {
        unsigned char* data = nullptr;
        unsigned long count = 0, after = 0;
        int format = 0;
        std::string value;
        if (XGetWindowProperty(x, window.id, XInternAtom(x, name, False), 0, 1024, False, AnyPropertyType, type,
                               &format, &count, &after, &data) == Success && data)
            value.assign((const char*)data, count);
        if (data) XFree(data);
        return value;
    };
    Atom net_type = 0, old_type = 0;
    EXPECT_EQ(property("_NET_WM_NAME", &net_type), kLauncherWindow);
    EXPECT_EQ(net_type, XInternAtom(x, "UTF8_STRING", False));
    EXPECT_EQ(property("WM_NAME", &old_type), "Lumen Drift - Launcher");
    EXPECT_EQ(old_type, XA_STRING);
    XCloseDisplay(x);
    keys({"Escape"});
    ASSERT_EQ(finish(), 0) << output();
}

}  // namespace
