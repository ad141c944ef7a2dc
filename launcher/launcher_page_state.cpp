#include "launcher/launcher_page_state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_config.h"
#include "host/audio_device.h"
#include "host/rom_choice.h"
#include "host/video.h"
#include "launcher/launcher_catalogue.h"
#include "launcher/launcher_rom.h"
#include "runtime/common/os.h"
#include "runtime/common/text.h"

// This title draws no wider view: the recommended card keeps the
// console's 4:3, and the 16:10 one says what a wider frame gives.
const LauncherPreset kLauncherPresets[kLauncherPresetCount] = {
    {"Recomendado", "Moderna", "4:3", "60 Hz, imagen suave", true, 3, 1, 0, 0, 1, 1},
    {nullptr, "Steam Deck", "16:10", "Bandas negras a los lados", true, 2, 1, 1, 2, 1, 1},
    {nullptr, "Original 1994", "4:3", "60 Hz, píxeles nítidos", true, 3, 0, 0, 0, 0, 1},
    {nullptr, "Personalizado", nullptr, "Cámbialo en Imagen o Jugar", false, 0, 0, 0, 0, 0, 0},
};

std::string launcher_window_size_text(int window_scale) {
    int32_t w = 1, h = 1;
    video_start_window_base_size(&w, &h);
    return std::to_string(w * window_scale) + " x " + std::to_string(h * window_scale);
}

std::string launcher_card_resolution(const LauncherPreset& p, int largest_scale) {
    if (!p.sets) return "A tu gusto";
    if (p.fullscreen) return std::string("Pantalla completa, ") + p.aspect_label;
    // The game opens a smaller window on this screen: no size it would not open.
    if (video_start_scale(p.window_scale, largest_scale) != p.window_scale)
        return std::string("Ventana, ") + p.aspect_label;
    return "Ventana de " + launcher_window_size_text(p.window_scale) + ", " + p.aspect_label;
}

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

// Why the image is no ROM to play, in the page's words; empty when it may
// be played.
std::string unplayable(const std::vector<uint8_t>& bytes) {
    switch (rom_image_refusal(bytes.data(), bytes.size(), nullptr)) {
    case kRomPlayable: return std::string();
    case kRomEmpty: return "el archivo está vacío";
    case kRomTooSmall: {
        char text[96];
        std::snprintf(text, sizeof(text), "es demasiado pequeño para ser una ROM (%zu bytes)", bytes.size());
        return text;
    }
    case kRomText: return "es un archivo de texto, no una ROM";
    case kRomNoHeader: return "no tiene la cabecera de una ROM de Super Nintendo";
    case kRomNoBoard: return "su cartucho lleva un chip que este programa no emula";
    case kRomTooLarge: return "es demasiado grande para ser una ROM";
    case kRomNoFile: return "no se puede leer";
    }
    return std::string();
}

// The page's own line for the checker's verdict, in the page's language.
void verdict_message(int32_t verdict, const char* game, char* out, size_t capacity) {
    switch (verdict) {
    case kRomWrong:
        std::snprintf(out, capacity,
                      "Aviso: no es la copia de %s que espera el programa (otra versión o región); puede que no "
                      "funcione bien.",
                      game);
        break;
    case kRomNotRecognized:
        std::snprintf(out, capacity, "Aviso: no es ninguna copia conocida de %s; puede que no funcione bien.", game);
        break;
    case kRomArchive:
        std::snprintf(out, capacity, "%s",
                      "Es un archivo comprimido (ZIP, 7z o RAR), no una ROM: extrae el .sfc/.smc que contiene y "
                      "elígelo.");
        break;
    case kRomUnreadable: std::snprintf(out, capacity, "%s", "No se puede leer este archivo."); break;
    default: std::snprintf(out, capacity, "%s", "Aviso: no se ha podido comprobar la ROM."); break;
    }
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
    // row of the settings column beside the poster column that cannot
    // wrap (the preset cards; a row of choices wraps where it must).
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
    // The game's own values, as it read them from every file: what the
    // page shows is what is played, and a setting the player leaves is not
    // handed back changed.
    page->settings_given = s != nullptr;
    c.window_scale = s && s->window_scale > 0 ? s->window_scale : 3;
    c.fullscreen = s ? s->fullscreen_mode != 0 : 1;
    c.aspect = s && s->aspect_index >= 0 ? (s->aspect_index <= 3 ? s->aspect_index : 0) : 1;
    if (s && s->ignore_aspect) c.aspect = 3;
    c.widescreen = c.aspect == 1 || c.aspect == 2;
    c.filter = !s ? 1 : std::strstr(s->shader_preset_path, "crt-soft") ? 2 : s->linear_filter ? 1 : 0;
    c.vsync = !s ? 1 : s->vsync_mode == 3 ? 2 : s->vsync_mode != 2;
    c.volume = s && s->volume >= 0 && s->volume <= 100 ? s->volume : 100;
    c.sound = !s || s->enable_audio != 0;
    page->sample_rate = audio_device_rate(s ? s->sample_rate : 32040);
    page->sound_device = true;
    page->largest_scale = kLargestWindowScale;
    page->result = kLauncherLaunch;
    page->running = true;
    page->rom_verdict = -1;
}

static void read_page_file(const char* path, LauncherPageConfig* config) {
    uint64_t length = 0;
    char* text = text_read_file(path, kConfigFileMaxBytes, &length);
    if (text) launcher_read_page_config(text, (size_t)length, config);
    std::free(text);
}

void launcher_page_read_config(LauncherPage* page, const char* path) {
    // The settings record holds what the game read; without one the files
    // are read as the game reads them, config.local.ini over the file.
    if (!page->settings_given) {
        read_page_file(path && path[0] ? path : "config.ini", &page->config);
        read_page_file("config.local.ini", &page->config);
    }
    page->preset = launcher_derive_preset(page->config, page->largest_scale);
    page->start_config = page->config;
}

