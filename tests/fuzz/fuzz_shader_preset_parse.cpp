// The ".glslp" reader on any file content.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/shader_preset.h"
#include "tests/fuzz/fuzz_quiet.h"
#include "tests/fuzz/fuzz_work_folder.h"

// Writes the input to a preset file, parses it into a zeroed record and, when the parser accepts
// it, checks the counts and paths it stored.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_quiet_program_output();
    static const FuzzWorkFolder folder;
    static const std::string path = folder.path + "/preset.glslp";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(data, 1, size, f) != size || fclose(f) != 0) abort();
    ShaderPreset preset{};
    if (shader_preset_parse(&preset, path.c_str())) {
        // A parsed preset has its passes, and every file it names lies in its folder.
        if (preset.pass_count < 1 || preset.pass_count > kShaderMaxPasses || !preset.passes) abort();
        // Only the first root bytes of each path are compared, so a path passes when it begins
        // with the preset's root; null paths are skipped.
        size_t root = strlen(preset.root);
        // Passes are counted from 1, so the last one is at index pass_count.
        for (int32_t i = 1; i <= preset.pass_count; i++)
            if (preset.passes[i].path && strncmp(preset.passes[i].path, preset.root, root)) abort();
        for (ShaderLut* l = preset.luts; l; l = l->next)
            if (l->path && strncmp(l->path, preset.root, root)) abort();
        if (preset.lut_count > kShaderMaxLuts || preset.parameter_count > kShaderMaxParameters) abort();
    }
    // This also runs after a refused file, to release whatever the parser had stored by then.
    shader_preset_free_records(&preset);
    return 0;
}
