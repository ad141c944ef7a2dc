// The OpenGL backend: the frame goes into one texture each present and is
// drawn into the fit rectangle by the plain program or the loaded shader
// preset, followed by the screenshot read-back and its flash.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/gl_api.h"
#include "host/host_config.h"
#include "host/host_state.h"
#include "host/shader_preset.h"
#include "host/video_gl.h"
#include "runtime/common/host_fatal.h"
#include "runtime/common/host_log.h"

namespace {

// Locations 0 and 1 must match the attributes build_quad() sets up. All programs here share this
// stage.
const char kVertexSource[] =
    "#version 330 core\nlayout(location = 0) in vec3 aPos; layout(location = 1) in vec2 aTexCoord; out vec2 "
    "TexCoord; void main(void) { gl_Position = vec4(aPos, 1.0); TexCoord = vec2(aTexCoord.x, aTexCoord.y); }";
const char kPlainSource[] =
    "#version 330 core\nout vec4 FragColor; in vec2 TexCoord; uniform sampler2D texture1; void main(void) { "
    "FragColor = texture(texture1, TexCoord); }";
const char kFlashSource[] =
    "#version 330 core\nout vec4 FragColor; uniform vec4 color; void main(void) { FragColor = color; }";

// Position x, y, z and texture u, v; v = 0 is the frame's top row.
const float kQuad[20] = {-1, 1, 0, 0, 0, -1, -1, 0, 0, 1, 1, 1, 0, 1, 0, 1, -1, 0, 1, 1};
constexpr double kFlashSeconds = 0.15;

// The backend's whole state, held in the single g_gl. capacity counts pixels, not bytes, and a
// negative flash_start means no flash is running. load_attempted tells a path already tried from
// the empty initial one.
struct GlBackend {
    SDL_Window* window;
    SDL_GLContext context;
    ShaderTexture frame_texture;
    uint32_t* pixels;
    int64_t capacity;
    int32_t frame_w, frame_h;
    GLuint vertex_buffer, vertex_array;
    GLuint plain_program, flash_program;
    GLint plain_sampler, flash_color;
    ShaderPreset* preset;
    char preset_path[1024];
    bool load_attempted;
    int32_t swap_preference;
    bool swap_given;
    uint32_t screenshots_requested;  // presses not yet written, one a frame
    double flash_start;
    GlViewportHook viewport_hook;
};
GlBackend g_gl = {nullptr, nullptr, {}, nullptr, 0, 0, 0, 0, 0, 0, 0, -1, -1, nullptr, "", false, 1, false,
                  0, -1.0, nullptr};

// The backend table's init takes no argument, so this passes the host's window on.
bool gl_init_active_window() { return gl_init(g_window); }
void gl_no_shutdown() {}

// A failure is only printed; the shader name is returned either way. link() reports in the same
// manner.
GLuint compile(GLenum stage, const char* source) {
    GLuint shader = gl.CreateShader(stage);
    gl.ShaderSource(shader, 1, &source, nullptr);
    gl.CompileShader(shader);
    GLint ok = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[512] = "";
        gl.GetShaderInfoLog(shader, sizeof log, nullptr, log);
        printf("%s\n", log);
    }
    return shader;
}

GLuint link(GLuint vertex, GLuint fragment) {
    GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vertex);
    gl.AttachShader(program, fragment);
    gl.LinkProgram(program);
    GLint ok = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[512] = "";
        gl.GetProgramInfoLog(program, sizeof log, nullptr, log);
        printf("%s\n", log);
    }
    return program;
}

void build_programs() {
    GLuint vertex = compile(GL_VERTEX_SHADER, kVertexSource);
    GLuint plain = compile(GL_FRAGMENT_SHADER, kPlainSource);
    GLuint flash = compile(GL_FRAGMENT_SHADER, kFlashSource);
    g_gl.plain_program = link(vertex, plain);
    g_gl.flash_program = link(vertex, flash);
    // The linked programs keep what they need, so the shader objects can go. The vertex shader is
    // deleted only after both links have used it.
    gl.DeleteShader(vertex);
    gl.DeleteShader(plain);
    gl.DeleteShader(flash);
    g_gl.plain_sampler = gl.GetUniformLocation(g_gl.plain_program, "texture1");
    g_gl.flash_color = gl.GetUniformLocation(g_gl.flash_program, "color");
}

void build_quad() {
    gl.GenVertexArrays(1, &g_gl.vertex_array);
    gl.GenBuffers(1, &g_gl.vertex_buffer);
    gl.BindVertexArray(g_gl.vertex_array);
    gl.BindBuffer(GL_ARRAY_BUFFER, g_gl.vertex_buffer);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
    // A vertex is five floats, 20 bytes: the position at offset 0 and the texture coordinates
    // after three floats, at 12. The vertex array remembers this layout and its buffer, so drawing
    // needs only the array bound.
    gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(0));
    gl.EnableVertexAttribArray(0);
    gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(12));
    gl.EnableVertexAttribArray(1);
    gl.BindVertexArray(0);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
}

