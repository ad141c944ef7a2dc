// MSU-1 registers, data port and track selection.
#include "runtime/audio/msu1.h"

#include <strings.h>
#include <sys/types.h>

#include <cstring>

#include "runtime/common/os.h"
#include "runtime/common/runtime_options.h"
#include "runtime/hooks.h"

Msu1 g_msu1;

static void msu1_copy_path(const char* src, size_t length) {
    if (length > sizeof(g_msu1.base_path) - 1) length = sizeof(g_msu1.base_path) - 1;
    memcpy(g_msu1.base_path, src, length);
    g_msu1.base_path[length] = 0;
}

void msu1_init() {
    if (g_msu1.pcm_file) fclose(g_msu1.pcm_file);
    if (g_msu1.data_file) fclose(g_msu1.data_file);
    Msu1Frame* buffer = g_msu1.mix_buffer;
    int32_t capacity = g_msu1.mix_capacity;
    memset(&g_msu1, 0, sizeof(g_msu1));
    g_msu1.mix_buffer = buffer;
    g_msu1.mix_capacity = capacity;
    g_msu1.volume = 255;

    const char* env = g_runtime_options.msu1.c_str();
    if (!env[0]) return;
    g_msu1.enabled = 1;
    if (!strcasecmp(env, "1") || !strcasecmp(env, "on") || !strcasecmp(env, "auto") || !strcasecmp(env, "true")) {
        g_msu1.auto_base = 1;
    } else {
        msu1_copy_path(env, strlen(env));
        g_msu1.base_set = 1;
        msu1_autodetect_pack();
    }
    printf("[MSU-1] enabled: base='%s'\n", g_msu1.base_set ? g_msu1.base_path : "(awaiting ROM path)");
    fflush(stdout);
}

void msu1_set_rom_path(const char* rom_path) {
    if (!g_msu1.enabled || !g_msu1.auto_base || g_msu1.base_set || !rom_path || !rom_path[0]) return;
    size_t length = strlen(rom_path);
    const char* dot = strrchr(rom_path, '.');
    const char* slash = strrchr(rom_path, '/');
    const char* backslash = strrchr(rom_path, '\\');
    if (dot && (!slash || dot > slash) && (!backslash || dot > backslash)) length = static_cast<size_t>(dot - rom_path);
    msu1_copy_path(rom_path, length);
    g_msu1.base_set = 1;
}

bool msu1_active() { return g_msu1.enabled && g_msu1.base_set; }

static FILE* msu1_data_file() {
    if (!g_msu1.data_open_tried) {
        g_msu1.data_open_tried = 1;
        char path[1100];
        snprintf(path, sizeof(path), "%s.msu", g_msu1.base_path);
        g_msu1.data_file = os_open_regular_file(path, nullptr);
    }
    return g_msu1.data_file;
}

void msu1_select_track() {
    g_msu1.track_opens++;
    if (g_msu1.pcm_file) fclose(g_msu1.pcm_file);
    g_msu1.pcm_file = nullptr;
    g_msu1.playing = 0;
    g_msu1.mix_phase = 0;
    g_msu1.missing = 0;
    g_msu1.carry_count = 0;
    char path[1100];
    snprintf(path, sizeof(path), "%s-%u.pcm", g_msu1.base_path, static_cast<unsigned>(g_msu1.track));
    // A pipe or device in the pack would stall the audio thread.
    FILE* file = os_open_regular_file(path, nullptr);
    if (!file) {
        g_msu1.missing = 1;
        return;
    }
    uint8_t header[8];
    if (fread(header, 1, 8, file) == 8 && memcmp(header, "MSU1", 4) == 0) {
        g_msu1.loop_point = static_cast<uint32_t>(header[4] | (header[5] << 8) | (header[6] << 16)) |
                            (static_cast<uint32_t>(header[7]) << 24);
        g_msu1.data_offset = 8;
    } else {
        g_msu1.loop_point = 0;
        g_msu1.data_offset = 0;
        fseeko(file, 0, SEEK_SET);
    }
    g_msu1.pcm_file = file;
}

uint8_t msu1_read_register(uint32_t address) {
    audio_lock();
    uint8_t value = 0;
    if (msu1_active()) {
        switch (address & 7) {
        case 0:
            value = static_cast<uint8_t>(1 | (g_msu1.missing << 3) | (g_msu1.playing << 4) | (g_msu1.repeat << 5));
            break;
        case 1: {
            FILE* file = msu1_data_file();
            int c = file ? fgetc(file) : EOF;
            value = c == EOF ? 0 : static_cast<uint8_t>(c);
            break;
        }
        default: value = static_cast<uint8_t>("S-MSU1"[(address & 7) - 2]); break;
        }
    }
    audio_unlock();
    return value;
}

void msu1_write_register(uint32_t address, uint8_t value) {
    audio_lock();
    if (msu1_active()) {
        switch (address & 7) {
        case 0: case 1: case 2: g_msu1.seek[address & 7] = value; break;
        case 3: {
            g_msu1.seek[3] = value;
            off_t offset = static_cast<off_t>(g_msu1.seek[0] | (g_msu1.seek[1] << 8) | (g_msu1.seek[2] << 16)) |
                           (static_cast<off_t>(g_msu1.seek[3]) << 24);
            if (FILE* file = msu1_data_file()) fseeko(file, offset, SEEK_SET);
            break;
        }
        case 4: g_msu1.track = value; break;
        case 5:
            g_msu1.track = static_cast<uint16_t>(value * 256 + (g_msu1.track & 0xFF));
            msu1_select_track();
            break;
        case 6: g_msu1.volume = value; break;
        default:
            g_msu1.repeat = (value >> 1) & 1;
            g_msu1.playing = ((value & 1) && g_msu1.pcm_file && !g_msu1.missing) ? 1 : 0;
            break;
        }
    }
    audio_unlock();
}
