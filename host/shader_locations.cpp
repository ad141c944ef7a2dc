// Where each pass program takes its inputs: the uniform sets of the
// previous output, the original frame, the history and earlier passes, the
// LUT samplers and the parameters. The deepest history set any pass uses
// sets how many frames the preset keeps.
#include <cstdio>

#include "host/gl_api.h"
#include "host/shader_preset.h"

// Maps the quad's 0..1 positions to -1..1 (column-major).
static const float kMvp[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};

// Joins the prefix to four fixed names, so "Prev2" looks up "Prev2Texture" and "Prev2TexCoord",
// and an empty prefix gives the plain names. The first three are uniforms and the last is a vertex
// attribute. A name the linked program does not use comes back as -1, which is stored as it is.
void shader_input_locations(uint32_t program, const char* prefix, ShaderSetLocations* out) {
    char name[64];
    snprintf(name, sizeof name, "%sTexture", prefix);
    out->texture = gl.GetUniformLocation(program, name);
    snprintf(name, sizeof name, "%sInputSize", prefix);
    out->input_size = gl.GetUniformLocation(program, name);
    snprintf(name, sizeof name, "%sTextureSize", prefix);
    out->texture_size = gl.GetUniformLocation(program, name);
    snprintf(name, sizeof name, "%sTexCoord", prefix);
    out->tex_coord = gl.GetAttribLocation(program, name);
}

// Location 0 is valid, so the test is for not negative. One hit is enough to make the set count as
// used.
static bool set_used(const ShaderSetLocations& s) {
    return s.texture >= 0 || s.input_size >= 0 || s.texture_size >= 0 || s.tex_coord >= 0;
}

// The program must be linked, and the parameter list complete, before this runs.
void shader_resolve_locations(ShaderPreset* preset, int32_t pass_index) {
    ShaderPass* pass = &preset->passes[pass_index];
    GLuint program = pass->program;
    // UniformMatrix4fv writes to the program in use, so it has to be selected first. The matrix is
    // constant and the program keeps it.
    gl.UseProgram(program);
    pass->mvp_matrix = gl.GetUniformLocation(program, "MVPMatrix");
    if (pass->mvp_matrix >= 0) gl.UniformMatrix4fv(pass->mvp_matrix, 1, GL_FALSE, kMvp);
    shader_input_locations(program, "", &pass->input);
    pass->output_size = gl.GetUniformLocation(program, "OutputSize");
    pass->frame_count = gl.GetUniformLocation(program, "FrameCount");
    pass->frame_direction = gl.GetUniformLocation(program, "FrameDirection");
    pass->lut_tex_coord = gl.GetAttribLocation(program, "LUTTexCoord");
    pass->vertex_coord = gl.GetAttribLocation(program, "VertexCoord");
    shader_input_locations(program, "Orig", &pass->orig);
    char prefix[32];
    for (int32_t k = 0; k < kShaderMaxHistory; k++) {
        if (k == 0) snprintf(prefix, sizeof prefix, "Prev");
        else snprintf(prefix, sizeof prefix, "Prev%d", k);
        shader_input_locations(program, prefix, &pass->prev[k]);
        // Depth is the index plus one and only grows from pass to pass: a program that reads only
        // "Prev3" (k = 3) raises it to 4.
        if (set_used(pass->prev[k]) && k + 1 > preset->history_depth) preset->history_depth = k + 1;
    }
    for (int32_t j = 0; j < preset->pass_count; j++) {
        snprintf(prefix, sizeof prefix, "Pass%d", j);
        shader_input_locations(program, prefix, &pass->pass[j]);
        snprintf(prefix, sizeof prefix, "PassPrev%d", j);
        shader_input_locations(program, prefix, &pass->pass_prev[j]);
    }
    // A LUT's slot is its position in the list, not anything stored in the LUT.
    int32_t l = 0;
    for (ShaderLut* lut = preset->luts; lut && l < kShaderMaxLuts; lut = lut->next)
        pass->lut[l++] = gl.GetUniformLocation(program, lut->name);
    // Each parameter keeps one location per pass, indexed like the passes from 1.
    for (ShaderParameter* p = preset->parameters; p; p = p->next)
        p->location[pass_index] = gl.GetUniformLocation(program, p->name);
    gl.UseProgram(0);
}
