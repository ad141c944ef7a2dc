// One frame through the preset: each pass draws the previous output into
// its own texture, the last one into the window's viewport; then the frame
// joins the history.
#include <cmath>
#include <cstdio>

#include "host/gl_api.h"
#include "host/host_config.h"
#include "host/shader_preset.h"

namespace {

// Byte offsets into the vertex buffer. Offset 0 is also where vertex_coord reads, so in an
// intermediate pass the positions serve as texture coordinates too. The last pass reads its own
// set 32 bytes on, just past 4 vertices of 2 floats of 4 bytes.
constexpr uintptr_t kTexCoordsIntermediate = 0;
constexpr uintptr_t kTexCoordsLast = 32;

// What one pass has bound so far. It starts zeroed for each pass; unit is the next free texture
// unit and grows with each texture bound.
struct PassBinding {
    int32_t unit;
    uintptr_t tex_coords;
    GLint enabled[64];
    int32_t enabled_count;
};

// One side of a pass's output, not yet rounded. A source scale of 2 on a previous side of 256
// gives 512, and an absolute scale is the size itself. With no known type the last pass fills the
// viewport and ignores its factor, while an earlier one scales the previous output.
double scaled(uint8_t type, float factor, int32_t previous, int32_t viewport, bool last) {
    switch (type) {
    case kShaderScaleSource: return (double)previous * factor;
    case kShaderScaleViewport: return (double)viewport * factor;
    case kShaderScaleAbsolute: return factor;
    default: return last ? viewport : (double)previous * factor;
    }
}

// A negative location means the program has no such attribute. The offset counts from the start of
// the buffer bound to GL_ARRAY_BUFFER, so shader_render binds the vertex buffer first.
void enable_attribute(PassBinding* b, GLint location, uintptr_t offset) {
    if (location < 0) return;
    gl.EnableVertexAttribArray((GLuint)location);
    gl.VertexAttribPointer((GLuint)location, 2, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void*>(offset));
    if (b->enabled_count < 64) b->enabled[b->enabled_count++] = location;
}

// A unit is used up only when the program samples this texture. Once the units run out the texture
// is skipped, but its sizes and coordinates are still set.
void bind_set(const ShaderPreset* preset, PassBinding* b, const ShaderSetLocations& set, const ShaderTexture& tex) {
    if (set.texture >= 0 && b->unit < preset->max_texture_units) {
        gl.ActiveTexture(GL_TEXTURE0 + (GLenum)b->unit);
        gl.BindTexture(GL_TEXTURE_2D, tex.texture);
        gl.Uniform1i(set.texture, b->unit);
        b->unit++;
    }
    if (set.input_size >= 0) gl.Uniform2f(set.input_size, tex.width, tex.height);
    if (set.texture_size >= 0) gl.Uniform2f(set.texture_size, tex.width, tex.height);
    enable_attribute(b, set.tex_coord, b->tex_coords);
}

ShaderTexture output_of(const ShaderPass& pass) {
    return ShaderTexture{pass.output_texture, pass.output_width, pass.output_height};
}

// Storage is specified again only when the size or format changes, so a steady picture costs no
// reallocation. sRGB wins over float when a pass asks for both, here and in size_allowed.
void specify_output(ShaderPass* pass, int32_t w, int32_t h) {
    GLenum format = pass->srgb_framebuffer ? GL_SRGB8_ALPHA8 : pass->float_framebuffer ? GL_RGBA32F : GL_RGBA;
    if (pass->output_width != w || pass->output_height != h || pass->output_format != format) {
        gl.BindTexture(GL_TEXTURE_2D, pass->output_texture);
        gl.TexImage2D(GL_TEXTURE_2D, 0, (GLint)format, w, h, 0, GL_RGBA,
                      pass->float_framebuffer && !pass->srgb_framebuffer ? GL_FLOAT : GL_UNSIGNED_BYTE, nullptr);
        pass->output_width = (uint16_t)w;
        pass->output_height = (uint16_t)h;
        pass->output_format = format;
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, pass->framebuffer);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, pass->output_texture, 0);
    gl.Viewport(0, 0, w, h);
}

