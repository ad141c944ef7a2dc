// Save-state images in memory and in files. Every file is built in memory
// first and published with the temporary-file-and-rename helper, so a
// failed save leaves the old file as it was.
#include "host/saves/savestate.h"
#include "runtime/common/little_endian.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/saves/battery_ram.h"
#include "host/saves/savestate_envelope.h"
#include "host/saves/save_names.h"
#include "host/saves/saves_lock.h"
#include "runtime/audio/apu.h"
#include "runtime/audio/audio_resampler.h"
#include "runtime/audio/audio_sfx.h"
#include "runtime/audio/dsp.h"
#include "runtime/common/os.h"
#include "runtime/common/state_stream.h"
#include "runtime/exec/game_info.h"
#include "runtime/exec/snes_frame.h"
#include "runtime/exec/snes_state.h"
#include "runtime/hooks.h"
#include "runtime/machine/cart.h"
#include "runtime/machine/cpu_state.h"
#include "runtime/machine/snes.h"
#include "runtime/machine/snes_settings.h"
#include "runtime/ppu/ppu_obj.h"

uint8_t g_snapshot_restoring = 0;

static constexpr uint64_t kHeaderBytes = 8;

// State files this run refused to load (a newer version, another game, a
// damaged file): a save over one first keeps it aside, as the battery keeps
// a file of the wrong size, so a player's state is never lost to Autosave.
static std::vector<std::string> g_refused_files;
static uint32_t g_failed_saves = 0;

static bool is_refused_file(const char* path) {
    for (const std::string& refused : g_refused_files)
        if (refused == path) return true;
    return false;
}

static void forget_refused_file(const char* path) {
    for (size_t i = 0; i < g_refused_files.size(); i++)
        if (g_refused_files[i] == path) g_refused_files.erase(g_refused_files.begin() + (ptrdiff_t)i--);
}

// Moves a refused file out of the way of the save; *kept_as is where it went.
static bool keep_refused_file(const char* path, std::string* kept_as) {
    *kept_as = saves_keep_name(path, ".refused");
    if (kept_as->empty()) {
        printf("Save write error: %s (no free name to keep the state this program refused to load)\n", path);
        return false;
    }
    if (rename(path, kept_as->c_str()) != 0) {
        bool gone = !os_file_exists(path);  // nothing left to keep
        if (!gone)
            printf("Save write error: %s (cannot keep the state this program refused to load as %s)\n", path,
                   kept_as->c_str());
        kept_as->clear();
        if (gone) forget_refused_file(path);
        return gone;
    }
    // Its picture goes with it, so the new state is not shown with the old one's.
    std::string thumb = std::string(path) + ".thumb";
    if (os_file_exists(thumb.c_str())) rename(thumb.c_str(), (*kept_as + ".thumb").c_str());
    fprintf(stderr, "[saves] kept %s as %s (a state this program refused to load)\n", path, kept_as->c_str());
    forget_refused_file(path);
    return true;
}

static const char* machine_magic() { return g_snes->cart && g_snes->cart->dsp1 ? "SLP1" : "SLTR"; }

static bool permitted() {
    if (!g_game_info || !g_game_info->state_permission || g_game_info->state_permission()) return true;
    return savestate_refuse("the game does not allow it now", "the game does not allow a save state now");
}

static const char* title_identity() {
    return g_game_info && g_game_info->state_identity ? g_game_info->state_identity() : nullptr;
}

// A file records which game made it: the title's identity, else the running
// game's (save_names.h). Images in memory stay bare.
static const char* file_identity() {
    const char* title = title_identity();
    if (title) return title;
    const char* game = saves_game_identity();
    return *game ? game : nullptr;
}

static uint64_t save_image(uint8_t* buffer, uint64_t capacity, const char* identity) {
    if (!g_snes || !permitted()) return 0;
    if (identity && !savestate_identity_valid(identity)) {
        fprintf(stderr, "[saves] the title's state identity is not usable\n");
        return 0;
    }
    uint64_t start = identity ? kEnvelopeHeadBytes : 0;
    if (buffer && capacity < start) return 0;
    StateStream s = buffer ? state_stream_memory(buffer, capacity, true) : state_stream_size_counter();
    s.pos = start;
    uint8_t header[kHeaderBytes];
    memcpy(header, machine_magic(), 4);
    for (int i = 0; i < 4; i++) header[4 + i] = (uint8_t)(kStateVersionCurrent >> (8 * i));
    s.transfer(&s, header, sizeof header);
    audio_lock();
    snes_set_state_version(kStateVersionCurrent);
    snes_serialize(g_snes, &s);
    if (g_game_info && g_game_info->state_extra_writer) g_game_info->state_extra_writer(&s);
    audio_unlock();
    if (s.error) return 0;
    if (!identity) return s.pos;
    return savestate_envelope_wrap(buffer, capacity, s.pos - start, identity);
}

