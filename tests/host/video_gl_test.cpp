// The OpenGL output: the fit rectangle, the screenshot file, and under Xvfb
// the window's picture (read back by the screenshot and from the X server)
// against the headless render, and the preset's reload rules.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "diagnostics/bmp_file.h"
#include "host/host_config.h"
#include "host/host_state.h"
#include "host/shader_preset.h"
#include "host/video_gl.h"
#include "runtime/common/os.h"
#include "tests/host/bmp_picture.h"
#include "tests/host/gl_session.h"
#include "tests/host/program_runner.h"
#include "tests/support/headless_machine.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_windows.h"

// Last: Xlib's macros.
#include "tests/host/xvfb_fixture.h"

namespace {

TEST(GlFitRect, Table) {
    struct Case {
        const char* name;
        int32_t w, h, window_w, window_h;
        uint8_t mode;
        bool stretch, integer;
        VideoRect want;
    };
    // In the first row 1080 * 4 / 3 = 1440, centred at (1920 - 1440) / 2 = 240. With square pixels
    // in 1000 x 896 the width limits the scale to 3.906, so the height is 875 and the 21 spare
    // rows put y at 10. Integer scaling cuts that to 3, giving 768 x 672. In 200 x 150 the scale
    // is 0.67, which would round down to nothing, so it stays fractional. An empty window still
    // yields a 1 x 1 rectangle.
    const Case cases[] = {
        {"4:3 in 1080p", 256, 224, 1920, 1080, 0, false, false, {240, 0, 1440, 1080}},
        {"square pixels, short leftover kept", 256, 224, 1000, 896, 1, false, false, {0, 10, 1000, 875}},
        {"stretch fills the window", 256, 224, 1000, 896, 0, true, false, {0, 0, 1000, 896}},
        {"integer scale", 256, 224, 1000, 896, 1, false, true, {116, 112, 768, 672}},
        {"integer below 1 stays fractional", 256, 224, 200, 150, 1, false, true, {14, 0, 171, 150}},
        {"odd window, leftover filled", 256, 224, 513, 449, 1, false, false, {0, 0, 513, 449}},
        {"exact double", 256, 224, 512, 448, 1, false, false, {0, 0, 512, 448}},
        {"widescreen frame", 384, 224, 1280, 720, 1, false, false, {23, 0, 1234, 720}},
        {"8:7 mode 3 narrows", 256, 224, 896, 896, 3, false, false, {0, 0, 896, 896}},
        {"mode above 3 is 4:3", 256, 224, 1920, 1080, 9, false, false, {240, 0, 1440, 1080}},
        {"empty frame", 0, 224, 640, 480, 0, false, false, {0, 0, 640, 480}},
        {"empty window", 256, 224, 0, 0, 0, false, false, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        VideoRect r;
        gl_fit_rect(c.w, c.h, c.window_w, c.window_h, c.mode, c.stretch, c.integer, &r);
        EXPECT_EQ(r.x, c.want.x) << c.name;
        EXPECT_EQ(r.y, c.want.y) << c.name;
        EXPECT_EQ(r.w, c.want.w) << c.name;
        EXPECT_EQ(r.h, c.want.h) << c.name;
    }
}

TEST(GlScreenshotFile, HeaderAndNamesThatNeverOverwrite) {
    uint8_t header[kBmpHeaderSize];
    bmp_header(header, 3, 2, 32);
    // Numbers are little-endian. 78 is the 54 header bytes plus 3 * 2 pixels of 4 bytes, and that
    // 24 appears again as the image size. Elements not listed are zero and are compared as well.
    const uint8_t want[kBmpHeaderSize] = {'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 3,
                                            0,   0,   0,  2, 0, 0, 0, 1, 0, 32, 0, 0, 0, 0,  0, 24, 0, 0, 0};
    EXPECT_EQ(memcmp(header, want, sizeof want), 0);

    TempDir dir;
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    // Screenshot names are relative, so the test moves into the scratch directory. The working
    // directory belongs to the whole process and is put back below for the tests that follow.
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    ASSERT_TRUE(os_make_directory("screenshots"));
    struct tm at = {};
    // `tm_year` counts from 1900 and `tm_mon` from 0, so this is 2 January 2026, 03:04:05, the
    // stamp in the expected names.
    at.tm_year = 126, at.tm_mon = 0, at.tm_mday = 2, at.tm_hour = 3, at.tm_min = 4, at.tm_sec = 5;
    // Another's file at the second name (a link that leads nowhere yet,
    // even) is passed by and kept.
    ASSERT_EQ(symlink("elsewhere.bmp", "screenshots/screenshot_20260102_030405_2.bmp"), 0);
    char path[160];
    std::vector<std::string> names;
    // All three shots carry the same time, so only the suffix can tell them apart: the first gets
    // the plain name, the second finds `_2` taken by the link and gets `_3`, the third gets `_4`.
    // Reading each file back shows it holds its own shot.
    for (const char* shot : {"first", "second", "third"}) {
        std::string error;
        ASSERT_TRUE(gl_screenshot_write(at, shot, strlen(shot), path, sizeof path, &error)) << error;
        names.push_back(path);
        EXPECT_EQ(read_all(dir.file(path)), shot);
    }
    // Writing through the dangling link would have created its target, so the target's absence
    // shows the link was not followed.
    EXPECT_FALSE(os_file_exists("screenshots/elsewhere.bmp"));
    EXPECT_EQ(chdir(cwd), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"screenshots/screenshot_20260102_030405.bmp",
                                               "screenshots/screenshot_20260102_030405_3.bmp",
                                               "screenshots/screenshot_20260102_030405_4.bmp"}));
}

