// The real program with OutputMethod = OpenGL under Xvfb: the Screenshot
// hotkey's BMP and the X window both show presented frames, each the
// headless render of its frame scaled by nearest neighbour; the shipped
// presets load, and a missing one leaves the plain picture.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_config.h"
#include "runtime/common/hashes.h"
#include "runtime/common/os.h"
#include "tests/host/bmp_picture.h"
#include "tests/host/program_runner.h"
#include "tests/support/headless_machine.h"
#include "tests/support/temp_dir.h"

// Last: Xlib's macros.
#include "tests/host/xvfb_fixture.h"

namespace {

std::string opengl_config(const std::string& graphics_lines = "") {
    return "[Graphics]\nOutputMethod = OpenGL\nWindowSize = 512x448\nDisplayAspect = Full\nLinearFiltering = 0\n" +
           graphics_lines + "[KeyMap]\nScreenshot = F9\nPause = F10\n";
}

struct PresentRow {
    uint32_t frame;
    uint32_t crc;
};

std::vector<PresentRow> present_log(const std::string& path) {
    std::vector<PresentRow> rows;
    std::string text = read_all(path);
    size_t at = text.find('\n');
    while (at != std::string::npos && at + 1 < text.size()) {
        unsigned present = 0, frame = 0, crc = 0;
        float alpha = 0;
        if (sscanf(text.c_str() + at + 1, "%u,%u,%f,%x", &present, &frame, &alpha, &crc) == 4)
            rows.push_back(PresentRow{frame, crc});
        at = text.find('\n', at + 1);
    }
    return rows;
}

// The 256 x 224 frame inside a 512 x 448 picture, when every 2 x 2 block is
// one colour (a nearest-neighbour doubling); empty otherwise.
std::vector<uint32_t> halve(const std::vector<uint32_t>& picture) {
    std::vector<uint32_t> frame(256 * 224);
    for (int y = 0; y < 224; y++)
        for (int x = 0; x < 256; x++) {
            uint32_t p = picture[(size_t)y * 2 * 512 + x * 2];
            if (picture[(size_t)y * 2 * 512 + x * 2 + 1] != p || picture[(size_t)(y * 2 + 1) * 512 + x * 2] != p ||
                picture[(size_t)(y * 2 + 1) * 512 + x * 2 + 1] != p)
                return {};
            frame[(size_t)y * 256 + x] = p;
        }
    return frame;
}

// The CRC-32 the present log gives a frame (B, G, R, 0 bytes per pixel).
uint32_t frame_crc(const std::vector<uint32_t>& frame) { return crc32_update(0, frame.data(), frame.size() * 4); }

// The last row of that CRC, rows.size() for none. The demo's picture
// repeats every 32 frames, so an earlier row of the same CRC may come
// before the present it stands for.
size_t last_row_of_crc(const std::vector<PresentRow>& rows, uint32_t crc) {
    for (size_t i = rows.size(); i-- > 0;)
        if (rows[i].crc == crc) return i;
    return rows.size();
}

// The demo ROM's picture after that many frames, run without a window.
std::vector<uint32_t> headless_picture(uint32_t frames) {
    std::string why;
    EXPECT_TRUE(headless_boot(TESSERA_DEMO_ROM, &why)) << why;
    headless_run_frames((int)frames, 0, true);
    const uint32_t* fb = headless_framebuffer();
    std::vector<uint32_t> picture(256 * 224);
    for (size_t i = 0; i < picture.size(); i++) picture[i] = fb[i] & 0xFFFFFF;
    return picture;
}

int differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++) n += a[i] != b[i];
    return n;
}

// The "Paused" panel (52 x 12 at 2, 2 in frame pixels) over the expected
// frame: how many of its pixels differ, and in *cleared the frame with the
// panel's place taken from the expected one.
int panel_over(const std::vector<uint32_t>& frame, const std::vector<uint32_t>& expected,
               std::vector<uint32_t>* cleared) {
    *cleared = frame;
    int differ = 0;
    for (int y = 2; y < 14; y++)
        for (int x = 2; x < 54; x++) {
            differ += frame[y * 256 + x] != expected[y * 256 + x];
            (*cleared)[y * 256 + x] = expected[y * 256 + x];
        }
    return differ;
}

