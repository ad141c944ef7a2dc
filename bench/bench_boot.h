// A ROM file booted headless the way every benchmark runs it: the
// interpreter runs the frames. False, with a message naming the benchmark,
// when the file cannot be read or the cartridge is refused.
#pragma once
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/common/os.h"
#include "runtime/exec/frame_driver.h"
#include "runtime/exec/game_info.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/machine/snes.h"

inline bool bench_boot(const char* benchmark, const std::string& path) {
    std::vector<uint8_t> image;
    std::string error;
    if (!os_read_file(path.c_str(), 64u << 20, &image, &error) || image.empty()) {
        fprintf(stderr, "%s: %s\n", benchmark, error.empty() ? ("cannot read " + path).c_str() : error.c_str());
        return false;
    }
    static GameInfo info{};
    info.title_id = "bench";
    info.run_frame = interp_frame_run;
    info.render_lines = snes_render_visible_lines;
    snes_set_game_info(&info);
    if (!SnesInit(image.data(), (int32_t)image.size())) {
        fprintf(stderr, "%s: the cartridge refused %s\n", benchmark, path.c_str());
        return false;
    }
    interp_frame_reset();
    return true;
}

// The file's name without folder and extension, other characters than
// letters and digits as "_": the prefix of the benchmark's figure names.
inline std::string bench_rom_name(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    name = name.substr(0, name.find_last_of('.'));
    for (char& ch : name)
        if (!isalnum((unsigned char)ch)) ch = '_';
    return name;
}
