// Turns a preset file into GL objects: one program, framebuffer and output
// texture per pass, the LUT textures, the history textures and the quad.
// Any failure drops the whole preset.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/exe_dir.h"
#include "host/gl_api.h"
#include "host/shader_preset.h"
#include "runtime/common/os.h"

namespace {

constexpr char kShippedPrefix[] = "assets/shaders/";

// Positions (0,0) (1,0) (0,1) (1,1), then their texture coordinates flipped
// vertically for the pass that draws into the window.
const float kPassQuad[16] = {0, 0, 1, 0, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 1, 0};

// The length check comes first, because text + n - m would point before the string for a short
// path. ".glslp" does not end with ".glsl", so the two kinds of preset stay apart.
bool ends_with(const char* text, const char* suffix) {
    size_t n = strlen(text), m = strlen(suffix);
    return n >= m && !strcmp(text + n - m, suffix);
}

// Shipped presets live beside the executable; anything else is as given.
std::string locate(const char* path) {
    // A nonzero result means the prefix differs, so the path is returned untouched.
    if (strncmp(path, kShippedPrefix, sizeof kShippedPrefix - 1)) return path;
    char dir[1024];
    host_exe_dir(dir, sizeof dir);
    std::string beside = std::string(dir) + path;
    // Without such a file beside the executable, the path is tried relative to the working
    // directory.
    return os_is_regular_file(beside.c_str()) ? beside : std::string(path);
}

void print_log(const char* verdict, const char* what, const char* file, const char* log) {
    fprintf(stderr, "%s %s in file '%s':\n%s\n", verdict, what, file, log);
}

// Also prints the log of a link that succeeded, marked "While" instead of "Error"; only the link
// status decides the result.
bool link_pass(ShaderPass* pass) {
    gl.LinkProgram(pass->program);
    GLint linked = 0, length = 0;
    gl.GetProgramiv(pass->program, GL_LINK_STATUS, &linked);
    gl.GetProgramiv(pass->program, GL_INFO_LOG_LENGTH, &length);
    // The reported length includes the terminating zero, so 1 means an empty log.
    if (!linked || length > 1) {
        char log[256] = "";
        gl.GetProgramInfoLog(pass->program, sizeof log, nullptr, log);
        fprintf(stderr, "%s linking shader in file '%s':\n%s\n", linked ? "While" : "Error", pass->path, log);
    }
    return linked != 0;
}

// Creates the GL objects of one pass. On failure it leaves what it has made in the pass record,
// where shader_preset_free finds it. Reading the source also adds the shader's parameters to the
// preset.
bool build_pass(ShaderPreset* preset, int32_t index) {
    ShaderPass* pass = &preset->passes[index];
    if (!pass->path) {
        // Entry 0 is the frame texture, so entry 1 is what the preset file calls shader0.
        fprintf(stderr, "shader%d attribute missing\n", index - 1);
        return false;
    }
    std::string source;
    if (!shader_read_source(preset, pass->path, &source)) return false;
    if (source.empty()) {
        fprintf(stderr, "Couldn't read shader in file '%s'\n", pass->path);
        return false;
    }
    pass->program = gl.CreateProgram();
    // One file holds both stages; it is compiled twice, and the VERTEX or FRAGMENT define selects
    // the part.
    if (!shader_compile_program(pass, GL_VERTEX_SHADER, source.data(), (int32_t)source.size()) ||
        !shader_compile_program(pass, GL_FRAGMENT_SHADER, source.data(), (int32_t)source.size()) ||
        !link_pass(pass))
        return false;
    gl.GenFramebuffers(1, &pass->framebuffer);
    gl.GenTextures(1, &pass->output_texture);
    return true;
}

// Runs once all sources are read, since their parameter lines are collected by then. A preset
// value of 5 with a range of 0 to 2 becomes 2.
void clamp_parameters(ShaderPreset* preset) {
    for (ShaderParameter* p = preset->parameters; p; p = p->next) {
        if (p->value < p->minimum) p->value = p->minimum;
        else if (p->value > p->maximum) p->value = p->maximum;
    }
}

// Needs the final history_depth. A depth of 2 creates textures in slots 7 and 6; the depth is at
// most 7, so slot 0 gets none here.
void create_history(ShaderPreset* preset) {
    // The newest frame goes into slot counter mod 8 and the one H frames
    // back is handed out: the first H hand-outs take these.
    for (int32_t k = 1; k <= preset->history_depth; k++)
        gl.GenTextures(1, &preset->history[kShaderHistorySlots - k].texture);
}

// The buffer is 64 bytes: four positions from byte 0, then the four flipped texture coordinates
// from byte 32.
void create_quad(ShaderPreset* preset) {
    gl.GenVertexArrays(1, &preset->vertex_array);
    gl.GenBuffers(1, &preset->vertex_buffer);
    gl.BindBuffer(GL_ARRAY_BUFFER, preset->vertex_buffer);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof kPassQuad, kPassQuad, GL_STATIC_DRAW);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
}