TEST_F(XvfbDisplay, OpenGlScreenshotHotkeyAndWindowShowPresentedFrames) {
    TempDir dir;
    write_all(dir.file("config.ini"), opengl_config());
    std::string log = dir.file("presents.csv");
    ChildProcess run =
        start_program(dir, rom_args(dir), env({"TESSERA_RUN_FRAMES=100000", "TESSERA_PRESENT_LOG=" + log}));
    const Window shown = focus_program_window(dir, display);
    ASSERT_NE(shown, 0u) << read_all(dir.file("output.txt"));
    // A loaded machine (or a sanitizer build) can be slow to reach frame 90.
    ASSERT_TRUE(wait_until([&] { return present_log(log).size() >= 90; }, 60)) << read_all(dir.file("output.txt"));
    run_tool({"xdotool", "key", "F9"}, display);
    ASSERT_TRUE(wait_for_text(dir.file("output.txt"), "Screenshot saved: screenshots/", 60))
        << read_all(dir.file("output.txt"));
    std::vector<std::string> shots;
    ASSERT_TRUE(os_list_directory(dir.file("screenshots").c_str(), &shots));
    ASSERT_EQ(shots.size(), 1u);
    int bw = 0, bh = 0;
    std::vector<uint32_t> bmp;
    ASSERT_TRUE(bmp_read(read_all(dir.file(("screenshots/" + shots[0]).c_str())), &bw, &bh, &bmp));
    ASSERT_EQ(bw, 512);
    ASSERT_EQ(bh, 448);
    std::vector<uint32_t> shot_frame = halve(bmp);
    ASSERT_FALSE(shot_frame.empty()) << "the screenshot is not a nearest-neighbour doubling";

    // Past the flash: the window shows plainly a frame presented after the
    // screenshot's (a flashed one matches no row of the log). A pause during
    // the flash would keep it over the paused picture.
    int w = 0, h = 0;
    std::vector<uint32_t> window;
    std::vector<PresentRow> rows;
    size_t shot_row = 0;
    ASSERT_TRUE(wait_until([&] {
        rows = present_log(log);
        window = x_window_pixels(x, shown, &w, &h);
        std::vector<uint32_t> frame = w == 512 && h == 448 ? halve(window) : std::vector<uint32_t>();
        shot_row = last_row_of_crc(rows, frame_crc(shot_frame));
        if (frame.empty() || shot_row >= rows.size()) return false;
        const uint32_t crc = frame_crc(frame);
        for (size_t i = rows.size(); i-- > shot_row + 1;)
            if (rows[i].crc == crc) return true;
        return false;
    }, 60)) << "the window shows no frame presented after the screenshot's";
    EXPECT_EQ(differing(shot_frame, headless_picture(rows[shot_row].frame)), 0) << "frame " << rows[shot_row].frame;
    run_tool({"xdotool", "key", "F10"}, display);

    // Paused: the window keeps the last presented frame, with the "Paused"
    // panel (52 x 12 at 2, 2 in frame pixels) over its top-left corner.
    auto shows_the_paused_frame = [&](const char* when) {
        std::vector<uint32_t> window_frame, expected, panel_cleared;
        uint32_t expected_frame = UINT32_MAX;
        int panel_pixels = 0;
        EXPECT_TRUE(wait_until([&] {
            rows = present_log(log);
            window = x_window_pixels(x, shown, &w, &h);
            window_frame = w == 512 && h == 448 ? halve(window) : std::vector<uint32_t>();
            if (rows.empty() || window_frame.empty()) return false;
            if (rows.back().frame != expected_frame) {
                expected_frame = rows.back().frame;
                expected = headless_picture(expected_frame);
            }
            panel_pixels = panel_over(window_frame, expected, &panel_cleared);
            return panel_pixels > 52 * 12 / 2 && differing(panel_cleared, expected) == 0;
        }, 60)) << when << ": no pause panel over frame " << expected_frame << " (" << panel_pixels
                << " panel pixels, " << differing(panel_cleared, expected) << " others differ)";
    };
    shows_the_paused_frame("after the flash");

    // A pause that comes during the screenshot's flash holds the plain
    // picture: the flash does not stay over it.
    run_tool({"xdotool", "key", "F10"}, display);
    ASSERT_TRUE(wait_until([&] { return present_log(log).size() > rows.size() + 2; }, 60)) << "no unpause";
    run_tool({"xdotool", "key", "F9", "F10"}, display);
    ASSERT_TRUE(wait_until([&] {
        std::vector<std::string> now;
        return os_list_directory(dir.file("screenshots").c_str(), &now) && now.size() == 2;
    }, 60)) << read_all(dir.file("output.txt"));
    shows_the_paused_frame("a pause during the flash");
    run.signal(SIGTERM);
    EXPECT_EQ(run.wait(), 0) << read_all(dir.file("output.txt"));
}