void apply_swap_interval() {
    // A preference given through gl_set_vsync_preference() outranks the configuration. A negative
    // interval asks for adaptive sync, which drivers may refuse; plain sync is then used instead.
    int32_t interval = g_gl.swap_given ? g_gl.swap_preference : g_config.disable_frame_delay ? 0 : 1;
    if (SDL_GL_SetSwapInterval(interval) != 0 && interval < 0) SDL_GL_SetSwapInterval(1);
}

void upload_frame() {
    GlBackend& b = g_gl;
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, b.frame_texture.texture);
    // The texture's storage is reused while the frame size stays the same and allocated anew when
    // it changes. The recorded size must follow each allocation, or the next partial update would
    // not match the storage.
    if (b.frame_texture.width == b.frame_w && b.frame_texture.height == b.frame_h) {
        gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, b.frame_w, b.frame_h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                         b.pixels);
    } else {
        // This format reads each pixel as a 32-bit word 0xAARRGGBB on either byte order. Rows are
        // taken as tightly packed, which matches the pitch gl_begin_frame() hands out.
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, b.frame_w, b.frame_h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                      b.pixels);
        b.frame_texture.width = (uint16_t)b.frame_w;
        b.frame_texture.height = (uint16_t)b.frame_h;
    }
}

void draw_plain(const VideoRect& r, int32_t window_h) {
    // OpenGL counts y from the bottom, the rectangle from the top. In a window 480 high, a
    // rectangle at y 20 and 400 high starts at 480 - 20 - 400 = 60.
    gl.Viewport(r.x, window_h - r.y - r.h, r.w, r.h);
    gl.UseProgram(g_gl.plain_program);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, g_gl.frame_texture.texture);
    // Set at each draw, so a changed filter setting shows in the next frame.
    GLint filter = g_config.linear_filtering ? GL_LINEAR : GL_NEAREST;
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.Uniform1i(g_gl.plain_sampler, 0);
    gl.BindVertexArray(g_gl.vertex_array);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl.BindVertexArray(0);
    gl.UseProgram(0);
}

// A preset whose passes cannot be drawn at this size is dropped, so the
// window keeps showing the game.
void draw_preset(const VideoRect& r, int32_t window_h) {
    // On failure the preset is freed and the same frame is drawn plainly. preset_path is kept, so
    // gl_reload_shader() does not try the same preset again until the path changes.
    if (shader_render(g_gl.preset, &g_gl.frame_texture, r.x, window_h - r.y - r.h, r.w, r.h)) return;
    fprintf(stderr, "Shader preset '%s' dropped; drawing without it\n", g_gl.preset_path);
    shader_preset_free(g_gl.preset);
    g_gl.preset = nullptr;
    draw_plain(r, window_h);
}

// Covers the whole window in white that fades from half opacity to none over 0.15 s; halfway, at
// 0.075 s, the alpha is 0.25. Elapsed time sets the fade, so its length does not depend on the
// frame rate.
void draw_flash(int32_t window_w, int32_t window_h) {
    if (g_gl.flash_start < 0) return;
    double elapsed = host_seconds_now() - g_gl.flash_start;
    // A pause presents once and then holds that picture: a flash drawn
    // into it would stay for as long as the pause.
    if (elapsed >= kFlashSeconds || g_paused) {
        g_gl.flash_start = -1.0;
        return;
    }
    gl.Viewport(0, 0, window_w, window_h);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.UseProgram(g_gl.flash_program);
    gl.Uniform4f(g_gl.flash_color, 1, 1, 1, (float)((1.0 - elapsed / kFlashSeconds) * 0.5));
    gl.BindVertexArray(g_gl.vertex_array);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl.BindVertexArray(0);
    gl.UseProgram(0);
    // Blending must be off again, or the next frame would be mixed by its own alpha.
    gl.Disable(GL_BLEND);
}

}  // namespace

// SDL uses these attributes when it creates the window and the context, so this must run before
// both. It also fills the table through which the rest of the host reaches this backend.
void gl_set_context_attributes(VideoBackendOps* ops) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    *ops = VideoBackendOps{gl_init_active_window, gl_no_shutdown, gl_output_size,
                           gl_begin_frame,        gl_end_frame,   gl_apply_settings};
}

// The order matters: the context must be current before the OpenGL functions are looked up, and
// those must be loaded before the texture, quad, programs and preset are made. The swap interval
// goes through SDL alone, so it can come earlier.
bool gl_init(SDL_Window* window) {
    g_gl.window = window;
    g_gl.context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!g_gl.context) {
        fprintf(stderr, "[video] OpenGL context: %s\n", SDL_GetError());
        host_fatal("You need OpenGL 3.3");
    }
    SDL_GL_MakeCurrent(window, g_gl.context);
    apply_swap_interval();
    if (!gl_load_api(SDL_GL_GetProcAddress)) host_fatal("You need OpenGL 3.3");
    gl.GenTextures(1, &g_gl.frame_texture.texture);
    build_quad();
    build_programs();
    gl_reload_shader();
    return true;
}

