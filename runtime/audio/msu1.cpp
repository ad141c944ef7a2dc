// MSU-1 registers, data port and track selection.
#include "runtime/audio/msu1.h"

#include <strings.h>
#include <sys/types.h>

#include <cstring>

#include "runtime/common/os.h"
#include "runtime/common/runtime_options.h"
#include "runtime/hooks.h"

// Cuts the path to 1023 bytes and terminates it itself, so src may be the front part of a longer
// string.
static void msu1_copy_path(Msu1* msu, const char* src, size_t length) {
    if (length > sizeof(msu->base_path) - 1) length = sizeof(msu->base_path) - 1;
    memcpy(msu->base_path, src, length);
    msu->base_path[length] = 0;
}

// The file pointers must be null or open on entry, so the struct has to start out zeroed. The mix
// buffer and its capacity move over together, since msu1_reserve relies on the pair.
void msu1_init(Msu1* msu) {
    if (msu->pcm_file) fclose(msu->pcm_file);
    if (msu->data_file) fclose(msu->data_file);
    Msu1 fresh{};
    fresh.mix_buffer = msu->mix_buffer;
    fresh.mix_capacity = msu->mix_capacity;
    fresh.volume = 255;
    *msu = fresh;

    const char* env = g_runtime_options.msu1.c_str();
    if (!env[0]) return;
    msu->enabled = 1;
    // These words mean that the base comes later from msu1_set_rom_path; other text is itself the
    // path, which msu1_autodetect_pack may extend if it is a directory.
    if (!strcasecmp(env, "1") || !strcasecmp(env, "on") || !strcasecmp(env, "auto") || !strcasecmp(env, "true")) {
        msu->auto_base = 1;
    } else {
        msu1_copy_path(msu, env, strlen(env));
        msu->base_set = 1;
        msu1_autodetect_pack(msu);
    }
    printf("[MSU-1] enabled: base='%s'\n", msu->base_set ? msu->base_path : "(awaiting ROM path)");
    fflush(stdout);
}

void msu1_set_rom_path(Msu1* msu, const char* rom_path) {
    if (!msu->enabled || !msu->auto_base || msu->base_set || !rom_path || !rom_path[0]) return;
    size_t length = strlen(rom_path);
    const char* dot = strrchr(rom_path, '.');
    const char* slash = strrchr(rom_path, '/');
    const char* backslash = strrchr(rom_path, '\\');
    // Strips the extension only when the dot belongs to the file name: "roms/game.sfc" becomes
    // "roms/game", while "roms.v2/game" stays whole.
    if (dot && (!slash || dot > slash) && (!backslash || dot > backslash)) length = static_cast<size_t>(dot - rom_path);
    msu1_copy_path(msu, rom_path, length);
    msu->base_set = 1;
}

bool msu1_active(const Msu1* msu) { return msu->enabled && msu->base_set; }

static FILE* msu1_data_file(Msu1* msu) {
    // Opened on first use and tried just once, so a pack without a data file does not cost an open
    // on every port access.
    if (!msu->data_open_tried) {
        msu->data_open_tried = 1;
        char path[1100];
        snprintf(path, sizeof(path), "%s.msu", msu->base_path);
        msu->data_file = os_open_regular_file(path, nullptr);
    }
    return msu->data_file;
}

// Leaves the track stopped; a later write to register 7 starts it. The carried frames and phase
// belong to the old track and would otherwise sound at the start of the new one.
void msu1_select_track(Msu1* msu) {
    msu->track_opens++;
    if (msu->pcm_file) fclose(msu->pcm_file);
    msu->pcm_file = nullptr;
    msu->playing = 0;
    msu->mix_phase = 0;
    msu->missing = 0;
    msu->carry_count = 0;
    char path[1100];
    snprintf(path, sizeof(path), "%s-%u.pcm", msu->base_path, static_cast<unsigned>(msu->track));
    // A pipe or device in the pack would stall the audio thread.
    FILE* file = os_open_regular_file(path, nullptr);
    if (!file) {
        msu->missing = 1;
        return;
    }
    uint8_t header[8];
    if (fread(header, 1, 8, file) == 8 && memcmp(header, "MSU1", 4) == 0) {
        // The loop point is little-endian: bytes 10 27 00 00 (hex) give frame 10,000. The top byte
        // is widened first, as shifting it as an int could reach the sign bit.
        msu->loop_point = static_cast<uint32_t>(header[4] | (header[5] << 8) | (header[6] << 16)) |
                            (static_cast<uint32_t>(header[7]) << 24);
        msu->data_offset = 8;
    } else {
        msu->loop_point = 0;
        msu->data_offset = 0;
        // Without a header the eight bytes just read are sound, so the file goes back to its
        // start.
        fseeko(file, 0, SEEK_SET);
    }
    msu->pcm_file = file;
}

// Holds the audio lock because the callback uses the same state. Reading port 1 also moves the
// data file on by one byte; its end, or no file, reads as 0.
uint8_t msu1_read_register(Msu1* msu, uint32_t address) {
    audio_lock();
    uint8_t value = 0;
    if (msu1_active(msu)) {
        switch (address & 7) {
        case 0:
            value = static_cast<uint8_t>(1 | (msu->missing << 3) | (msu->playing << 4) | (msu->repeat << 5));
            break;
        case 1: {
            FILE* file = msu1_data_file(msu);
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

void msu1_write_register(Msu1* msu, uint32_t address, uint8_t value) {
    audio_lock();
    if (msu1_active(msu)) {
        switch (address & 7) {
        case 0: case 1: case 2: msu->seek[address & 7] = value; break;
        case 3: {
            // The fourth byte triggers the seek, so the other three must be written before it.
            msu->seek[3] = value;
            off_t offset = static_cast<off_t>(msu->seek[0] | (msu->seek[1] << 8) | (msu->seek[2] << 16)) |
                           (static_cast<off_t>(msu->seek[3]) << 24);
            if (FILE* file = msu1_data_file(msu)) fseeko(file, offset, SEEK_SET);
            break;
        }
        case 4: msu->track = value; break;
        case 5:
            // The high byte opens the track, so the low byte goes first: 0x2C to register 4, then
            // 0x01 to register 5, selects track 300.
            msu->track = static_cast<uint16_t>(value * 256 + (msu->track & 0xFF));
            msu1_select_track(msu);
            break;
        case 6: msu->volume = value; break;
        default:
            msu->repeat = (value >> 1) & 1;
            // Play is ignored without an open track, so the track must be selected first.
            msu->playing = ((value & 1) && msu->pcm_file && !msu->missing) ? 1 : 0;
            break;
        }
    }
    audio_unlock();
}
