#include "launcher/launcher_page_state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_config.h"
#include "host/audio_device.h"
#include "host/rom_choice.h"
#include "launcher/launcher_catalogue.h"
#include "launcher/launcher_rom.h"
#include "runtime/common/os.h"
#include "runtime/common/text.h"

const LauncherPreset kLauncherPresets[kLauncherPresetCount] = {
    {"Recomendado", "Moderna", "1920x1080 (16:9)", "144 Hz, FOV Panorámico, Suave", true, 3, 1, 1, 1, 1, 1, 0, 1, 0},
    {nullptr, "Steam Deck", "1280x800 (16:10)", "60 Hz, FOV 16:10 Nativo", true, 2, 1, 1, 2, 1, 1, 0, 1, 60},
    {nullptr, "Original 1994", "1280x960 (4:3)", "60 Hz, Píxel Nítido / Retro", true, 3, 0, 0, 0, 0, 1, 1, 1, 60},
    {nullptr, "Personalizado", "Ajustable", "Configura en Picture o Play", false, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

namespace {

bool copy_fitting(const char* text, char* out, size_t capacity) {
    size_t n = std::strlen(text);
    if (n >= capacity) {
        std::fprintf(stderr, "[Launcher] ROM path too long (%zu characters at most): %s\n", capacity - 1, text);
        return false;
    }
    std::memcpy(out, text, n + 1);
    return true;
}

// The full form of an existing file's path, else the path as it stands.
std::string handed_back_path(const char* rom) {
    if (launcher_rom_exists(rom)) {
        std::string full = os_full_path(rom);
        if (!full.empty()) return full;
    }
    return rom;
}

}  // namespace

float launcher_ui_scale(int width, int height) {
    // The page at scale 1: its tallest tab with the footer, and the widest
    // row of the settings column beside the poster column.
    const float kPageHeight = 840, kColumnWidth = 910;
    float s = (float)height / 1080.0f;
    s = s < 0.8f ? 0.8f : s > 2.5f ? 2.5f : s;
    if ((float)height < kPageHeight * s) s = (float)height / kPageHeight;
    auto fits = [&](float t) {
        float poster = 0.32f * (float)width;
        poster = poster < 380 * t ? 380 * t : poster > 640 * t ? 640 * t : poster;
        return (float)width - poster - 54 * t >= kColumnWidth * t;
    };
    if (!fits(s)) {
        float lo = 0, hi = s;
        for (int i = 0; i < 24; i++) (fits((lo + hi) / 2) ? lo : hi) = (lo + hi) / 2;
        s = lo;
    }
    return s;
}

void launcher_page_start(LauncherPage* page, const LauncherSettings* s) {
    std::memset(page, 0, sizeof(*page));
    LauncherPageConfig& c = page->config;
    c.window_scale = s && s->window_scale > 0 ? s->window_scale : 3;
    c.fullscreen = 1;
    c.widescreen = 1;
    c.aspect = s && s->aspect_index >= 0 ? (s->aspect_index <= 3 ? s->aspect_index : 0) : 1;
    // The filter the game runs with, so that the card shown is the one played.
    c.filter = !s ? 1 : std::strstr(s->shader_preset_path, "crt-soft") ? 2 : s->linear_filter ? 1 : 0;
    c.vsync = 1;
    c.volume = s && s->volume >= 0 && s->volume <= 100 ? s->volume : 100;
    page->colours = 1;
    page->sample_rate = audio_device_rate(s ? s->sample_rate : 32040);
    page->result = kLauncherLaunch;
    page->running = true;
    page->rom_verdict = -1;
}

void launcher_page_read_config(LauncherPage* page, const char* path) {
    uint64_t length = 0;
    char* text = text_read_file(path && path[0] ? path : "config.ini", kConfigFileMaxBytes, &length);
    if (text) launcher_read_page_config(text, (size_t)length, &page->config);
    std::free(text);
    page->preset = launcher_derive_preset(page->config);
    page->start_filter = page->config.filter;
}

int launcher_derive_preset(const LauncherPageConfig& c) {
    int preset = kLauncherCustomPreset;
    if (!c.widescreen || c.aspect == 0) preset = 2;
    else if (c.aspect == 1 && c.window_scale >= 3) preset = 0;
    else if (c.aspect == 2) preset = 1;
    // A card is lit only for the filter it names.
    if (preset != kLauncherCustomPreset && kLauncherPresets[preset].filter != c.filter) return kLauncherCustomPreset;
    return preset;
}

void launcher_apply_preset(LauncherPage* page, int index) {
    if (index < 0 || index >= kLauncherPresetCount) return;
    page->preset = index;
    const LauncherPreset& p = kLauncherPresets[index];
    if (!p.sets) return;
    LauncherPageConfig& c = page->config;
    c.window_scale = p.window_scale;
    c.fullscreen = p.fullscreen;
    c.widescreen = p.widescreen;
    c.aspect = p.aspect;
    c.filter = p.filter;
    c.vsync = p.vsync;
    page->integer_scaling = p.integer_scaling;
    page->colours = p.colours;
    page->refresh = p.refresh;
}

bool launcher_rom_exists(const char* path) { return path && path[0] && os_is_regular_file(path); }

bool launcher_rom_ready(const LauncherPage* page) {
    return launcher_rom_exists(page->rom) && !page->rom_refused && !std::strcmp(page->rom, page->verified_rom);
}

void launcher_page_choose_rom(LauncherPage* page, const char* hint, const char* title) {
    char found[PATH_MAX];
    if (hint && hint[0]) {
        if (launcher_find_rom(hint, found, sizeof(found))) copy_fitting(found, page->rom, sizeof(page->rom));
        else copy_fitting(hint, page->rom, sizeof(page->rom));
    } else {
        char line[PATH_MAX];
        if (rom_cfg_read(line, sizeof(line))) {
            if (launcher_find_rom(line, found, sizeof(found))) copy_fitting(found, page->rom, sizeof(page->rom));
            else copy_fitting(line, page->rom, sizeof(page->rom));
        }
    }
    if (launcher_rom_exists(page->rom)) return;
    int count = 0;
    const char* const* names = launcher_rom_candidates(title, &count);
    for (int i = 0; i < count; i++)
        if (launcher_find_rom(names[i], found, sizeof(found))) {
            copy_fitting(found, page->rom, sizeof(page->rom));
            return;
        }
}

void launcher_page_verify_rom(LauncherPage* page, const LauncherProfile* profile) {
    if (!std::strcmp(page->rom, page->verified_rom) && page->rom_verdict != -1) return;
    std::snprintf(page->verified_rom, sizeof(page->verified_rom), "%s", page->rom);
    page->rom_message[0] = 0;
    page->rom_refused = false;
    if (!launcher_rom_exists(page->rom)) {
        page->rom_verdict = -1;
        return;
    }
    std::vector<uint8_t> bytes;
    std::string why;
    if (!os_read_file(page->rom, kRomVerifyMaxBytes, &bytes, &why)) {
        page->rom_refused = true;
        page->rom_verdict = kRomUnreadable;
        std::snprintf(page->rom_message, sizeof(page->rom_message),
                      "No se puede jugar con este archivo: %s. Elige la ROM del juego (.sfc/.smc).", why.c_str());
        return;
    }
    page->rom_verdict = profile && profile->verify_rom
                            ? profile->verify_rom(profile->verify_rom_context, bytes.data(), bytes.size(),
                                                  page->rom_message, sizeof(page->rom_message))
                            : 0;
    if (page->rom_verdict != 0 && !page->rom_message[0])
        std::snprintf(page->rom_message, sizeof(page->rom_message), "%s", rom_verdict_title(page->rom_verdict));
    // What the machine would refuse is never played, whatever its dump; an
    // archive keeps the checker's advice to extract it.
    if (page->rom_verdict == kRomArchive) page->rom_refused = true;
    else if (!rom_image_loadable(bytes.data(), bytes.size(), &why)) {
        page->rom_refused = true;
        page->rom_verdict = kRomUnreadable;
        std::snprintf(page->rom_message, sizeof(page->rom_message),
                      "No se puede jugar con este archivo: %s. Elige la ROM del juego (.sfc/.smc).", why.c_str());
    }
}

void launcher_page_finish(const LauncherPage* page, const char* config_path, LauncherSettings* settings,
                          char* rom_out, size_t rom_capacity) {
    const LauncherPageConfig& c = page->config;
    bool filter_changed = c.filter != page->start_filter;
    bool keep_adaptive = settings && settings->vsync_mode == 3 && !page->vsync_touched;
    const char* shader = !filter_changed && settings ? settings->shader_preset_path : nullptr;
    launcher_write_config(config_path, c.fullscreen, c.window_scale, c.aspect, c.widescreen, c.filter,
                          keep_adaptive ? 2 : c.vsync, c.volume, shader);
    // A file the machine refuses is never remembered nor handed back.
    std::string rom = page->rom[0] && rom_file_loadable(page->rom, nullptr) ? handed_back_path(page->rom) : std::string();
    if (!rom.empty()) rom_cfg_write(rom.c_str());
    if (settings) {
        settings->fullscreen_mode = c.fullscreen;
        settings->window_scale = c.window_scale;
        settings->aspect_index = c.aspect;
        settings->widescreen = c.widescreen;
        settings->linear_filter = c.filter == 1 ? 1 : 0;
        settings->volume = c.volume;
        settings->vsync_mode = keep_adaptive ? 3 : c.vsync ? 1 : 2;
        if (c.filter == 2) settings->output_method = 2;  // the CRT preset is an OpenGL shader
        if (filter_changed)
            std::snprintf(settings->shader_preset_path, sizeof(settings->shader_preset_path), "%s",
                          c.filter == 2 ? kLauncherCrtPreset : "");
    }
    if (rom_out && rom_capacity && !rom.empty()) copy_fitting(rom.c_str(), rom_out, rom_capacity);
}