void launcher_page_probe_machine(LauncherPage* page) {
    std::string why;
    page->sound_device = audio_device_probe(&why);
    std::snprintf(page->sound_problem, sizeof(page->sound_problem), "%s", why.c_str());
    // Only the sizes whose window fits the screen, as the game's start and
    // Ctrl+Up stop at.
    page->largest_scale = video_largest_start_scale();
}

int launcher_derive_preset(const LauncherPageConfig& c, int largest_scale) {
    // The card the game opens as: whose settings the file holds, with the
    // window a windowed card opens on this screen.
    const int opened = video_start_scale(c.window_scale, largest_scale);
    for (int i = 0; i < kLauncherCustomPreset; i++) {
        const LauncherPreset& p = kLauncherPresets[i];
        if ((c.fullscreen != 0) == (p.fullscreen != 0) && c.aspect == p.aspect && c.filter == p.filter &&
            (p.fullscreen || opened == video_start_scale(p.window_scale, largest_scale)))
            return i;
    }
    return kLauncherCustomPreset;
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
}

bool launcher_rom_exists(const char* path) { return path && path[0] && os_is_regular_file(path); }

bool launcher_rom_ready(const LauncherPage* page) {
    return launcher_rom_exists(page->rom) && !page->rom_refused && !std::strcmp(page->rom, page->verified_rom);
}

void launcher_page_choose_rom(LauncherPage* page, const char* hint, const char* title) {
    char found[PATH_MAX];
    // The page is about the file it was opened on: one not there is said
    // to be missing, never swapped for another ROM.
    if (hint && hint[0]) {
        if (launcher_find_rom(hint, found, sizeof(found))) copy_fitting(found, page->rom, sizeof(page->rom));
        else copy_fitting(hint, page->rom, sizeof(page->rom));
        return;
    }
    char line[PATH_MAX];
    if (rom_cfg_read(line, sizeof(line))) {
        if (launcher_find_rom(line, found, sizeof(found))) copy_fitting(found, page->rom, sizeof(page->rom));
        else copy_fitting(line, page->rom, sizeof(page->rom));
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
        std::snprintf(page->rom_message, sizeof(page->rom_message), "%s",
                      bytes.size() >= (size_t)kRomVerifyMaxBytes
                          ? "No se puede jugar con este archivo: es demasiado grande para ser una ROM. Elige la ROM "
                            "del juego (.sfc/.smc)."
                          : "No se puede leer este archivo. Elige la ROM del juego (.sfc/.smc).");
        return;
    }
    page->rom_verdict = profile && profile->verify_rom
                            ? profile->verify_rom(profile->verify_rom_context, bytes.data(), bytes.size(),
                                                  page->rom_message, sizeof(page->rom_message))
                            : 0;
    if (page->rom_verdict != 0) {
        const char* game = profile && profile->display_name ? profile->display_name : "este juego";
        verdict_message(page->rom_verdict, game, page->rom_message, sizeof(page->rom_message));
    }
    // What the machine would refuse is never played, whatever its dump; an
    // archive keeps the checker's advice to extract it.
    if (page->rom_verdict == kRomArchive) page->rom_refused = true;
    else if (!(why = unplayable(bytes)).empty()) {
        page->rom_refused = true;
        page->rom_verdict = kRomUnreadable;
        std::snprintf(page->rom_message, sizeof(page->rom_message),
                      "No se puede jugar con este archivo: %s. Elige la ROM del juego (.sfc/.smc).", why.c_str());
    }
}

void launcher_page_finish(const LauncherPage* page, const char* config_path, LauncherSettings* settings,
                          char* rom_out, size_t rom_capacity) {
    const LauncherPageConfig& c = page->config;
    unsigned changed = launcher_config_changes(page->start_config, c);
    if (page->vsync_touched) changed |= kLauncherSetVsync;
    const char* shader = settings ? settings->shader_preset_path : nullptr;
    launcher_write_config(config_path, c, (changed & kLauncherSetFilter) ? nullptr : shader, changed);
    // A file the machine refuses is never remembered nor handed back.
    bool refused = page->rom_refused && !std::strcmp(page->rom, page->verified_rom);
    std::string rom = page->rom[0] && !refused && rom_file_refusal(page->rom, nullptr) == kRomPlayable
                          ? handed_back_path(page->rom)
                          : std::string();
    if (!rom.empty()) rom_cfg_write(rom.c_str());
    // Only what the player changed goes back: the game's other values stand.
    if (settings) {
        if (changed & kLauncherSetFullscreen) settings->fullscreen_mode = c.fullscreen;
        if (changed & kLauncherSetWindowScale) settings->window_scale = c.window_scale;
        if (changed & kLauncherSetAspect) {
            settings->aspect_index = c.aspect;
            settings->widescreen = c.widescreen;
        }
        if (changed & kLauncherSetFilter) {
            settings->linear_filter = c.filter == 1 ? 1 : 0;
            if (c.filter == 2) settings->output_method = 2;  // the CRT preset is an OpenGL shader
            std::snprintf(settings->shader_preset_path, sizeof(settings->shader_preset_path), "%s",
                          c.filter == 2 ? kLauncherCrtPreset : "");
        }
        if (changed & kLauncherSetVolume) settings->volume = c.volume;
        if (changed & kLauncherSetVsync) settings->vsync_mode = c.vsync == 2 ? 3 : c.vsync ? 1 : 2;
        if (changed & kLauncherSetSound) settings->enable_audio = c.sound;
    }
    if (rom_out && rom_capacity && !rom.empty()) copy_fitting(rom.c_str(), rom_out, rom_capacity);
}