// The callback takes no arguments, so its count lives in a global, which the test resets before
// use.
int g_apply_calls = 0;
void count_apply() { g_apply_calls++; }

TEST(HostApplyChangedSettings, BackendSettingsAlwaysAndFrameBlendWhenChanged) {
    g_config = HostConfig{};
    VideoBackendOps saved = g_backend_ops;
    // The backend table is emptied except for the counting callback, so no real backend takes
    // part. The saved table goes back at the end.
    g_backend_ops = VideoBackendOps{};
    g_backend_ops.apply_settings = count_apply;
    HostConfig before = g_config;
    g_apply_calls = 0;
    // `before` equals the current settings here, so this call shows what happens with nothing
    // changed. It stays as it was for the second call, where only the frame blend differs.
    host_apply_changed_settings(before);
    EXPECT_EQ(g_apply_calls, 1) << "vsync and filtering go to the backend every time";
    EXPECT_FALSE(video_frame_blend_allocated());
    g_config.frame_blend = 1;
    host_apply_changed_settings(before);
    EXPECT_EQ(g_apply_calls, 2);
    EXPECT_TRUE(video_frame_blend_allocated()) << "FrameBlend turned on";
    // Releases what the second call allocated, so that later tests again start with no blend
    // allocated.
    video_frame_blend_shutdown();
    g_backend_ops = saved;
    g_config = HostConfig{};
}

// ---- Under Xvfb with a real context ----

std::vector<uint32_t> headless_frame(int frames) {
    std::string why;
    // The function returns a value, which rules out ASSERT macros; a failed boot is reported but
    // does not stop the function.
    EXPECT_TRUE(headless_boot(TESSERA_DEMO_ROM, &why)) << why;
    headless_run_frames(frames, 0, true);
    const uint32_t* fb = headless_framebuffer();
    std::vector<uint32_t> out(fb, fb + 256 * 224);
    // The top byte is dropped so that comparisons with pictures read back from a file or a window
    // rest on colour alone.
    for (uint32_t& p : out) p &= 0xFFFFFF;
    return out;
}

// Pixels of the picture scaled up by nearest neighbour that differ.
int differing_from_doubled(const std::vector<uint32_t>& picture, const std::vector<uint32_t>& frame) {
    int differing = 0;
    // Each frame pixel covers a 2 x 2 block: picture pixel (511, 447) comes from frame pixel (255,
    // 223). Callers check that the picture is 512 x 448 first, since the indexes are not checked
    // here.
    for (int y = 0; y < 448; y++)
        for (int x = 0; x < 512; x++)
            if (picture[(size_t)y * 512 + x] != frame[(size_t)(y / 2) * 256 + x / 2]) differing++;
    return differing;
}