// The order matters. The texture limit is read before the LUTs are checked against it. All sources
// are read before locations are resolved, because a later pass can add parameters that need a
// location in earlier programs too. Resolving sets the history depth that create_history uses.
bool build(ShaderPreset* preset) {
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &preset->max_texture_size);
    gl.GetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &preset->max_texture_units);
    for (int32_t i = 1; i <= preset->pass_count; i++)
        if (!build_pass(preset, i)) return false;
    shader_load_luts(preset);
    clamp_parameters(preset);
    for (int32_t i = 1; i <= preset->pass_count; i++) shader_resolve_locations(preset, i);
    create_history(preset);
    create_quad(preset);
    return true;
}

}  // namespace

// Compiles one stage and attaches it to pass->program, which must already exist. The source is
// passed by length, in three parts: the version line, the stage defines and the rest.
bool shader_compile_program(ShaderPass* pass, uint32_t stage, const char* source, int32_t length) {
    const char* body = source;
    int32_t body_length = length;
    std::string version = "#version 330\n";
    // GLSL wants #version ahead of everything but blanks and comments, so the source's own line is
    // cut off and the defines go after it. For "#version 130\n" that is the first 13 characters. A
    // source that does not begin with it gets version 330.
    if (length >= 8 && !strncmp(source, "#version", 8)) {
        const char* lf = static_cast<const char*>(memchr(source, '\n', (size_t)length));
        int32_t line = lf ? (int32_t)(lf - source) + 1 : length;
        version.assign(source, (size_t)line);
        // Without the line break the first #define would run on in the version line.
        if (!lf) version += '\n';
        body = source + line;
        body_length = length - line;
    }
    const bool vertex = stage == GL_VERTEX_SHADER;
    const char* defines =
        vertex ? "#define VERTEX\n#define PARAMETER_UNIFORM\n" : "#define FRAGMENT\n#define PARAMETER_UNIFORM\n";
    const char* parts[3] = {version.c_str(), defines, body};
    const GLint lengths[3] = {(GLint)version.size(), (GLint)strlen(defines), body_length};
    GLuint shader = gl.CreateShader(stage);
    gl.ShaderSource(shader, 3, parts, lengths);
    gl.CompileShader(shader);
    GLint compiled = 0, log_length = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    gl.GetShaderiv(shader, GL_INFO_LOG_LENGTH, &log_length);
    if (!compiled || log_length > 1) {
        char log[256] = "";
        gl.GetShaderInfoLog(shader, sizeof log, nullptr, log);
        std::string what = std::string("compiling ") + (vertex ? "vertex" : "fragment") + " shader";
        print_log(compiled ? "While" : "Error", what.c_str(), pass->path, log);
    }
    if (!compiled) {
        gl.DeleteShader(shader);
        return false;
    }
    gl.AttachShader(pass->program, shader);
    // An attached shader is only marked for deletion here; GL keeps it until the program goes.
    gl.DeleteShader(shader);
    return true;
}

// Needs a current GL context. The caller owns the result and releases it with shader_preset_free.
ShaderPreset* shader_preset_load(const char* path) {
    std::string file = locate(path);
    // Zeroed memory matters: a zero name or null pointer is how shader_preset_free tells what was
    // never created.
    ShaderPreset* preset = static_cast<ShaderPreset*>(calloc(1, sizeof(ShaderPreset)));
    if (!preset) return nullptr;
    bool read = ends_with(file.c_str(), ".glsl") ? shader_preset_single(preset, file.c_str())
                                                 : shader_preset_parse(preset, file.c_str());
    if (!read) {
        fprintf(stderr, "Unable to read file '%s'\n", file.c_str());
        // No GL object exists yet, so the records are enough; the preset struct itself is freed
        // separately.
        shader_preset_free_records(preset);
        free(preset);
        return nullptr;
    }
    if (!build(preset)) {
        shader_preset_free(preset);
        return nullptr;
    }
    return preset;
}

// Handles a preset whose build stopped halfway, as well as null. The GL names are deleted before
// the records, because the pass and LUT records hold them.
void shader_preset_free(ShaderPreset* preset) {
    if (!preset) return;
    for (int32_t i = 1; preset->passes && i <= preset->pass_count; i++) {
        ShaderPass* pass = &preset->passes[i];
        if (pass->program) gl.DeleteProgram(pass->program);
        if (pass->framebuffer) gl.DeleteFramebuffers(1, &pass->framebuffer);
        if (pass->output_texture) gl.DeleteTextures(1, &pass->output_texture);
    }
    for (ShaderLut* lut = preset->luts; lut; lut = lut->next)
        if (lut->texture) gl.DeleteTextures(1, &lut->texture);
    // Goes through all slots rather than history_depth, as rendering can exchange textures with
    // the history.
    for (ShaderTexture& h : preset->history)
        if (h.texture) gl.DeleteTextures(1, &h.texture);
    if (preset->vertex_buffer) gl.DeleteBuffers(1, &preset->vertex_buffer);
    if (preset->vertex_array) gl.DeleteVertexArrays(1, &preset->vertex_array);
    shader_preset_free_records(preset);
    free(preset);
}