// The picture a pause shows: black at alpha 159 over each channel when dimmed.
std::vector<uint32_t> paused_picture(std::vector<uint32_t> frame, bool dimmed) {
    if (!dimmed) return frame;
    for (uint32_t& p : frame)
        p = ((p >> 16 & 0xFF) * 96 / 255) << 16 | ((p >> 8 & 0xFF) * 96 / 255) << 8 | (p & 0xFF) * 96 / 255;
    return frame;
}

// A pause shows the frame it stopped at under the "Paused" panel, on both
// outputs: a start with --paused stops after the first frame, and P dims
// the picture (the panel stays clear over it).
TEST_F(XvfbDisplay, APauseShowsItsFrameUnderThePanelOnBothOutputs) {
    struct Case {
        const char* what;
        const char* output;
        bool start_paused;
    };
    const Case cases[] = {
        {"--paused, SDL", "SDL", true},
        {"--paused, OpenGL", "OpenGL", true},
        {"P, SDL", "SDL", false},
        {"P, OpenGL", "OpenGL", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_all(dir.file("config.ini"), std::string("[Graphics]\nOutputMethod = ") + c.output +
                                              "\nWindowSize = 512x448\nDisplayAspect = Full\nLinearFiltering = 0\n");
        std::string log = dir.file("presents.csv");
        std::vector<std::string> args = rom_args(dir);
        if (c.start_paused) args.insert(args.begin(), "--paused");
        ChildProcess run = start_program(dir, args, env({"TESSERA_RUN_FRAMES=100000", "TESSERA_PRESENT_LOG=" + log}));
        const Window shown = focus_program_window(dir, display);
        ASSERT_NE(shown, 0u) << read_all(dir.file("output.txt"));
        if (!c.start_paused) {
            ASSERT_TRUE(wait_until([&] { return present_log(log).size() >= 60; }, 60)) << read_all(dir.file("output.txt"));
            run_tool({"xdotool", "key", "p"}, display);
        }
        std::vector<uint32_t> expected, others;
        uint32_t expected_frame = UINT32_MAX;
        int panel_pixels = 0, w = 0, h = 0;
        bool shows = wait_until([&] {
            std::vector<PresentRow> rows = present_log(log);
            std::vector<uint32_t> window = x_window_pixels(x, shown, &w, &h);
            std::vector<uint32_t> frame = w == 512 && h == 448 ? halve(window) : std::vector<uint32_t>();
            if (rows.empty() || frame.empty()) return false;
            if (rows.back().frame != expected_frame) {
                expected_frame = rows.back().frame;
                expected = paused_picture(headless_picture(expected_frame), !c.start_paused);
            }
            panel_pixels = panel_over(frame, expected, &others);
            return panel_pixels > 52 * 12 / 2 && differing(others, expected) == 0;
        }, 60);
        run.signal(SIGTERM);
        EXPECT_EQ(run.wait(), 0) << read_all(dir.file("output.txt"));
        EXPECT_TRUE(shows) << "no pause panel over frame " << expected_frame << " (" << panel_pixels
                           << " panel pixels, " << differing(others, expected) << " others differ)";
        if (c.start_paused) {
            EXPECT_EQ(expected_frame, 1u) << "the start did not pause after the first frame";
        }
    }
}

TEST_F(XvfbDisplay, OpenGlProgramLoadsShippedPresetsAndSurvivesAMissingOne) {
    struct Case {
        const char* shader;
        const char* message;
    };
    const Case cases[] = {
        {"assets/shaders/plain.glslp", "shader preset loaded: assets/shaders/plain.glslp (1 passes)"},
        {"assets/shaders/scanlines.glslp", "shader preset loaded: assets/shaders/scanlines.glslp (2 passes)"},
        {"assets/shaders/sepia.glslp", "shader preset loaded: assets/shaders/sepia.glslp (1 passes)"},
        {"assets/shaders/crt-soft.glslp", "shader preset loaded: assets/shaders/crt-soft.glslp (2 passes)"},
        {"no/such/preset.glslp", "Unable to read file 'no/such/preset.glslp'"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_all(dir.file("config.ini"), opengl_config(std::string("Shader = ") + c.shader + "\n"));
        std::string shot = dir.file("shot.ppm"), output;
        EXPECT_EQ(run_program(dir, rom_args(dir),
                              env({"TESSERA_RUN_FRAMES=30", "TESSERA_SCREENSHOT=" + shot, "TESSERA_SCREENSHOT_FRAME=30"}),
                              &output),
                  0)
            << c.shader << "\n" << output;
        EXPECT_NE(output.find(c.message), std::string::npos) << c.shader << "\n" << output;
        EXPECT_EQ(output.find("Error"), std::string::npos) << c.shader << "\n" << output;
        int w = 0, h = 0;
        EXPECT_EQ(ppm_pixels(read_all(shot), &w, &h).size(), 256u * 224 * 3) << c.shader << " presented frames";
    }
}

// A look-up texture that cannot be read says why (here: a 64 GiB file, past
// the cap on pictures), and the preset still runs without it.
TEST_F(XvfbDisplay, AnUnreadableLutSaysWhy) {
    TempDir dir;
    ASSERT_TRUE(os_make_directory(dir.file("lut").c_str()));
    std::string program_dir = std::string(TESSERA_PROGRAM).substr(0, std::string(TESSERA_PROGRAM).rfind('/'));
    write_all(dir.file("lut/sepia.glsl"), read_all(program_dir + "/assets/shaders/sepia.glsl"));
    write_all(dir.file("lut/huge.glslp"), "shaders = 1\nshader0 = sepia.glsl\ntextures = ramp\nramp = huge.png\n");
    write_all(dir.file("lut/huge.png"), "");
    ASSERT_EQ(truncate(dir.file("lut/huge.png").c_str(), (off_t)(64ull << 30)), 0);
    write_all(dir.file("config.ini"), opengl_config("Shader = " + dir.file("lut/huge.glslp") + "\n"));
    std::string output;
    EXPECT_EQ(run_program(dir, rom_args(dir), env({"TESSERA_RUN_FRAMES=10"}), &output), 0) << output;
    EXPECT_NE(output.find("Unable to read PNG '" + dir.file("lut/huge.png") + "': " + dir.file("lut/huge.png") +
                          " is too large (68719476736 bytes; at most 268435456)"),
              std::string::npos)
        << output;
}

// The output is the one the player last set: a run that rewrites the file
// for a volume key adds no output line, an OutputMethod the player then
// writes takes effect, and an OpenGL run pins nothing for the next edit.
TEST_F(XvfbDisplay, TheOutputIsTheOneThePlayerLastSet) {
    TempDir dir;
    std::string config = config_default_text();
    // Its message says when the keys pressed before it were handled.
    config.replace(config.find("[KeyMap]\n"), 9, "[KeyMap]\nScreenshot = Ctrl+F9\n");
    write_all(dir.file("config.ini"), config);
    ChildProcess run = start_program(dir, rom_args(dir), env({"TESSERA_RUN_FRAMES=100000"}));
    ASSERT_NE(focus_program_window(dir, display), 0u) << read_all(dir.file("output.txt"));
    ASSERT_TRUE(wait_for_text(dir.file("output.txt"), "renderer initialized: sdl", 60)) << read_all(dir.file("output.txt"));
    run_tool({"xdotool", "key", "KP_Subtract", "ctrl+F9"}, display);
    bool handled = wait_for_text(dir.file("output.txt"), "Screenshots require OutputMethod = OpenGL", 60);
    run.signal(SIGTERM);
    ASSERT_EQ(run.wait(), 0) << read_all(dir.file("output.txt"));
    ASSERT_TRUE(handled) << read_all(dir.file("output.txt"));
    std::string written = read_all(dir.file("config.ini"));
    EXPECT_NE(written.find("Volume = 95\n"), std::string::npos) << written;
    EXPECT_EQ(written.find("\nOutputMethod ="), std::string::npos) << written;
    EXPECT_EQ(written.find("\nRenderer ="), std::string::npos) << written;

    struct Step {
        const char* output_line;
        const char* log;
    };
    const Step steps[] = {{"OutputMethod = OpenGL\n", "renderer initialized: opengl"},
                          {"OutputMethod = SDL\n", "renderer initialized: sdl"}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.output_line);
        size_t old = written.find("\nOutputMethod =");
        if (old != std::string::npos) written.erase(old + 1, written.find('\n', old + 1) - old);
        written.replace(written.find("[Graphics]\n"), 11, std::string("[Graphics]\n") + step.output_line);
        write_all(dir.file("config.ini"), written);
        std::string output;
        EXPECT_EQ(run_program(dir, rom_args(dir), env({"TESSERA_RUN_FRAMES=30"}), &output, 300), 0) << output;
        EXPECT_NE(output.find(step.log), std::string::npos) << output;
        EXPECT_EQ(read_all(dir.file("config.ini")), written) << "a run that changed no setting rewrote the file";
    }
}

}  // namespace
