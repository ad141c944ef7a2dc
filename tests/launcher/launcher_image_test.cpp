// The image service on real files of each format: the decoded size is the
// one ImageMagick reports, oversized and broken files are refused, the
// colour key clears the background, and textures and the poster search
// work in a real OpenGL 3.3 context under Xvfb.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "launcher/launcher_image.h"
#include "launcher/launcher_page_ui.h"
#include "runtime/common/os.h"
#include "tests/host/rom_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_session.h"

// The D-Bus client library SDL's video start-up loads keeps one buffer to
// the end of the process; the leak check ignores it, and only it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

// ImageMagick's own convert, whatever else is on PATH.
std::string convert_tool() { return os_is_regular_file("/usr/bin/convert") ? "/usr/bin/convert" : "convert"; }

bool make_image(const std::string& spec, const std::string& path, const std::string& interlace = "None") {
    std::string out;
    return os_run_capture({convert_tool(), "-size", spec, "-interlace", interlace, "gradient:red-blue", path}, &out) ==
           0;
}

std::string identify_size(const std::string& path) {
    std::string out;
    if (os_run_capture({"identify", "-format", "%w %h", path}, &out) != 0) return "";
    return out;
}

class LauncherImageFiles : public testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        if (!tool_on_path("convert") || !tool_on_path("identify")) GTEST_SKIP() << "ImageMagick is not installed";
    }
};

TEST_F(LauncherImageFiles, EachFormatDecodesToItsSize) {
    const char* const names[] = {"poster.png", "poster.jpg", "progressive.jpg", "boxart.tga", "boxart.bmp"};
    const char* const sizes[] = {"37x21", "64x48", "72x40", "5x3", "130x7"};
    for (int i = 0; i < 5; i++) {
        std::string path = dir.file(names[i]);
        ASSERT_TRUE(make_image(sizes[i], path, i == 2 ? "Plane" : "None")) << names[i];
        LauncherImage image;
        ASSERT_TRUE(launcher_image_decode(path.c_str(), -1, 16384, &image)) << names[i];
        EXPECT_EQ(std::to_string(image.width) + " " + std::to_string(image.height), identify_size(path)) << names[i];
        EXPECT_EQ(image.rgba.size(), (size_t)image.width * image.height * 4);
        EXPECT_EQ(image.rgba[3], 255) << names[i];
    }
}

TEST_F(LauncherImageFiles, RefusedBeforeOrWhileDecoding) {
    std::string big = dir.file("big.png"), wide = dir.file("wide.png");
    ASSERT_TRUE(make_image("5000x4000", big));
    ASSERT_TRUE(make_image("300x10", wide));
    write_bytes(dir.file("broken.png"), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H'});
    write_bytes(dir.file("empty.png"), {});
    // A whole picture whose image data claims 1 GiB the file does not hold.
    std::string claims = dir.file("claims.png");
    ASSERT_TRUE(make_image("37x21", claims));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(os_read_file(claims.c_str(), 1 << 20, &bytes, nullptr));
    std::string text(bytes.begin(), bytes.end());
    size_t idat = text.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    bytes[idat - 4] = 0x40;
    write_bytes(claims, bytes);
    // A whole JPEG whose scan names Huffman tables 3, which it never defines.
    std::string undefined = dir.file("undefined.jpg");
    ASSERT_TRUE(make_image("64x48", undefined));
    ASSERT_TRUE(os_read_file(undefined.c_str(), 1 << 20, &bytes, nullptr));
    size_t scan = std::string(bytes.begin(), bytes.end()).find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    bytes[scan + 6] = 0x33;
    write_bytes(undefined, bytes);
    LauncherImage image;
    EXPECT_FALSE(launcher_image_decode(big.c_str(), -1, 16384, &image));  // 20,000,000 pixels
    EXPECT_FALSE(launcher_image_decode(wide.c_str(), -1, 256, &image));   // wider than the texture limit
    EXPECT_TRUE(launcher_image_decode(wide.c_str(), -1, 300, &image));
    EXPECT_FALSE(launcher_image_decode(dir.file("broken.png").c_str(), -1, 16384, &image));
    EXPECT_FALSE(launcher_image_decode(dir.file("empty.png").c_str(), -1, 16384, &image));
    EXPECT_FALSE(launcher_image_decode(claims.c_str(), -1, 16384, &image));
    EXPECT_FALSE(launcher_image_decode(undefined.c_str(), -1, 16384, &image));
    EXPECT_FALSE(launcher_image_decode(dir.file("missing.png").c_str(), -1, 16384, &image));
    EXPECT_FALSE(launcher_image_decode(dir.path.c_str(), -1, 16384, &image));
}

TEST_F(LauncherImageFiles, ColourKeyClearsWhatLooksLikeTheCorner) {
    std::string path = dir.file("keyed.png");
    std::string out;
    // White with a black square in the middle, and one near-white pixel.
    ASSERT_EQ(os_run_capture({convert_tool(), "-size", "10x10", "xc:white", "-fill", "black", "-draw",
                              "rectangle 3,3 6,6", "-fill", "rgb(250,250,250)", "-draw", "point 9,9", path},
                             &out),
              0);
    LauncherImage image;
    ASSERT_TRUE(launcher_image_decode(path.c_str(), 8, 16384, &image));
    auto alpha = [&](int x, int y) { return image.rgba[((size_t)y * 10 + x) * 4 + 3]; };
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(9, 9), 0);  // within the tolerance
    EXPECT_EQ(alpha(4, 4), 255);
    ASSERT_TRUE(launcher_image_decode(path.c_str(), 0, 16384, &image));
    EXPECT_EQ(alpha(9, 9), 255);  // an exact key only
    ASSERT_TRUE(launcher_image_decode(path.c_str(), -1, 16384, &image));
    EXPECT_EQ(alpha(0, 0), 255);
}

