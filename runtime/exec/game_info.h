// The title's machine-side hook table (run one frame, render, save-file
// prefix, state hooks). Every hook is optional unless noted.
#pragma once
#include <cstdint>

struct StateStream;

struct GameInfo {
    const char* title_id{};
    void (*init_hook)(){};
    void (*run_frame)(){};  // required
    void (*render_lines)(){};
    const char* save_prefix{};
    void (*state_extra_writer)(StateStream* writer){};
    bool (*state_extra_reader)(StateStream* stream, uint32_t state_version){};
    void (*state_loaded)(uint32_t state_version){};
    void (*frame_reset)(){};
    void (*reset_hook)(){};
    uint32_t coverage_default{};
    uint32_t min_state_version{};
    uint64_t (*snapshot_extra_size)(){};
    uint64_t (*snapshot_extra_writer)(uint8_t* buffer, uint64_t room){};
    bool (*snapshot_extra_reader)(const uint8_t* buffer, uint64_t size){};
    const char* (*state_identity)(){};
    bool (*state_validator)(const uint8_t* image, uint64_t size){};
    bool (*state_permission)(){};
    bool (*input_filter)(uint32_t* input){};
    void (*frame_end_hook)(){};
};