uint64_t savestate_save_memory(uint8_t* buffer, uint64_t capacity) {
    return save_image(buffer, capacity, title_identity());
}

static bool write_state_file(const char* path) {
    const char* identity = file_identity();
    uint64_t length = save_image(nullptr, 0, identity);
    std::vector<uint8_t> image(length);
    if (length == 0 || save_image(image.data(), length, identity) != length) {
        printf("Save write error: %s (the state could not be built)\n", path);
        return false;
    }
    std::string kept_as;
    if (is_refused_file(path) && !keep_refused_file(path, &kept_as)) return false;
    std::string error;
    if (!os_write_file_atomic(path, image.data(), image.size(), &error)) {
        printf("Save write error: %s (%s)\n", path, error.c_str());
        // The slot goes back to the state it held.
        if (!kept_as.empty() && !os_file_exists(path) && rename(kept_as.c_str(), path) == 0) {
            rename((kept_as + ".thumb").c_str(), (std::string(path) + ".thumb").c_str());
            g_refused_files.push_back(path);
        }
        return false;
    }
    return true;
}

// A save refused for want of the saves lock is one the run did not make:
// it is counted, and the run's last line names it.
bool savestate_save_file(const char* path) {
    bool ok = saves_may_write(path) && write_state_file(path);
    if (!ok) g_failed_saves++;
    return ok;
}

uint32_t savestate_failed_saves() { return g_failed_saves; }

// The header and the title's tests; the version on success.
static bool header_accepted(const uint8_t* image, uint64_t length, uint32_t* version) {
    if (length < kHeaderBytes) return savestate_refuse("not a save state", "too short to be a save state");
    const char* magic = machine_magic();
    if (memcmp(image, magic, 4) != 0) {
        bool other = memcmp(image, "SLTR", 4) == 0 || memcmp(image, "SLP1", 4) == 0;
        if (!other) return savestate_refuse("not a save state");
        return savestate_refuse("saved with another cartridge",
                                magic[2] == 'P' ? "it was saved without the DSP-1 this cartridge has"
                                                : "it was saved with a DSP-1 this cartridge does not have");
    }
    *version = get_u32(image + 4);
    uint32_t oldest = kSavestateVersionOldest;
    if (g_game_info && g_game_info->min_state_version > oldest) oldest = g_game_info->min_state_version;
    if (*version < oldest || *version > kStateVersionCurrent) {
        char brief[48], detail[96];
        snprintf(brief, sizeof brief, "state version %u: %s than this program", *version,
                 *version > kStateVersionCurrent ? "newer" : "older");
        snprintf(detail, sizeof detail, "version %u; this program reads versions %u to %u", *version, oldest,
                 kStateVersionCurrent);
        return savestate_refuse(brief, detail);
    }
    if (g_game_info && g_game_info->state_validator && !g_game_info->state_validator(image, length))
        return savestate_refuse("refused by the game", "the game's own check failed");
    return true;
}

// The dry pass: the whole body parses and, without title data after it,
// ends exactly at the end of the image (a body of another cartridge or
// save-RAM size does not).
static bool body_parses(const uint8_t* body, uint64_t length) {
    StateStream dry = state_stream_skip(body, length);
    snes_serialize(g_snes, &dry);
    if (dry.error)
        return savestate_refuse("damaged, or another cartridge's",
                                "its machine body does not parse (damaged, or from another cartridge)");
    bool extra = g_game_info && g_game_info->state_extra_reader;
    if (!extra && dry.pos != length) {
        char detail[128];
        snprintf(detail, sizeof detail,
                 "its body is %llu bytes, this cartridge's is %llu (another game or save-RAM size)",
                 (unsigned long long)length, (unsigned long long)dry.pos);
        return savestate_refuse("another game or save-RAM size", detail);
    }
    return true;
}

// The real pass; false only when the title's extra reader fails.
static bool read_body(const uint8_t* body, uint64_t length, uint32_t version) {
    StateStream in = state_stream_memory(const_cast<uint8_t*>(body), length, false);
    snes_serialize(g_snes, &in);
    GameInfo* info = g_game_info;
    if (info && info->state_extra_reader && !in.error && in.pos < length && !info->state_extra_reader(&in, version))
        in.error = true;
    return !in.error;
}