// Each output texture is checked before it is specified: within the GL's
// side limit and at most kShaderMaxOutputBytes.
bool size_allowed(const ShaderPreset* preset, const ShaderPass& pass, int32_t index, double w, double h) {
    // Worked out in double so a huge product cannot overflow: 4096 x 4096 takes 64 MB at 4 bytes a
    // pixel and 256 MB at 16, the cost of four floats.
    double bytes = w * h * (pass.float_framebuffer && !pass.srgb_framebuffer ? 16.0 : 4.0);
    // Phrased as conditions to meet, so a NaN size is refused as well. The caller converts w and h
    // to integers only after this passes.
    if (w >= 1 && h >= 1 && w <= preset->max_texture_size && h <= preset->max_texture_size &&
        bytes <= (double)kShaderMaxOutputBytes)
        return true;
    // Pass 0 is the incoming frame, so the preset's first shader is pass 1 here and is reported as
    // shader0.
    fprintf(stderr, "shader%d: an output of %.0fx%.0f pixels is past the limit (1 to %d a side, %lld MB)\n",
            index - 1, w, h, preset->max_texture_size, (long long)(kShaderMaxOutputBytes >> 20));
    return false;
}

// Puts the finished frame into the ring and hands the caller the texture stored history_depth
// frames ago. At frame 10 with a depth of 2, slot 10 is filled and slot 8 given out, both modulo
// the ring size. Adding the ring size before subtracting keeps early frames from wrapping below
// zero.
void exchange_history(ShaderPreset* preset, ShaderTexture* frame) {
    if (preset->history_depth > 0) {
        uint32_t slot = preset->frame_counter % kShaderHistorySlots;
        uint32_t out = (preset->frame_counter + kShaderHistorySlots - (uint32_t)preset->history_depth) %
                       kShaderHistorySlots;
        preset->history[slot] = *frame;
        *frame = preset->history[out];
        // The caller holds this texture now, so the ring must forget it; a zero width makes the
        // history loop pass over the slot.
        preset->history[out] = ShaderTexture{0, 0, 0};
    }
    preset->frame_counter++;
}

}  // namespace

void shader_bind_input(const ShaderPass* pass, const ShaderTexture& input, bool last) {
    // The pass's own filter comes first; the player's linear setting counts only for the last
    // pass, and everything else is nearest.
    uint32_t filter = pass->filter ? pass->filter : last && g_config.linear_filtering ? GL_LINEAR : GL_NEAREST;
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, input.texture);
    // Filter and wrap belong to the texture, not the unit. A later pass that samples this texture
    // through bind_set gets what was set here.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (GLint)filter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (GLint)shader_min_filter(filter, pass->mipmap_input));
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (GLint)pass->wrap_mode);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (GLint)pass->wrap_mode);
    // The previous pass has just redrawn level 0, so the smaller levels are rebuilt for every
    // frame.
    if (pass->mipmap_input) gl.GenerateMipmap(GL_TEXTURE_2D);
}

