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

size_t row_of_crc(const std::vector<PresentRow>& rows, uint32_t crc) {
    for (size_t i = 0; i < rows.size(); i++)
        if (rows[i].crc == crc) return i;
    return rows.size();
}

int differing_from_headless(const std::vector<uint32_t>& frame, uint32_t frames) {
    std::string why;
    EXPECT_TRUE(headless_boot(TESSERA_DEMO_ROM, &why)) << why;
    headless_run_frames((int)frames, 0, true);
    const uint32_t* fb = headless_framebuffer();
    int differing = 0;
    for (size_t i = 0; i < frame.size(); i++) differing += (fb[i] & 0xFFFFFF) != frame[i];
    return differing;
}

bool wait_for(const std::string& file, const char* text, int tenths) {
    for (int i = 0; i < tenths; i++) {
        if (read_all(file).find(text) != std::string::npos) return true;
        usleep(100000);
    }
    return false;
}

TEST_F(XvfbDisplay, OpenGlScreenshotHotkeyAndWindowShowPresentedFrames) {
    TempDir dir;
    write_all(dir.file("config.ini"), opengl_config());
    std::string log = dir.file("presents.csv");
    pid_t pid = start_program(dir, rom_args(dir), env({"TESSERA_RUN_FRAMES=100000", "TESSERA_PRESENT_LOG=" + log}));
    ASSERT_EQ(run_tool({"xdotool", "search", "--sync", "--name", "Lumen Drift", "windowfocus", "--sync"}, display), 0);
    // A loaded machine (or a sanitizer build) can be slow to reach frame 90: wait up to 30 s.
    for (int i = 0; i < 600 && present_log(log).size() < 90; i++) usleep(50000);
    ASSERT_GE(present_log(log).size(), 90u) << read_all(dir.file("output.txt"));
    run_tool({"xdotool", "key", "F9"}, display);
    ASSERT_TRUE(wait_for(dir.file("output.txt"), "Screenshot saved: screenshots/", 300)) << read_all(dir.file("output.txt"));
    usleep(300000);  // past the flash
    run_tool({"xdotool", "key", "F10"}, display);
    usleep(500000);
    int w = 0, h = 0;
    std::vector<uint32_t> window = x_window_pixels(x, x_find_window(x, "Lumen Drift"), &w, &h);
    std::vector<PresentRow> rows = present_log(log);
    kill(pid, SIGTERM);
    EXPECT_EQ(wait_program(pid), 0) << read_all(dir.file("output.txt"));
    ASSERT_EQ(w, 512);
    ASSERT_EQ(h, 448);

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
    size_t shot_row = row_of_crc(rows, frame_crc(shot_frame));
    ASSERT_LT(shot_row, rows.size()) << "the screenshot is no presented frame";
    EXPECT_EQ(differing_from_headless(shot_frame, rows[shot_row].frame), 0) << "frame " << rows[shot_row].frame;

    // Paused: the window keeps the last presented frame, with the "Paused"
    // panel (52 x 12 at 2, 2 in frame pixels) over its top-left corner.
    std::vector<uint32_t> window_frame = halve(window);
    ASSERT_FALSE(window_frame.empty()) << "the window is not a nearest-neighbour doubling";
    ASSERT_FALSE(rows.empty());
    std::vector<uint32_t> panel_cleared = window_frame;
    std::string why;
    ASSERT_TRUE(headless_boot(TESSERA_DEMO_ROM, &why)) << why;
    headless_run_frames((int)rows.back().frame, 0, true);
    const uint32_t* fb = headless_framebuffer();
    int panel_pixels = 0;
    for (int y = 2; y < 14; y++)
        for (int x = 2; x < 54; x++) {
            panel_pixels += window_frame[y * 256 + x] != (fb[y * 256 + x] & 0xFFFFFF);
            panel_cleared[y * 256 + x] = fb[y * 256 + x] & 0xFFFFFF;
        }
    EXPECT_GT(panel_pixels, 52 * 12 / 2) << "no pause panel";
    EXPECT_EQ(differing_from_headless(panel_cleared, rows.back().frame), 0) << "frame " << rows.back().frame;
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

// The output is the one the player last set: a run that rewrites the file
// for a volume key adds no output line, an OutputMethod the player then
// writes takes effect, and an OpenGL run pins nothing for the next edit.
TEST_F(XvfbDisplay, TheOutputIsTheOneThePlayerLastSet) {
    TempDir dir;
    std::string config = config_default_text();
    // Its message says when the keys pressed before it were handled.
    config.replace(config.find("[KeyMap]\n"), 9, "[KeyMap]\nScreenshot = Ctrl+F9\n");
    write_all(dir.file("config.ini"), config);
    pid_t pid = start_program(dir, rom_args(dir), env({"TESSERA_RUN_FRAMES=100000"}));
    ASSERT_EQ(run_tool({"xdotool", "search", "--sync", "--name", "Lumen Drift", "windowfocus", "--sync"}, display), 0);
    ASSERT_TRUE(wait_for(dir.file("output.txt"), "renderer initialized: sdl", 600)) << read_all(dir.file("output.txt"));
    run_tool({"xdotool", "key", "KP_Subtract", "ctrl+F9"}, display);
    bool handled = wait_for(dir.file("output.txt"), "Screenshots require OutputMethod = OpenGL", 600);
    kill(pid, SIGTERM);
    ASSERT_EQ(wait_program(pid), 0) << read_all(dir.file("output.txt"));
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
