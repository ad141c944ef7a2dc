// The ".glslp" reader: "key = value" lines into the preset's passes, LUTs
// and parameters. Every file a preset names must lie in its folder.
#include <GL/glcorearb.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/shader_preset.h"
#include "runtime/common/os.h"
#include "runtime/common/text.h"

namespace {

// What the key handlers share: the preset being filled, and the path and line used in messages.
// The line is counted up before use, so the first is 1.
struct PresetReader {
    ShaderPreset* preset;
    const char* path;
    int32_t line;
    bool textures_seen;
};

enum PassKey : uint8_t {
    kKeyShader,
    kKeyFilterLinear,
    kKeyScaleType,
    kKeyScaleTypeX,
    kKeyScaleTypeY,
    kKeyScale,
    kKeyScaleX,
    kKeyScaleY,
    kKeyWrapMode,
    kKeyMipmapInput,
    kKeyFrameCountMod,
    kKeyFloatFramebuffer,
    kKeySrgbFramebuffer,
    kKeyAlias,
};

struct PassKeyName {
    const char* name;
    PassKey key;
};
// Names without their index. try_pass_key compares whole names, so the order of "scale" and
// "scale_x" here does not matter.
const PassKeyName kPassKeys[] = {
    {"shader", kKeyShader},
    {"filter_linear", kKeyFilterLinear},
    {"scale_type", kKeyScaleType},
    {"scale_type_x", kKeyScaleTypeX},
    {"scale_type_y", kKeyScaleTypeY},
    {"scale", kKeyScale},
    {"scale_x", kKeyScaleX},
    {"scale_y", kKeyScaleY},
    {"wrap_mode", kKeyWrapMode},
    {"mipmap_input", kKeyMipmapInput},
    {"frame_count_mod", kKeyFrameCountMod},
    {"float_framebuffer", kKeyFloatFramebuffer},
    {"srgb_framebuffer", kKeySrgbFramebuffer},
    {"alias", kKeyAlias},
};

// Done also covers a bad value that was reported and skipped. Unknown lets apply_key try the next
// kind of key, and Fatal ends the parse and with it the preset.
enum KeyResult : uint8_t { kKeyDone, kKeyUnknown, kKeyFatal };

// Works inside the line's buffer: "a.png" in quotes loses both, and whatever follows the closing
// quote is dropped. With no closing quote the rest of the line is kept.
char* unquote(char* value) {
    if (value[0] != '"') return value;
    char* end = strchr(value + 1, '"');
    if (end) *end = '\0';
    return value + 1;
}

// An unrecognised word gives the unset type and no message.
uint8_t parse_scale_type(const char* word) {
    if (!strcmp(word, "source")) return kShaderScaleSource;
    if (!strcmp(word, "viewport")) return kShaderScaleViewport;
    if (!strcmp(word, "absolute")) return kShaderScaleAbsolute;
    return kShaderScaleUnset;
}

// The whole text must be a finite number: "1.5x", "inf" and an empty value fail, and *out keeps
// its old content.
bool parse_float(const char* text, float* out) {
    char* end = nullptr;
    float v = strtof(text, &end);
    if (end == text || *end || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

// Digits only, since strtoul alone would take a sign or leading blanks. Nine digits, at most
// 999999999, fit in 32 bits.
bool parse_count(const char* text, uint32_t* out) {
    if (!*text || strlen(text) > 9) return false;
    for (const char* p = text; *p; p++)
        if (*p < '0' || *p > '9') return false;
    *out = (uint32_t)strtoul(text, nullptr, 10);
    return true;
}

void bad_value(const PresetReader& r, const char* key, const char* value) {
    fprintf(stderr, "%s:%d: Bad value '%s' for '%s'\n", r.path, r.line, value, key);
}

// A file the preset names, resolved in its folder; empty values name nothing.
KeyResult set_file(const PresetReader& r, const char* value, char** out) {
    // Returning before the path is resolved leaves an earlier file in place.
    if (!*value) return kKeyDone;
    std::string full;
    if (!shader_resolve_path(r.preset->root, r.preset->root, value, &full)) {
        fprintf(stderr, "%s:%d: '%s' lies outside the preset's folder\n", r.path, r.line, value);
        return kKeyFatal;
    }
    // The value points into the text buffer, which is freed after the parse, so the record needs
    // its own copy. The old path is released only once the copy exists, so a repeated key replaces
    // the earlier one.
    char* copy = strdup(full.c_str());
    if (!copy) return kKeyFatal;
    free(*out);
    *out = copy;
    return kKeyDone;
}

// Sets one or both axes; a null pointer leaves that axis alone. Text that is no number is reported
// and skipped, while a number that is zero, negative or above kShaderMaxScale ends the parse.
KeyResult set_scale(const PresetReader& r, const char* key, const char* value, float* a, float* b) {
    float v = 0;
    if (!parse_float(value, &v)) {
        bad_value(r, key, value);
        return kKeyDone;
    }
    // Output textures follow from the factors: refuse what no GL could hold.
    if (!(v > 0.0f) || v > kShaderMaxScale) {
        fprintf(stderr, "%s:%d: Scale '%s' out of range\n", r.path, r.line, value);
        return kKeyFatal;
    }
    if (a) *a = v;
    if (b) *b = v;
    return kKeyDone;
}

// Keys act in file order, so "scale0" after "scale_x0" overwrites the x factor again.
KeyResult apply_pass_key(const PresetReader& r, ShaderPass* pass, PassKey which, const char* key, const char* value) {
    switch (which) {
    case kKeyShader: return set_file(r, value, &pass->path);
    // Both outcomes are nonzero, which keeps an explicit choice distinct from 0, the unset filter.
    case kKeyFilterLinear: pass->filter = text_parse_bool(value, nullptr) ? GL_LINEAR : GL_NEAREST; break;
    case kKeyScaleType: pass->scale_type_x = pass->scale_type_y = parse_scale_type(value); break;
    case kKeyScaleTypeX: pass->scale_type_x = parse_scale_type(value); break;
    case kKeyScaleTypeY: pass->scale_type_y = parse_scale_type(value); break;
    case kKeyScale: return set_scale(r, key, value, &pass->scale_x, &pass->scale_y);
    case kKeyScaleX: return set_scale(r, key, value, &pass->scale_x, nullptr);
    case kKeyScaleY: return set_scale(r, key, value, nullptr, &pass->scale_y);
    case kKeyWrapMode: pass->wrap_mode = shader_parse_wrap_mode(value); break;
    case kKeyMipmapInput: pass->mipmap_input = text_parse_bool(value, nullptr); break;
    case kKeyFrameCountMod:
        if (!parse_count(value, &pass->frame_count_mod)) bad_value(r, key, value);
        break;
    case kKeyFloatFramebuffer: pass->float_framebuffer = text_parse_bool(value, nullptr); break;
    case kKeySrgbFramebuffer: pass->srgb_framebuffer = text_parse_bool(value, nullptr); break;
    // Accepted without effect, so that it is not reported as unknown.
    case kKeyAlias: break;
    }
    return kKeyDone;
}

// "name" + index in decimal digits, the index below the pass count.
KeyResult try_pass_key(const PresetReader& r, const char* key, const char* value) {
    size_t n = strlen(key), d = n;
    while (d > 0 && key[d - 1] >= '0' && key[d - 1] <= '9') d--;
    // Refuses a key with no index, one of digits alone, and an index over three digits, which also
    // keeps atoi in range.
    if (d == n || d == 0 || n - d > 3) return kKeyUnknown;
    int32_t index = atoi(key + d);
    // "scale_x12" splits into "scale_x" and 12 and sets passes[13], but only with at least 13
    // passes. Otherwise it stays unknown and may still name a LUT or parameter.
    if (index >= r.preset->pass_count) return kKeyUnknown;
    for (const PassKeyName& k : kPassKeys)
        if (strlen(k.name) == d && !strncmp(k.name, key, d))
            return apply_pass_key(r, &r.preset->passes[index + 1], k.key, key, value);
    return kKeyUnknown;
}

// Empty and repeated names are ignored. A name over the limit is reported and left out, and the
// parse goes on.
void add_lut(PresetReader& r, const char* name) {
    if (!*name || shader_lut_find(r.preset, name)) return;
    if (r.preset->lut_count >= kShaderMaxLuts) {
        fprintf(stderr, "%s:%d: More than %d textures; '%s' is left out\n", r.path, r.line, kShaderMaxLuts, name);
        return;
    }
    ShaderLut* lut = static_cast<ShaderLut*>(calloc(1, sizeof(ShaderLut)));
    if (!lut) return;
    lut->name = strdup(name);
    if (!lut->name) {
        free(lut);
        return;
    }
    lut->filter = GL_NEAREST;
    lut->wrap_mode = GL_CLAMP_TO_BORDER;
    // Appending keeps the order of the "textures" line, which is the order in which
    // shader_resolve_locations numbers the LUT slots.
    ShaderLut** tail = &r.preset->luts;
    while (*tail) tail = &(*tail)->next;
    *tail = lut;
    r.preset->lut_count++;
}

// Names separated by ";", blanks around each dropped.
template <typename Each>
void for_each_name(char* list, Each each) {
    char* cursor = list;
    while (char* name = text_next_field(&cursor, ';')) {
        size_t n = strlen(name);
        while (n > 0 && (name[n - 1] == ' ' || name[n - 1] == '\t')) name[--n] = '\0';
        // A field of nothing but blanks has become empty by now and is skipped.
        if (*name) each(name);
    }
}

// Knows only LUTs already listed, so "textures" has to come before their keys. One name may begin
// another: with "lut" and "lut2", the key "lut2_linear" leaves "2_linear" after "lut", which
// matches nothing, and the loop goes on to "lut2".
KeyResult try_lut_key(const PresetReader& r, const char* key, const char* value) {
    for (ShaderLut* lut = r.preset->luts; lut; lut = lut->next) {
        const char* rest = text_skip_prefix(key, lut->name);
        if (!rest) continue;
        if (!*rest) return set_file(r, value, &lut->path);
        if (!strcmp(rest, "_linear")) {
            lut->filter = text_parse_bool(value, nullptr) ? GL_LINEAR : GL_NEAREST;
            return kKeyDone;
        }
        if (!strcmp(rest, "_wrap_mode")) {
            lut->wrap_mode = shader_parse_wrap_mode(value);
            return kKeyDone;
        }
        if (!strcmp(rest, "_mipmap")) {
            lut->mipmap = text_parse_bool(value, nullptr);
            return kKeyDone;
        }
    }
    return kKeyUnknown;
}

// Matches only parameters already named by "parameters". The value is not checked against a range
// here; clamp_parameters does that after the shader sources are read.
KeyResult try_parameter_key(const PresetReader& r, const char* key, const char* value) {
    for (ShaderParameter* p = r.preset->parameters; p; p = p->next) {
        if (strcmp(p->name, key)) continue;
        float v = 0;
        if (!parse_float(value, &v)) {
            bad_value(r, key, value);
            return kKeyDone;
        }
        p->value = v;
        p->set_by_preset = 1;
        return kKeyDone;
    }
    return kKeyUnknown;
}

// The order sets precedence: a pass key wins over a LUT or parameter of the same name. The value
// is writable because the list keys cut it up in place.
KeyResult apply_key(PresetReader& r, const char* key, char* value) {
    KeyResult result = try_pass_key(r, key, value);
    if (result != kKeyUnknown) return result;
    if (!strcmp(key, "textures")) {
        // Only the first "textures" line counts; later ones are ignored. "parameters" may be
        // repeated and adds to the list.
        if (!r.textures_seen) for_each_name(value, [&](const char* name) { add_lut(r, name); });
        r.textures_seen = true;
        return kKeyDone;
    }
    if (!strcmp(key, "parameters")) {
        for_each_name(value, [&](const char* name) {
            if (!shader_param_find_or_add(r.preset, name))
                fprintf(stderr, "%s:%d: More than %d parameters; '%s' is left out\n", r.path, r.line,
                        kShaderMaxParameters, name);
        });
        return kKeyDone;
    }
    result = try_lut_key(r, key, value);
    if (result != kKeyUnknown) return result;
    return try_parameter_key(r, key, value);
}

// The count must come first, because it sizes the pass array that indexed keys write into.
bool read_pass_count(const PresetReader& r, const char* key, const char* value) {
    if (strcmp(key, "shaders")) {
        fprintf(stderr, "%s:%d: Expecting 'shaders'\n", r.path, r.line);
        return false;
    }
    uint32_t count = 0;
    if (!parse_count(value, &count) || count < 1 || count > (uint32_t)kShaderMaxPasses) {
        fprintf(stderr, "%s:%d: 'shaders' must be 1 to %d\n", r.path, r.line, kShaderMaxPasses);
        return false;
    }
    return shader_alloc_passes(r.preset, (int32_t)count);
}

// Takes the folder part of the path: "a/b.glslp" gives "a", "b.glslp" gives "." and "/b.glslp"
// gives "/". The full path is stored.
bool set_root(ShaderPreset* preset, const char* path) {
    std::string folder(path);
    size_t slash = folder.find_last_of('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    preset->root = strdup(os_full_path(folder.c_str()).c_str());
    return preset->root != nullptr;
}

}  // namespace

// Bad lines and unknown keys are reported and passed over; a bad pass count or a fatal key ends
// the parse. On false the preset may be partly filled, and the caller frees its records.
bool shader_preset_parse(ShaderPreset* preset, const char* path) {
    uint64_t length = 0;
    std::string why;
    char* text = text_read_file(path, kShaderPresetMaxBytes, &length, &why);
    if (!text) {
        fprintf(stderr, "%s\n", why.c_str());
        return false;
    }
    // Has to precede the keys, since set_file resolves each file against the root.
    if (!set_root(preset, path)) {
        free(text);
        return false;
    }
    PresetReader r{preset, path, 0, false};
    bool ok = true, counted = false;
    char* cursor = text;
    while (char* line = text_next_line(&cursor)) {
        r.line++;
        if (!*line) continue;
        char* value = text_split_key_value(line);
        if (!value) {
            fprintf(stderr, "%s:%d: Expecting key=value\n", path, r.line);
            continue;
        }
        value = unquote(value);
        if (!counted) {
            // The first key must be "shaders"; blank lines and lines without a value may precede
            // it.
            if (!(ok = read_pass_count(r, line, value))) break;
            counted = true;
            continue;
        }
        KeyResult result = apply_key(r, line, value);
        if (result == kKeyUnknown) fprintf(stderr, "%s:%d: Unknown key '%s'\n", path, r.line, line);
        if (result == kKeyFatal) {
            ok = false;
            break;
        }
    }
    free(text);
    // Reached with nothing counted when the file holds no usable line. Testing ok avoids a second
    // message after read_pass_count has printed its own.
    if (ok && !counted) {
        fprintf(stderr, "%s:%d: Expecting 'shaders'\n", path, r.line);
        ok = false;
    }
    return ok;
}

// Does the work of a preset file that names one shader. The path goes into entry 1, as entry 0
// stands for the frame texture.
bool shader_preset_single(ShaderPreset* preset, const char* path) {
    if (!set_root(preset, path) || !shader_alloc_passes(preset, 1)) return false;
    preset->passes[1].path = strdup(os_full_path(path).c_str());
    return preset->passes[1].path != nullptr;
}
