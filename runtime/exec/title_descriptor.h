// The title's static description handed to the host: names, expected ROM
// identity, output geometry, frame rate, save paths and optional hooks.
#pragma once
#include <cstdint>

struct GameInfo;
struct KnownDump;
struct LauncherProfile;
struct FinishedFrame;
struct SpcPlayer;

// What the frame-timing hook gets once per simulated frame.
struct FrameTimingRecord {
    uint32_t frame;      // frames simulated
    double elapsed;      // seconds since start-up
    double frame_time;   // seconds since this frame's guest work began
    int32_t audio_rate;  // the audio device's rate, 0 without audio
};

struct TitleDescriptor {
    const char* display_name{};  // required
    const char* window_title{};
    const char* launcher_title{};
    const char* region{};
    const char* rom_file_name{};
    const char* expected_sha256{};  // 64 hex digits
    const char* expected_crc32{};  // 8 hex digits
    const char* mods_game_id{};
    const char* title_version{};
    const char* env_prefix{};
    const char* sram_path{};
    const char* default_config_text{};
    const GameInfo* game_info{};  // required
    int32_t max_players{};
    uint32_t launcher_switch_1{};
    uint32_t launcher_switch_2{};
    double fps{};
    int32_t output_width{};
    int32_t output_height{};
    uint32_t widescreen_output{};
    uint32_t alt_state_keys{};
    uint32_t launcher_aspect_choice{};
    uint32_t launcher_shader_choice{};
    // Makes the title's SPC player once, after the video backend is up.
    SpcPlayer* (*spc_player_factory)(){};
    const void* (*mod_provider_hook)(){};
    void (*config_loaded_hook)(){};
    void (*rom_loaded_hook)(const uint8_t* rom, uint64_t size){};
    void (*after_reset_hook)(){};
    void (*before_frame_hook)(){};
    void (*frame_timing_hook)(const FrameTimingRecord* timing, double elapsed_seconds){};
    int (*frame_due_hook)(){};
    void (*output_size_hook)(int window_width, int window_height, int* width, int* height){};
    // Called at every end of frame after the output geometry is updated
    // (distinct from GameInfo::frame_end_hook, which the machine calls).
    void (*host_frame_end_hook)(uint32_t frame){};
    // The post-frame hooks get the machine's framebuffer (rows
    // kFramebufferPitch bytes apart, runtime/machine/framebuffer.h).
    void (*post_frame_hook_1)(uint32_t* framebuffer, uint32_t frame){};
    // Draws the finished frame into dst; false leaves the presenter's copy.
    bool (*compose_hook)(void* dst, int dst_pitch, const FinishedFrame* frame, float alpha){};
    double (*refresh_hook)(double rate){};
    int32_t (*window_width_hook)(int32_t output_width){};
    int32_t (*window_height_hook)(){};
    void (*viewport_hook)(int frame_width, int frame_height, int output_width, int output_height, int32_t* x,
                          int32_t* y, int32_t* w, int32_t* h){};
    const char* const* aspect_options{};
    int32_t aspect_option_count{};
    const char* aspect_option_label{};
    const char* aspect_option_help{};
    const char* const* known_dump_rows{};
    int32_t known_dump_count{};
    uint32_t rewind_persisted{};
    uint32_t ingame_launcher{};
    void (*profile_hook)(LauncherProfile* profile){};
    void (*shutdown_hook)(){};
    const KnownDump* catalogue_rows{};
    int32_t catalogue_count{};
    const char* rom_hint{};
    void (*post_frame_hook_2)(uint32_t* framebuffer, uint32_t frame){};
};