// Adds to the window fixture a known configuration and a working directory that a test may change.
// Tests call `enter` to have their screenshots land in a scratch directory, and TearDown leaves it
// again.
class GlBackendTest : public GlWindowTest {
protected:
    void SetUp() override {
        // The configuration is set before the base SetUp, so anything that reads it there finds
        // these values and not an earlier test's.
        g_config = HostConfig{};
        g_config.display_aspect = 1;  // square pixels: 256 x 224 doubles exactly into 512 x 448
        GlWindowTest::SetUp();
    }
    void TearDown() override {
        // An empty `cwd` means `enter` was never called and there is nothing to restore.
        if (cwd[0]) {
            EXPECT_EQ(chdir(cwd), 0);
        }
        // Tests point this at the characters of a local string, which is gone by the time TearDown
        // runs, so it is cleared before the base class gets control.
        g_config.shader = nullptr;
        GlWindowTest::TearDown();
    }
    void enter(const TempDir& dir) {
        ASSERT_TRUE(getcwd(cwd, sizeof cwd));
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
    }
    char cwd[4096] = "";
};

TEST_F(GlBackendTest, WindowPictureIsTheHeadlessFrameScaledByNearestNeighbour) {
    std::vector<uint32_t> frame = headless_frame(90);
    TempDir dir;
    enter(dir);
    // The request only marks the next present, which takes the picture and prints the file's name;
    // so it comes first, and the output capture surrounds the present.
    gl_request_screenshot();
    testing::internal::CaptureStdout();
    gl_present_pixels(frame.data(), 256, 224);
    std::string said = testing::internal::GetCapturedStdout();
    std::vector<std::string> shots;
    ASSERT_TRUE(os_list_directory("screenshots", &shots));
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_NE(said.find("Screenshot saved: screenshots/" + shots[0]), std::string::npos) << said;
    int w = 0, h = 0;
    std::vector<uint32_t> bmp;
    ASSERT_TRUE(bmp_read(read_all(dir.file(("screenshots/" + shots[0]).c_str())), &w, &h, &bmp));
    ASSERT_EQ(w, 512);
    ASSERT_EQ(h, 448);
    EXPECT_EQ(differing_from_doubled(bmp, frame), 0) << "read back by the screenshot";

    // The screenshot's flash lasts 0.15 s; the presents after it show the frame alone.
    Display* x = XOpenDisplay(display.c_str());
    ASSERT_TRUE(x);
    // SDL shows the window without waiting for the server to map it.
    Window window = 0;
    // The lambda stores the window's id as it tests it, so `window` is valid once the wait
    // succeeds.
    ASSERT_TRUE(wait_until([&] { return (window = x_shown_window(display, kWindowName).id) != 0; }, 60));
    int differing = -1;
    // Each try presents the frame again and reads the window back, until a picture without the
    // flash arrives. A difference of -1 means the size was wrong and nothing was compared; the
    // size test also keeps the comparison inside `shown`. The failure message gives the values of
    // the last try.
    EXPECT_TRUE(wait_until([&] {
        gl_present_pixels(frame.data(), 256, 224);
        std::vector<uint32_t> shown = x_window_pixels(x, window, &w, &h);
        differing = w == 512 && h == 448 && shown.size() == 512u * 448 ? differing_from_doubled(shown, frame) : -1;
        return differing == 0;
    }, 60)) << "read from the X window: " << w << "x" << h << ", " << differing << " pixels differ";
    XCloseDisplay(x);
}

TEST_F(GlBackendTest, AspectLeavesBlackBarsAroundTheFrame) {
    // This is set after SetUp, so the present has to pick up the aspect at the time it draws.
    g_config.display_aspect = 0;  // 4:3: 512 x 384, bars above and below
    // An all-white frame makes any pixel of the picture distinguishable from the black bars.
    std::vector<uint32_t> frame(256 * 224, 0xFFFFFF);
    TempDir dir;
    enter(dir);
    gl_request_screenshot();
    gl_present_pixels(frame.data(), 256, 224);
    std::vector<std::string> shots;
    ASSERT_TRUE(os_list_directory("screenshots", &shots));
    ASSERT_EQ(shots.size(), 1u);
    int w = 0, h = 0;
    std::vector<uint32_t> bmp;
    ASSERT_TRUE(bmp_read(read_all(dir.file(("screenshots/" + shots[0]).c_str())), &w, &h, &bmp));
    VideoRect r;
    // The expected rectangle comes from the same function that the table test checks: 512 * 3 / 4
    // = 384 rows, placed at y = (448 - 384) / 2 = 32. Here the question is whether the drawing
    // keeps to it, pixel by pixel.
    gl_fit_rect(256, 224, 512, 448, 0, false, false, &r);
    int wrong = 0;
    for (int y = 0; y < h; y++)
        for (int xx = 0; xx < w; xx++) {
            bool inside = xx >= r.x && xx < r.x + r.w && y >= r.y && y < r.y + r.h;
            if (bmp[(size_t)y * w + xx] != (inside ? 0xFFFFFFu : 0u)) wrong++;
        }
    EXPECT_EQ(wrong, 0) << "rectangle " << r.x << "," << r.y << " " << r.w << "x" << r.h;
}

