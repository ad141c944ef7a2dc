// Shader presets: a chain of up to 20 GLSL passes from a ".glslp" file (or
// one ".glsl" file), with look-up textures, float parameters and a history
// of earlier frames, rendered once per frame by the OpenGL backend.
#pragma once
#include <cstdint>
#include <string>

// A preset is a few dozen lines; a larger file is refused, never read.
constexpr uint64_t kShaderPresetMaxBytes = 1u << 20;
constexpr int32_t kShaderMaxPasses = 20;
constexpr int32_t kShaderMaxLuts = 10;
constexpr int32_t kShaderMaxParameters = 256;
constexpr int32_t kShaderHistorySlots = 8;
constexpr int32_t kShaderMaxHistory = 7;
// A LUT image may hold at most this many pixels.
constexpr int64_t kShaderMaxLutPixels = 16 * 1024 * 1024;
// An output texture may take at most this many bytes.
constexpr int64_t kShaderMaxOutputBytes = 256ll << 20;
// Scale factors above this are refused when the preset is read.
constexpr float kShaderMaxScale = 16384.0f;

enum ShaderScaleType : uint8_t { kShaderScaleUnset, kShaderScaleSource, kShaderScaleViewport, kShaderScaleAbsolute };

// A texture with the size of what is in it: the frame texture record and
// the history entries.
struct ShaderTexture {
    uint32_t texture;
    uint16_t width;
    uint16_t height;
};

// One uniform set: P + "Texture", P + "InputSize", P + "TextureSize", and
// the attribute P + "TexCoord" (-1 where the program has none).
struct ShaderSetLocations {
    int32_t texture;
    int32_t input_size;
    int32_t texture_size;
    int32_t tex_coord;
};

struct ShaderPass {
    char* path;
    uint8_t scale_type_x, scale_type_y;
    uint8_t float_framebuffer;
    uint8_t srgb_framebuffer;
    uint8_t mipmap_input;
    float scale_x, scale_y;
    uint32_t wrap_mode;
    uint32_t frame_count_mod;
    uint32_t program;
    uint32_t framebuffer;
    uint32_t filter;  // 0 unset
    uint32_t output_texture;
    uint16_t output_width, output_height;
    uint32_t output_format;  // the internal format output_texture was last given
    int32_t mvp_matrix, output_size, frame_count, frame_direction;
    int32_t lut_tex_coord, vertex_coord;
    ShaderSetLocations input, orig;
    ShaderSetLocations prev[kShaderMaxHistory];  // "Prev", "Prev1" .. "Prev6"
    ShaderSetLocations pass[kShaderMaxPasses];
    ShaderSetLocations pass_prev[kShaderMaxPasses];
    int32_t lut[kShaderMaxLuts];
};

struct ShaderLut {
    ShaderLut* next;
    char* name;
    char* path;
    uint32_t filter;
    uint32_t texture;
    uint32_t wrap_mode;
    uint8_t mipmap;
};

struct ShaderParameter {
    ShaderParameter* next;
    char* name;
    uint8_t set_by_preset;
    float value, minimum, maximum;
    int32_t location[kShaderMaxPasses + 1];
};

struct ShaderPreset {
    int32_t pass_count;
    ShaderPass* passes;  // pass_count + 1 entries; entry 0 is the frame texture
    ShaderTexture frame;
    ShaderParameter* parameters;
    int32_t parameter_count;
    ShaderLut* luts;
    int32_t lut_count;
    char* root;  // the folder every file of the preset must lie in
    uint32_t vertex_buffer;
    uint32_t vertex_array;  // the core profile draws only through one
    int32_t max_texture_size;
    int32_t max_texture_units;
    uint32_t frame_counter;
    int32_t history_depth;
    ShaderTexture history[kShaderHistorySlots];
};

// Null when the preset cannot be used; the reason is printed.
ShaderPreset* shader_preset_load(const char* path);
void shader_preset_free(ShaderPreset* preset);
// Renders the frame into the bound framebuffer at the viewport (GL window
// coordinates). May exchange *frame for a history texture. False when a
// pass's output would be larger than the GL allows (printed).
bool shader_render(ShaderPreset* preset, ShaderTexture* frame, int32_t x, int32_t y, int32_t width, int32_t height);

// ---- Steps of loading, without GL ----

// Reads the ".glslp" file at path into a zeroed preset (passes, LUTs,
// parameters); false after a failure that ends the parse.
bool shader_preset_parse(ShaderPreset* preset, const char* path);
// A preset of one pass, the file at path.
bool shader_preset_single(ShaderPreset* preset, const char* path);
// Frees the records of a preset that holds no GL objects.
void shader_preset_free_records(ShaderPreset* preset);
bool shader_alloc_passes(ShaderPreset* preset, int32_t count);
ShaderParameter* shader_param_find_or_add(ShaderPreset* preset, const char* name);
ShaderLut* shader_lut_find(ShaderPreset* preset, const char* name);
uint32_t shader_parse_wrap_mode(const char* word);
// The full path of `relative` (or absolute) from folder `base`; false when
// it does not lie inside `root`.
bool shader_resolve_path(const char* root, const char* base, const char* relative, std::string* out);
// Appends the file and what it includes to *source, with the parameter
// lines taken out into the preset's parameters. False when a file cannot
// be read (printed).
bool shader_read_source(ShaderPreset* preset, const char* file, std::string* source);

// ---- Steps of loading and rendering, with the GL context current ----

bool shader_compile_program(ShaderPass* pass, uint32_t stage, const char* source, int32_t length);
void shader_resolve_locations(ShaderPreset* preset, int32_t pass_index);
void shader_input_locations(uint32_t program, const char* prefix, ShaderSetLocations* out);
void shader_load_luts(ShaderPreset* preset);
// Minification filter for a magnification filter, with or without mipmaps.
uint32_t shader_min_filter(uint32_t filter, bool mipmap);
void shader_bind_input(const ShaderPass* pass, const ShaderTexture& input, bool last);