// Binds every input of pass i; the attribute arrays it enables are kept in
// *b so the draw can switch them off again.
static void shader_bind_pass_uniforms(ShaderPreset* preset, int32_t i, PassBinding* b) {
    ShaderPass* pass = &preset->passes[i];
    const ShaderTexture previous = output_of(preset->passes[i - 1]);
    // Bound first so that it takes unit 0, where shader_bind_input has just set it up.
    bind_set(preset, b, pass->input, previous);
    if (pass->output_size >= 0) gl.Uniform2f(pass->output_size, pass->output_width, pass->output_height);
    if (pass->frame_count >= 0) {
        // A modulus of 0 leaves the count alone; with 60, frame 130 is passed as 10.
        uint32_t count = pass->frame_count_mod ? preset->frame_counter % pass->frame_count_mod : preset->frame_counter;
        gl.Uniform1i(pass->frame_count, (GLint)count);
    }
    if (pass->frame_direction >= 0) gl.Uniform1i(pass->frame_direction, 1);
    enable_attribute(b, pass->lut_tex_coord, b->tex_coords);
    enable_attribute(b, pass->vertex_coord, 0);
    bind_set(preset, b, pass->orig, output_of(preset->passes[0]));
    for (int32_t k = 0; k < preset->history_depth; k++) {
        // k = 0 is the newest stored frame. At frame 10 it reads the slot of frame 9, and k = 1
        // that of frame 8; this relies on the counter moving on only after the draw.
        const ShaderTexture& h = preset->history[(preset->frame_counter + kShaderHistorySlots - 1 - (uint32_t)k) %
                                                 kShaderHistorySlots];
        if (h.width) bind_set(preset, b, pass->prev[k], h);
    }
    int32_t l = 0;
    // l follows the list position that pass->lut is indexed by; a skipped LUT still advances it.
    for (ShaderLut* lut = preset->luts; lut && l < kShaderMaxLuts; lut = lut->next, l++) {
        if (pass->lut[l] < 0 || b->unit >= preset->max_texture_units) continue;
        gl.ActiveTexture(GL_TEXTURE0 + (GLenum)b->unit);
        gl.BindTexture(GL_TEXTURE_2D, lut->texture);
        gl.Uniform1i(pass->lut[l], b->unit);
        b->unit++;
    }
    // pass[j] counts from the first pass and pass_prev[j] back from this one: in pass 4,
    // pass_prev[1] is pass 3 and pass_prev[3] is pass 1.
    for (int32_t j = 1; j < i; j++) {
        bind_set(preset, b, pass->pass[j], output_of(preset->passes[j]));
        bind_set(preset, b, pass->pass_prev[j], output_of(preset->passes[i - j]));
    }
    for (ShaderParameter* p = preset->parameters; p; p = p->next)
        if (p->location[i] >= 0) gl.Uniform1f(p->location[i], p->value);
}

// False means a pass's output size was refused: earlier passes may have drawn, but *frame, the
// history and the frame counter stay as they were.
bool shader_render(ShaderPreset* preset, ShaderTexture* frame, int32_t x, int32_t y, int32_t width, int32_t height) {
    ShaderPass* passes = preset->passes;
    passes[0].output_texture = frame->texture;
    passes[0].output_width = frame->width;
    passes[0].output_height = frame->height;
    GLint window_framebuffer = 0;
    // The window's framebuffer need not be 0, so the bound one is remembered for the last pass and
    // for the clean-up.
    gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &window_framebuffer);
    gl.BindVertexArray(preset->vertex_array);
    gl.BindBuffer(GL_ARRAY_BUFFER, preset->vertex_buffer);
    bool ok = true;
    for (int32_t i = 1; ok && i <= preset->pass_count; i++) {
        ShaderPass* pass = &passes[i];
        const bool last = i == preset->pass_count;
        // Fractions are dropped: 225 scaled by 1.5 is 337.5 and becomes 337.
        double w = std::trunc(scaled(pass->scale_type_x, pass->scale_x, passes[i - 1].output_width, width, last));
        double h = std::trunc(scaled(pass->scale_type_y, pass->scale_y, passes[i - 1].output_height, height, last));
        if (!size_allowed(preset, *pass, i, w, h)) {
            ok = false;
            break;
        }
        if (last) {
            // Only recorded, for the output_size uniform; the drawing itself fills the given
            // viewport whatever the scale says.
            pass->output_width = (uint16_t)w;
            pass->output_height = (uint16_t)h;
            gl.BindFramebuffer(GL_FRAMEBUFFER, (GLuint)window_framebuffer);
            gl.Viewport(x, y, width, height);
        } else {
            specify_output(pass, (int32_t)w, (int32_t)h);
        }
        if (pass->srgb_framebuffer) gl.Enable(GL_FRAMEBUFFER_SRGB);
        shader_bind_input(pass, output_of(passes[i - 1]), last);
        // Uniform calls act on the current program, so this comes before the bindings.
        gl.UseProgram(pass->program);
        PassBinding b{};
        b.tex_coords = last ? kTexCoordsLast : kTexCoordsIntermediate;
        shader_bind_pass_uniforms(preset, i, &b);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        // The next program may use other locations, and arrays left on would stay enabled in the
        // shared vertex array object.
        for (int32_t a = 0; a < b.enabled_count; a++) gl.DisableVertexAttribArray((GLuint)b.enabled[a]);
        gl.Disable(GL_FRAMEBUFFER_SRGB);
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, (GLuint)window_framebuffer);
    gl.UseProgram(0);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    gl.BindVertexArray(0);
    if (ok) exchange_history(preset, frame);
    return ok;
}