static bool load_image(const uint8_t* data, uint64_t length, const char* identity) {
    if (!data) return savestate_refuse("no data");
    if (length > kSavestateMaxBytes) return savestate_refuse("larger than 16 MiB");
    if (!g_snes) return savestate_refuse("no game running");
    if (!permitted()) return false;
    const uint8_t* image = nullptr;
    uint64_t image_length = 0;
    uint32_t version = 0;
    if (!savestate_envelope_unwrap(data, length, identity, &image, &image_length)) return false;
    if (!header_accepted(image, image_length, &version)) return false;

    const uint8_t* body = image + kHeaderBytes;
    uint64_t body_length = image_length - kHeaderBytes;
    audio_lock();
    uint32_t previous = snes_state_version_get();
    snes_set_state_version(version);
    if (!body_parses(body, body_length)) {
        snes_set_state_version(previous);
        audio_unlock();
        return false;
    }
    // Under the lock, so one copy serves every load.
    static DspRingSnapshot ring;
    Dsp* dsp = g_snes->apu ? g_snes->apu->dsp : nullptr;
    if (g_snapshot_restoring && dsp) dsp_ring_export(dsp, &ring);
    bool ok = read_body(body, body_length, version);
    snes_set_state_version(previous);
    if (g_snapshot_restoring && dsp) dsp_ring_import(dsp, &ring);
    else if (ok) audio_resampler_reprime();
    audio_unlock();
    if (!ok)
        return savestate_refuse("the game's own data did not load",
                                "the game's own data after the machine body did not load");

    g_snes->clock = g_snes->cpu_state.master_clock;
    if (!g_snapshot_restoring) audio_sfx_stop_all();
    ppu_reset_obj_cache(g_snes->ppu);
    if (g_game_info && g_game_info->state_loaded) g_game_info->state_loaded(version);
    g_snes->state_generation++;
    return true;
}

bool savestate_load_memory(const uint8_t* data, uint64_t length) {
    savestate_forget_refusal();
    return load_image(data, length, title_identity());
}

static bool load_state_file(const char* path) {
    int64_t size = os_file_size(path);
    if (size < 0) {
        std::string detail = std::string(path) + " is not a regular file";
        return savestate_refuse("not a file", detail.c_str());
    }
    if (size == 0 || (uint64_t)size > kSavestateMaxBytes) {
        std::string detail = std::string(path) + (size == 0 ? " is empty" : " is larger than 16 MiB");
        return savestate_refuse(size == 0 ? "empty file" : "larger than 16 MiB", detail.c_str());
    }
    std::vector<uint8_t> image;
    std::string error;
    if (!os_read_file(path, kSavestateMaxBytes, &image, &error)) {
        std::string detail = "cannot read " + std::string(path) + ": " + error;
        return savestate_refuse("the file cannot be read", detail.c_str());
    }
    // A file that names no game (made before files recorded one) loads as
    // it always did; one that names a game must name this one.
    const char* identity = title_identity();
    if (!identity && savestate_envelope_present(image.data(), image.size())) identity = file_identity();
    return load_image(image.data(), image.size(), identity);
}

bool savestate_load_file(const char* path) {
    savestate_forget_refusal();
    if (!permitted()) return false;
    if (!os_file_exists(path)) {
        fprintf(stderr, "[saves] no state file at %s\n", path);
        return savestate_keep_refusal("no such file");
    }
    // A link to a file not made yet is a slot with nothing saved in it.
    std::string target;
    if (os_resolve_links(path, &target, nullptr) && !os_file_exists(target.c_str())) {
        fprintf(stderr, "[saves] no state file at %s (it links to %s, not there yet)\n", path, target.c_str());
        return savestate_keep_refusal("no such file");
    }
    if (load_state_file(path)) return true;
    if (!is_refused_file(path)) g_refused_files.push_back(path);
    return false;
}

void savestate_remove_stale_temporaries(const char* dir, const GameInfo* game) {
    std::vector<std::string> removed, names;
    auto is_state = [game](const std::string& name) { return savestate_is_state_name(game, name); };
    os_remove_stale_temporaries_in(dir, is_state, &removed);
    // A state linked into another folder is written there, through a
    // temporary beside the file the link leads to.
    if (os_list_directory(dir, &names))
        for (const std::string& name : names) {
            std::string path = std::string(dir) + "/" + name;
            struct stat st;
            if (is_state(name) && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
                os_remove_stale_temporaries(path.c_str(), &removed);
        }
    for (const std::string& name : removed) fprintf(stderr, "[saves] removed %s, left by an interrupted save\n", name.c_str());
}