// One window with an OpenGL 3.3 core context on a private X server. The
// server, SDL's video and the window stay for the whole process, as in the
// program: unloading the GL driver at a test's end would put the memory it
// keeps out of the leak check's sight, which then reports it as lost.
struct GlWindow {
    XvfbSession server;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::string why;
};

GlWindow& gl_window() {
    static GlWindow gl;
    if (gl.context || !gl.why.empty()) return gl;
    if (!gl.server.start(640, 480, &gl.why)) return gl;
    setenv("DISPLAY", gl.server.display().c_str(), 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        gl.why = std::string("SDL video cannot start: ") + SDL_GetError();
        return gl;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    gl.window = SDL_CreateWindow("textures", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    gl.context = gl.window ? SDL_GL_CreateContext(gl.window) : nullptr;
    if (!gl.context) gl.why = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
    return gl;
}

class LauncherTextures : public LauncherImageFiles {
protected:
    std::string old_cwd;
    void SetUp() override {
        LauncherImageFiles::SetUp();
        if (IsSkipped()) return;
        GlWindow& gl = gl_window();
        if (gl.server.display().empty()) GTEST_SKIP() << gl.why;
        ASSERT_NE(gl.context, nullptr) << gl.why;
        ASSERT_EQ(SDL_GL_MakeCurrent(gl.window, gl.context), 0) << SDL_GetError();
        char buf[PATH_MAX];
        old_cwd = getcwd(buf, sizeof(buf)) ? buf : "/";
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
    }
    void TearDown() override {
        if (!old_cwd.empty()) {
            EXPECT_EQ(chdir(old_cwd.c_str()), 0);
        }
    }
};

TEST_F(LauncherTextures, UploadedPixelsAreTheDecodedOnes) {
    ASSERT_TRUE(make_image("37x21", dir.file("poster.png")));
    LauncherTexture texture = launcher_texture_load("poster.png");
    ASSERT_NE(texture.texture, 0u);
    EXPECT_EQ(std::to_string(texture.width) + " " + std::to_string(texture.height), identify_size("poster.png"));
    LauncherImage image;
    ASSERT_TRUE(launcher_image_decode("poster.png", -1, 16384, &image));
    std::vector<uint8_t> back(image.rgba.size());
    glBindTexture(GL_TEXTURE_2D, texture.texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(back, image.rgba);
    launcher_texture_release(&texture);
    EXPECT_EQ(texture.texture, 0u);
    launcher_texture_release(&texture);
    launcher_texture_release(nullptr);
    EXPECT_EQ(launcher_texture_load("missing.png").texture, 0u);
}

TEST_F(LauncherTextures, AnOversizedPosterGivesWayToTheNextCandidate) {
    ASSERT_TRUE(os_make_directories("assets/img"));
    ASSERT_TRUE(make_image("5000x4000", "assets/img/poster.png"));
    ASSERT_TRUE(make_image("48x30", "assets/img/poster.bmp"));
    LauncherTexture poster = launcher_ui_load_poster(nullptr);
    EXPECT_NE(poster.texture, 0u);
    EXPECT_EQ(poster.width, 48);
    EXPECT_EQ(poster.height, 30);
    launcher_texture_release(&poster);
    std::remove("assets/img/poster.bmp");
    ASSERT_TRUE(make_image("20x20", "extra.jpg"));
    poster = launcher_ui_load_poster("extra.jpg");  // the title's own poster comes last
    EXPECT_EQ(poster.width, 20);
    launcher_texture_release(&poster);
    EXPECT_EQ(launcher_ui_load_poster(nullptr).texture, 0u);
}

}  // namespace
