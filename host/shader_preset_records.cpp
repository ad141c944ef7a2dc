// The preset's plain records: passes with their defaults, the parameter and
// LUT lists, wrap-mode words, and the folder its files must stay in.
#include <GL/glcorearb.h>

#include <cstdlib>
#include <cstring>

#include "host/shader_preset.h"
#include "runtime/common/os.h"

static char* copy_text(const char* text) {
    char* copy = strdup(text ? text : "");
    return copy;
}

bool shader_alloc_passes(ShaderPreset* preset, int32_t count) {
    if (count < 1 || count > kShaderMaxPasses) return false;
    ShaderPass* passes = static_cast<ShaderPass*>(calloc((size_t)count + 1, sizeof(ShaderPass)));
    if (!passes) return false;
    for (int32_t i = 0; i <= count; i++) {
        passes[i].scale_x = passes[i].scale_y = 1.0f;
        passes[i].wrap_mode = GL_CLAMP_TO_BORDER;
    }
    preset->passes = passes;
    preset->pass_count = count;
    return true;
}

ShaderParameter* shader_param_find_or_add(ShaderPreset* preset, const char* name) {
    ShaderParameter** tail = &preset->parameters;
    for (ShaderParameter* p = preset->parameters; p; p = p->next) {
        if (!strcmp(p->name, name)) return p;
        tail = &p->next;
    }
    // Every parameter is looked up by name for every pass: keep the list short.
    if (preset->parameter_count >= kShaderMaxParameters) return nullptr;
    ShaderParameter* p = static_cast<ShaderParameter*>(calloc(1, sizeof(ShaderParameter)));
    if (!p) return nullptr;
    p->name = copy_text(name);
    if (!p->name) {
        free(p);
        return nullptr;
    }
    for (int32_t& location : p->location) location = -1;
    *tail = p;
    preset->parameter_count++;
    return p;
}

ShaderLut* shader_lut_find(ShaderPreset* preset, const char* name) {
    for (ShaderLut* l = preset->luts; l; l = l->next)
        if (!strcmp(l->name, name)) return l;
    return nullptr;
}

uint32_t shader_parse_wrap_mode(const char* word) {
    if (!strcmp(word, "repeat")) return GL_REPEAT;
    if (!strcmp(word, "clamp_to_edge")) return GL_CLAMP_TO_EDGE;
    if (!strcmp(word, "clamp")) return 0x2900;  // GL_CLAMP, gone from the core profile's header
    return GL_CLAMP_TO_BORDER;
}

static bool lies_inside(const std::string& path, const std::string& root) {
    std::string prefix = root;
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    return path.compare(0, prefix.size(), prefix) == 0 && path.size() > prefix.size();
}

// Where a path really leads, through every symbolic link: the file itself
// when it exists, else its folder and its name (a file yet to be found
// cannot escape further than its folder does); empty when neither resolves.
static std::string real_path(const std::string& path) {
    if (char* real = realpath(path.c_str(), nullptr)) {
        std::string resolved = real;
        free(real);
        return resolved;
    }
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return "";
    char* folder = realpath(slash ? path.substr(0, slash).c_str() : "/", nullptr);
    if (!folder) return "";
    std::string resolved = std::string(folder) + (folder[1] ? "/" : "") + path.substr(slash + 1);
    free(folder);
    return resolved;
}

bool shader_resolve_path(const char* root, const char* base, const char* relative, std::string* out) {
    std::string full = relative[0] == '/' ? os_full_path(relative)
                                          : os_full_path((std::string(base) + "/" + relative).c_str());
    if (!lies_inside(full, root)) return false;
    // The text may stay inside while a link leads out: the check that
    // counts is on where the path really goes.
    std::string real_root = real_path(root), real = real_path(full);
    if (!real_root.empty() && !real.empty() && !lies_inside(real, real_root)) return false;
    *out = full;
    return true;
}

void shader_preset_free_records(ShaderPreset* preset) {
    if (preset->passes)
        for (int32_t i = 0; i <= preset->pass_count; i++) free(preset->passes[i].path);
    free(preset->passes);
    preset->passes = nullptr;
    preset->pass_count = 0;
    while (ShaderParameter* p = preset->parameters) {
        preset->parameters = p->next;
        free(p->name);
        free(p);
    }
    preset->parameter_count = 0;
    while (ShaderLut* l = preset->luts) {
        preset->luts = l->next;
        free(l->name);
        free(l->path);
        free(l);
    }
    preset->lut_count = 0;
    free(preset->root);
    preset->root = nullptr;
}