TEST_F(GlBackendTest, ShaderSettingReloadsOnlyWhenThePathChanges) {
    TempDir dir;
    write_all(dir.file("one.glsl"),
              "#if defined(VERTEX)\nin vec4 VertexCoord; uniform mat4 MVPMatrix;\n"
              "void main() { gl_Position = MVPMatrix * VertexCoord; }\n"
              "#else\nout vec4 FragColor; void main() { FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n#endif\n");
    std::string path = dir.file("one.glsl");
    // The setting holds a bare pointer, so `path` has to outlive every call below that reads it.
    g_config.shader = path.c_str();
    gl_reload_shader();
    const ShaderPreset* first = gl_loaded_preset();
    ASSERT_NE(first, nullptr);
    gl_apply_settings();
    // Pointer identity is the evidence: the preset object from the first load must still be the
    // one in use.
    EXPECT_EQ(gl_loaded_preset(), first) << "the same path is not loaded again";
    g_config.shader = "";
    gl_apply_settings();
    EXPECT_EQ(gl_loaded_preset(), nullptr) << "an empty path removes the preset";
    g_config.shader = path.c_str();
    gl_apply_settings();
    // Only presence is checked after the path returns, since a newly loaded preset may or may not
    // get the old address.
    EXPECT_NE(gl_loaded_preset(), nullptr);
}

TEST_F(GlBackendTest, PresetThatCannotDrawAtThisSizeIsDroppedForThePlainPicture) {
    TempDir dir;
    // The first of two passes asks for an intermediate picture of a fixed 16000 pixels a side,
    // whatever the window's size. The files themselves are well formed, so the preset loads and
    // the refusal comes only when a frame is drawn.
    write_all(dir.file("huge.glslp"), "shaders = 2\nshader0 = pass.glsl\nscale_type0 = absolute\nscale0 = 16000\n"
                                      "shader1 = pass.glsl\n");
    write_all(dir.file("pass.glsl"),
              "#if defined(VERTEX)\nin vec4 VertexCoord; uniform mat4 MVPMatrix;\n"
              "void main() { gl_Position = MVPMatrix * VertexCoord; }\n"
              "#else\nout vec4 FragColor; void main() { FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n#endif\n");
    std::string path = dir.file("huge.glslp");
    g_config.shader = path.c_str();
    gl_reload_shader();
    ASSERT_NE(gl_loaded_preset(), nullptr);
    std::vector<uint32_t> frame = headless_frame(30);
    enter(dir);
    // A single present has to do it all: report the limit on stderr, drop the preset and still
    // draw the frame for this screenshot.
    gl_request_screenshot();
    testing::internal::CaptureStderr();
    gl_present_pixels(frame.data(), 256, 224);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("past the limit"), std::string::npos) << said;
    EXPECT_EQ(gl_loaded_preset(), nullptr);
    std::vector<std::string> shots;
    ASSERT_TRUE(os_list_directory("screenshots", &shots));
    ASSERT_EQ(shots.size(), 1u);
    int w = 0, h = 0;
    std::vector<uint32_t> bmp;
    ASSERT_TRUE(bmp_read(read_all(dir.file(("screenshots/" + shots[0]).c_str())), &w, &h, &bmp));
    // The preset's shader paints everything red, so a match with the doubled frame shows that no
    // pass of it reached the window.
    EXPECT_EQ(differing_from_doubled(bmp, frame), 0) << "the same present shows the plain picture";
}

}  // namespace
