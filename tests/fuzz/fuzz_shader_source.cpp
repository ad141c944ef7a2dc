// The shader source reader ("#include", "#pragma parameter") on any file
// content; the file may include itself or its neighbour.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/shader_preset.h"
#include "tests/fuzz/fuzz_quiet.h"
#include "tests/fuzz/fuzz_work_folder.h"

static void write_file(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(data, 1, size, f) != size || fclose(f) != 0) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_quiet_program_output();
    static const FuzzWorkFolder folder;
    static const std::string main_file = folder.path + "/main.glsl";
    static const std::string other_file = folder.path + "/other.glsl";
    // The input's first half is main.glsl, the rest other.glsl.
    write_file(main_file, data, size / 2);
    write_file(other_file, data + size / 2, size - size / 2);
    ShaderPreset preset{};
    preset.root = strdup(folder.path.c_str());
    std::string source;
    shader_read_source(&preset, main_file.c_str(), &source);
    if (preset.parameter_count > kShaderMaxParameters) abort();
    shader_preset_free_records(&preset);
    return 0;
}