void gl_output_size(int32_t* w, int32_t* h) {
    int ww = 0, wh = 0;
    // The size in pixels, which on high-density displays is larger than the window's nominal size;
    // viewports and the read-back need pixels. Without a window it is 0 x 0.
    if (g_gl.window) SDL_GetWindowSizeInPixels(g_gl.window, &ww, &wh);
    *w = ww;
    *h = wh;
}

// Lends the caller a buffer for one frame, which gl_end_frame() then uploads. A null result means
// a bad size or no memory, and the caller must not draw. The buffer belongs to the backend and may
// move when a larger frame is asked for.
void gl_begin_frame(int32_t w, int32_t h, void** pixels, int32_t* pitch) {
    *pixels = nullptr;
    *pitch = 0;
    if (w < 1 || h < 1) return;
    int64_t need = (int64_t)w * h;
    // The buffer only grows, and its old contents are not kept. After a failed allocation the
    // capacity is 0, so the next call tries again.
    if (need > g_gl.capacity) {
        free(g_gl.pixels);
        g_gl.pixels = static_cast<uint32_t*>(malloc((size_t)need * 4));
        g_gl.capacity = g_gl.pixels ? need : 0;
        if (!g_gl.pixels) return;
    }
    g_gl.frame_w = w;
    g_gl.frame_h = h;
    *pixels = g_gl.pixels;
    *pitch = w * 4;
}

void gl_end_frame() {
    if (!g_gl.context) return;
    int32_t window_w = 0, window_h = 0;
    gl_output_size(&window_w, &window_h);
    VideoRect r;
    gl_fit_rect(g_gl.frame_w, g_gl.frame_h, window_w, window_h, g_config.display_aspect,
                g_config.ignore_aspect_ratio != 0, false, &r);
    // The hook runs after the fit and may move or resize the rectangle, still counted from the top
    // of the window.
    if (g_gl.viewport_hook) g_gl.viewport_hook(g_gl.frame_w, g_gl.frame_h, window_w, window_h, &r.x, &r.y, &r.w, &r.h);
    gl.Viewport(0, 0, window_w, window_h);
    gl.ClearColor(0, 0, 0, 1);
    // Clears the whole window, so the bars around the picture do not show old contents.
    gl.Clear(GL_COLOR_BUFFER_BIT);
    if (g_gl.pixels && g_gl.frame_w > 0 && g_gl.frame_h > 0) {
        upload_frame();
        if (g_gl.preset) draw_preset(r, window_h);
        else draw_plain(r, window_h);
    }
    // Read back after the picture is drawn but before the flash, so the flash of an earlier
    // screenshot does not get into this one, and before the swap, after which the back buffer's
    // contents are undefined. A failed write uses up its request and starts no flash.
    if (g_gl.screenshots_requested) {
        g_gl.screenshots_requested--;
        if (gl_write_screenshot_bmp(window_w, window_h)) g_gl.flash_start = host_seconds_now();
    }
    draw_flash(window_w, window_h);
    SDL_GL_SwapWindow(g_gl.window);
}

void gl_apply_settings() {
    if (!g_gl.context) return;
    // The context must be current on this thread before the swap interval or any shader object is
    // touched.
    SDL_GL_MakeCurrent(g_gl.window, g_gl.context);
    apply_swap_interval();
    gl_reload_shader();
}

// Only stores the value; it takes effect at the next apply_swap_interval(), from gl_init() or
// gl_apply_settings().
void gl_set_vsync_preference(int32_t value) {
    g_gl.swap_preference = value;
    g_gl.swap_given = true;
}

void gl_set_viewport_hook(GlViewportHook hook) { g_gl.viewport_hook = hook; }

void gl_request_screenshot() { g_gl.screenshots_requested++; }

bool gl_screenshot_pending() { return g_gl.screenshots_requested != 0; }

const ShaderPreset* gl_loaded_preset() { return g_gl.preset; }

// Needs the current context, since presets are freed and loaded here. An empty path leaves no
// preset, and frames are then drawn by the plain program.
void gl_reload_shader() {
    const char* path = g_config.shader ? g_config.shader : "";
    // An unchanged path returns early, even if its load failed, so a broken preset is not read
    // again at every settings change. Only the first 1023 characters are compared, as many as
    // preset_path can hold.
    if (g_gl.load_attempted && !strncmp(path, g_gl.preset_path, sizeof g_gl.preset_path - 1)) return;
    shader_preset_free(g_gl.preset);
    g_gl.preset = nullptr;
    snprintf(g_gl.preset_path, sizeof g_gl.preset_path, "%s", path);
    g_gl.load_attempted = true;
    if (!*path) return;
    g_gl.preset = shader_preset_load(g_gl.preset_path);
    if (g_gl.preset) host_log("shader preset loaded: %s (%d passes)", g_gl.preset_path, g_gl.preset->pass_count);
}
