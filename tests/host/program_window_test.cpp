// The program makes its window once, whatever draws in it. A window made
// again (SDL's OpenGL render drivers remake one not made for their
// context, and SDL puts a software renderer's surface on one of them) is
// another X window of the same name: whoever found the first one, a window
// manager or a test sending keys, is left holding a window that is gone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/program_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_windows.h"
#include "tests/support/xvfb_session.h"

// Last: Xlib's macros.
#include "tests/host/xvfb_fixture.h"

namespace {

TEST_F(XvfbDisplay, EveryOutputMakesItsWindowOnce) {
    struct Case {
        const char* name;
        const char* graphics;  // [Graphics] lines
        std::vector<std::string> env;
        bool glx;              // the X server offers OpenGL
        const char* drawn_by;  // what the run says draws
    };
    const Case cases[] = {
        {"SDL output", "", {}, true, "Renderer: opengl ("},
        {"SDL output through OpenGL ES", "", {"SDL_RENDER_DRIVER=opengles2"}, true, "Renderer: opengles2 ("},
        {"SDL output without an OpenGL library", "", {"SDL_OPENGL_LIBRARY=/nonexistent/libGL.so.1"}, true,
         "Renderer: software ("},
        {"SDL output on a server without OpenGL", "", {}, false, "Renderer: software ("},
        {"SDL output with the software renderer", "OutputMethod = SDL-Software\n", {}, true, "Renderer: software ("},
        {"SDL output with SDL's software driver named", "", {"SDL_RENDER_DRIVER=software"}, true,
         "Renderer: software ("},
        {"OpenGL output", "OutputMethod = OpenGL\n", {}, true, "renderer initialized: opengl"},
    };
    XvfbSession without_glx;
    std::string why;
    ASSERT_TRUE(without_glx.start(800, 600, &why, {"-extension", "GLX"})) << why;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string& on = c.glx ? display : without_glx.display();
        TempDir dir;
        write_all(dir.file("config.ini"), std::string("[Graphics]\n") + c.graphics);
        XMapCounter windows(on);
        std::string output;
        std::vector<std::string> run_env = with(env({"TESSERA_RUN_FRAMES=10", "TESSERA_HOST_PROFILE=1"}), c.env);
        ASSERT_EQ(run_program(dir, rom_args(dir), with(run_env, {"DISPLAY=" + on}), &output, 120), 0) << output;
        EXPECT_NE(output.find(c.drawn_by), std::string::npos) << output;
        EXPECT_EQ(output.find("FAILED"), std::string::npos) << output;
        EXPECT_EQ(windows.mapped(), 1) << output;
    }
}

}  // namespace
