// What a host would hand the panels for one system: its offers and lists,
// a game chosen from files made for the run, two connected pads and their
// pictures.
#include <SDL_scancode.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/panels/media/dump_identify.h"
#include "launcher/panels/media/launcher_files.h"
#include "launcher/panels/media/launcher_media.h"
#include "launcher/panels/pages/launcher_controller.h"
#include "launcher/panels/state/binding_glue.h"
#include "launcher/panels/state/launcher_state.h"
#include "runtime/common/os.h"
#include "runtime/common/text.h"
#include "tests/support/panel_shots.h"

namespace {

// Fills a LauncherContext from fixed values and generated files so that panels can be drawn
// without a real host. panel_shots_fill_context drives it: offers, lists and values go in first,
// then files are written into the given folder and passed to the launcher's setters.
// panel_shots_fill_pads has to run before it, because player 1 is bound to the first entry of the
// pad list. Several context fields point at static storage that the next fill rewrites, so one
// context at a time can be in use. A file that cannot be made ends the fill with the reason in
// why.
const char* const kRenderers[] = {"OpenGL", "Vulkan"};
const char* const kResolutionLabels[] = {"Native (1x)", "2x (720p)", "3x (1080p)", "4x (1440p)"};
// Paired with kResolutionLabels by index: value 3 at index 2 belongs to "3x (1080p)". A new entry
// has to go into both arrays and into the count set in fill_lists.
const int32_t kResolutionValues[] = {1, 2, 3, 4};
const char* const kTextureFilters[] = {"Nearest", "Bilinear", "xBRZ"};
const int32_t kTextureFilterValues[] = {0, 1, 2};
const char* const kScreenLayouts[] = {"Vertical", "Horizontal", "Single screen"};
const char* const kAudioDevices[] = {"Built-in Audio Analog Stereo", "USB Headset"};
const char* const kLanguages[] = {"English", "Deutsch", "Español", "Français", "日本語"};
const char* const kShortcuts[] = {"Screenshot", "Quick save", "Quick load", "Fast forward"};
// Same order as kShortcuts, so F4 at index 2 is the key of "Quick load".
const int32_t kShortcutKeys[] = {SDL_SCANCODE_F12, SDL_SCANCODE_F2, SDL_SCANCODE_F4, SDL_SCANCODE_TAB};
// Sized by the launcher's row count: too many labels fail to compile, but too few leave null
// pointers at the end, which fill_lists would pass to text_copy.
const char* const kHotkeys[kLauncherHotkeyRows] = {"F11", "F5",  "P",  "Shift+P", "Tab", "=", "-",  "F8",  "F7",
                                                  "F10", "F9", "]", "[",       "\\",  "R", "F3", "Esc", "Shift+Tab"};

// Touches why only on failure, and puts the path in front of the system's reason so the caller can
// pass it on unchanged.
bool make_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string* why) {
    std::string error;
    if (os_write_file_atomic(path.c_str(), bytes.data(), bytes.size(), &error)) return true;
    *why = path + ": " + error;
    return false;
}

// Bytes that look like a game image of the size and nothing else.
std::vector<uint8_t> image_bytes(size_t size, uint32_t seed) {
    // The size must be at least 1, because the first byte is overwritten below whatever the size.
    std::vector<uint8_t> v(size);
    for (uint8_t& b : v) {
        // A linear congruential step that wraps modulo 2^32. The same seed gives the same bytes on
        // every run, and the callers use different seeds (3, 7, 11, 13) so that their files
        // differ. The top byte is taken because the low bits of such a generator repeat after
        // short periods.
        seed = seed * 1664525u + 1013904223u;
        b = (uint8_t)(seed >> 24);
    }
    v[0] = 0x78;  // no archive signature and no copier or iNES header starts so
    return v;
}

// Answers without looking at the path, so the generated bytes of scph1001.bin count as a usable
// BIOS.
int bios_check(const char*, BiosCheckResult* out) {
    out->usable = 1;
    out->check_flag = 1;
    std::snprintf(out->message, sizeof out->message, "SCPH-1001 (v2.2, NTSC-U)");
    return 1;
}

// The same answer for any path; the generated .bin holds no file system from which a serial or
// title could be read.
int disc_check(const char*, DiscCheckResult* out) {
    std::snprintf(out->serial, sizeof out->serial, "SLUS-01234");
    std::snprintf(out->region, sizeof out->region, "NTSC-U");
    out->iso_header_ok = 1;
    out->disc_state = 1;
    out->track_count = out->tracks_ok = 2;
    std::snprintf(out->title, sizeof out->title, "SAMPLE QUEST");
    out->sbi_state = 0;
    return 1;
}

bool memcard_inspect(const char*, MemcardInspect* out) {
    out->formatted = 1;
    // Marks blocks 0 to 3 and block 9, five of the fifteen, so the card shows a run of used
    // blocks, a gap and a single one.
    for (int i = 0; i < 15; i++) out->block_used[i] = i < 4 || i == 9;
    return true;
}

bool pak_inspect(const char*, const char*, PakInfo* out) {
    std::snprintf(out->title, sizeof out->title, "POCKET SAMPLE");
    std::snprintf(out->save_description, sizeof out->save_description, "32 KB save");
    std::snprintf(out->id, sizeof out->id, "APSE");
    out->icon_kind = 1;
    return true;
}

// The system's game: the file the player chose, in the folder.
struct GameFiles {
    const char* id;
    const char* name;
    // Bytes to generate for a cartridge image. The disc branch of choose_game never reads it,
    // hence the 0 in the psx row.
    size_t size;
};
const GameFiles kGames[] = {
    {"snes", "Sample Quest (USA).sfc", 1u << 20},   {"psx", "Sample Quest (USA).cue", 0},
    {"n64", "Sample Racer (USA).z64", 8u << 20},    {"nes", "Sample Bros (USA).nes", 40976},
    {"gb", "Sample Land (World).gb", 256u << 10},   {"gbc", "Sample Land DX (USA).gbc", 1u << 20},
    {"gba", "Sample Advance (USA).gba", 4u << 20},  {"nds", "Sample Touch (USA).nds", 8u << 20},
    {"vb", "Sample Tennis (Japan, USA).vb", 512u << 10}, {"smsgg", "Sample Hedgehog (World).sms", 512u << 10},
    {"genesis", "Sample Knight (USA).md", 1u << 20},
};

// Writes the game's files and makes the context expect them. A system without a row in kGames gets
// "game.bin", with 65536 bytes when it is not a disc system.
bool choose_game(LauncherContext* ctx, const PlatformDescriptor* d, const std::string& folder, std::string* why) {
    const GameFiles* game = nullptr;
    for (const GameFiles& g : kGames)
        if (std::strcmp(g.id, d->id) == 0) game = &g;
    std::string path = folder + "/" + (game ? game->name : "game.bin");
    if (d->disc_media) {
        std::string bin = folder + "/Sample Quest (USA).bin";
        // 64 raw sectors of 2352 bytes, 150528 bytes in all. The sector size has to match
        // MODE2/2352 in the cue sheet, which names this file without a folder, so both must lie in
        // the same one.
        if (!make_file(bin, image_bytes(2352 * 64, 7), why)) return false;
        std::string cue = "FILE \"Sample Quest (USA).bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
        if (!make_file(path, {cue.begin(), cue.end()}, why)) return false;
        // Static because the context keeps a pointer to the entry after this function returns.
        // disc_path is assigned before its c_str is taken, since the assignment may move the text.
        static LauncherDisc disc = {1, nullptr, nullptr};
        static std::string disc_path;
        disc_path = path;
        disc.path = disc_path.c_str();
        ctx->disc_list = &disc;
        ctx->disc_count = 1;
    } else {
        std::vector<uint8_t> bytes = image_bytes(game ? game->size : 65536, 3);
        if (!make_file(path, bytes, why)) return false;
        // The build was made from exactly this dump: the verdict reads verified.
        DumpIdentity identity;
        DumpExpectation none;
        launcher_dump_identify(&none, bytes.data(), bytes.size(), &identity);
        // Room for 40 hex digits and the terminator, which the copy below brings along. sha1_list
        // is initialised once but points at this buffer, so overwriting the digest in place is
        // enough for the next system.
        static char sha1[41];
        static const char* sha1_list[1] = {sha1};
        std::memcpy(sha1, identity.sha1, sizeof sha1);
        ctx->expected_sha1 = sha1_list;
        ctx->expected_sha1_count = 1;
    }
    // Comes last, when the disc list or the expected digest is already in the context for the
    // chosen file to be judged against.
    launcher_set_game_file(ctx, path.c_str());
    return true;
}

// Turns on what the system can show. Most offers are unconditional; the others follow the system
// id or a descriptor field. It has to run before the files are made, because pak_offer later
// decides whether a cartridge is written.
void fill_offers(LauncherContext* ctx, const PlatformDescriptor* d) {
    const bool snes = std::strcmp(d->id, "snes") == 0;
    ctx->integer_scaling_offer = ctx->hd_textures_offer = ctx->render_thread_offer = 1;
    ctx->scaling_filter_offer = ctx->affine_smoothing_offer = ctx->frame_blend_offer = ctx->run_ahead_offer = 1;
    ctx->shader_offer = ctx->window_size_offer = ctx->renderer_offer = ctx->resolution_offer = 1;
    ctx->antialiasing_offer = ctx->texture_filter_offer = ctx->fmv_filter_offer = 1;
    ctx->screen_model_offer = d->screen_model_count > 0;
    ctx->scanlines_offer = ctx->frame_interp_offer = ctx->hq_sound_offer = ctx->rewind_offer = 1;
    ctx->vsync_mode_offer = ctx->skip_fmv_offer = 1;
    ctx->msu1_offer = snes;
    ctx->bios_offer = 1;
    ctx->identity_offer = std::strcmp(d->id, "nds") == 0;
    ctx->solar_offer = std::strcmp(d->id, "gba") == 0;
    ctx->launcher_hotkey_offer = 1;
    ctx->pak_offer = std::strcmp(d->id, "n64") == 0;
    ctx->quick_mods_offer = d->save_kind == 2;
    ctx->battery_import_offer = d->save_kind == 1;
    ctx->mouse_offer = snes;
    ctx->motion_offer = 1;
    ctx->stylus_offer = std::strcmp(d->id, "nds") == 0;
    ctx->pad_mode_offer = ctx->pad_mode_select = d->pad_image_analog != nullptr || d->variants != nullptr;
    ctx->zapper_offer = std::strcmp(d->id, "nes") == 0;
    // Sets bits 1 and 2 (the value 6) and leaves bit 0 clear.
    ctx->aspect_mask = 2 | 4;
    ctx->host_max_players = d->max_players;
    ctx->player_cap = d->max_players;
}

// Stores pointers to the arrays above, not copies, with each count written by hand. A count larger
// than its array would let a panel read past the end.
void fill_lists(LauncherContext* ctx, const PlatformDescriptor* d, const std::string& folder) {
    ctx->renderer_labels = kRenderers;
    ctx->renderer_count = 2;
    ctx->renderer_note = "Changes apply on PLAY.";
    ctx->resolution_labels = kResolutionLabels;
    ctx->resolution_values = kResolutionValues;
    ctx->resolution_count = 4;
    ctx->texture_filter_labels = kTextureFilters;
    ctx->texture_filter_values = kTextureFilterValues;
    ctx->texture_filter_count = 3;
    if (std::strcmp(d->id, "nds") == 0) {
        ctx->screen_layouts = kScreenLayouts;
        ctx->screen_layout_count = 3;
    }
    ctx->audio_devices = kAudioDevices;
    ctx->audio_device_count = 2;
    ctx->languages = kLanguages;
    ctx->language_count = 5;
    ctx->msu1_note = "Uses the .msu and .pcm files beside the ROM.";
    ctx->identity_note = "Other players see this name in online rooms.";
    // The gba rows name the retail BIOS themselves, and its host leaves the
    // BIOS to the file the player chooses.
    const bool gba = std::strcmp(d->id, "gba") == 0;
    // Three outcomes: psx gets its own name, gba gets null, and any other system, nes for
    // instance, gets "Boot ROM".
    ctx->bios_name = std::strcmp(d->id, "psx") == 0 ? "PlayStation BIOS" : gba ? nullptr : "Boot ROM";
    ctx->media_noun = d->media_word;
    ctx->display_name = "Sample Quest";
    ctx->system_title = d->title;
    ctx->shortcut_names = kShortcuts;
    ctx->shortcut_count = 4;
    for (int i = 0; i < 4; i++) ctx->shortcut_keys[i] = kShortcutKeys[i];
    // 1000 plus a mask with bits 4 and 5 set, so 1048, on "Screenshot"; the axis code goes to
    // "Fast forward". The two shortcuts between them keep the zero of the cleared context.
    ctx->shortcut_pad_codes[0] = 1000 + (1 << 4) + (1 << 5);  // a chord
    ctx->shortcut_pad_codes[3] = 101;                         // an axis
    ctx->fast_forward_scale = 10;
    ctx->fast_forward_min = 10;
    ctx->fast_forward_max = 50;
    ctx->fast_forward_speed = 30;
    for (int i = 0; i < kLauncherHotkeyRows; i++)
        text_copy(ctx->hotkey_labels[i], sizeof ctx->hotkey_labels[i], kHotkeys[i]);
    // Static so that the c_str pointers stored below outlive this call. The next fill assigns new
    // paths here, which ends the use of the earlier context's pointers.
    static std::string keybinds, config;
    keybinds = folder + "/keybinds.ini";
    config = folder + "/config.ini";
    ctx->keybinds_path = keybinds.c_str();
    ctx->config_path = config.c_str();
    // The callbacks are in place before choose_game and the setters for BIOS, card and cartridge
    // run, so a check made there finds them.
    ctx->bios_check = gba ? nullptr : bios_check;
    ctx->host_disc_check = disc_check;
    ctx->memcard_inspect = memcard_inspect;
    ctx->pak_inspect = pak_inspect;
    ctx->path_files_off = 1;
}

void fill_values(LauncherContext* ctx) {
    LauncherSettings& s = ctx->settings;
    s.output_method = 2;
    s.window_scale = 3;
    s.sample_rate = 48000;
    s.volume = 80;
    s.vsync_mode = 1;
    s.rewind_enabled = 1;
    s.rewind_buffer = 100;
    s.rewind_interval = 15;
    s.run_ahead = 1;
    ctx->window_width = 1280;
    // Found in kResolutionValues at index 1, the entry labelled "2x (720p)"; it is the value and
    // not the index.
    ctx->resolution_value = 2;
    ctx->supersampling = 1;
    ctx->antialiasing = 4;
    ctx->fmv_filter = 2;
    ctx->scanline_strength = 50;
    ctx->solar_level = 5;
    ctx->solar_full_sun = 800;
    ctx->mouse_sensitivity = 0.1f;
    ctx->gyro_sensitivity = 1.0f;
    ctx->stylus_pref = 0;
    // Covers every player slot, not just the two that get an input source.
    for (int p = 0; p < kLauncherPlayers; p++) ctx->settings.pad_deadzone[p] = 15;
}

// A controller drawn in pixels, since no pad picture ships: a capsule body,
// a cross on the left, four buttons on the right, and two sticks below for
// the analog kind.
LauncherTexture pad_picture(bool sticks) {
    constexpr int kW = 120, kH = 78;
    // All zero means fully transparent. Only pixels of the body are written, with alpha 255, so
    // the surroundings stay see-through.
    std::vector<uint8_t> rgba((size_t)kW * kH * 4, 0);
    // Does no bounds check; the coordinates come from the loops over kW and kH. Pixel (30, 12)
    // starts at byte (12 * 120 + 30) * 4 = 5880.
    auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* p = &rgba[((size_t)y * kW + x) * 4];
        p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    };
    auto inside = [](int x, int y, int cx, int cy, int radius) {
        // Compares squares to stay in integers, and the edge counts as inside: for centre (30, 37)
        // and radius 25, x = 5 on the middle row gives 625 and is in, x = 4 gives 676 and is out.
        return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
    };
    const int buttons[4][2] = {{92, 24}, {104, 36}, {80, 36}, {92, 48}};
    const uint8_t button_colours[4][3] = {{90, 200, 120}, {230, 80, 80}, {80, 140, 230}, {230, 200, 70}};
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) {
            // A rectangle with a disc of radius 25 at either end, reaching from x = 5 to 115 and y
            // = 12 to 62, within the 120 by 78 canvas. Later parts paint over it, so the body
            // colour has to be put first.
            bool body = (y >= 12 && y < 62 && x >= 30 && x < 90) || inside(x, y, 30, 37, 25) || inside(x, y, 90, 37, 25);
            if (!body) continue;
            put(x, y, 196, 200, 210);
            bool cross = (x >= 22 && x < 38 && y >= 33 && y < 41) || (x >= 26 && x < 34 && y >= 29 && y < 45);
            if (cross) put(x, y, 50, 54, 64);
            for (int b = 0; b < 4; b++)
                if (inside(x, y, buttons[b][0], buttons[b][1], 5))
                    put(x, y, button_colours[b][0], button_colours[b][1], button_colours[b][2]);
            if (sticks && (inside(x, y, 46, 54, 7) || inside(x, y, 74, 54, 7))) put(x, y, 70, 74, 84);
        }
    return launcher_texture_from_pixels(rgba.data(), kW, kH);
}

}  // namespace

// Needs the OpenGL context that made the textures, so it runs before the window is closed.
void panel_shots_release_pads() {
    launcher_texture_release(&g_launcher_pad_texture);
    launcher_texture_release(&g_launcher_pad_analog_texture);
    launcher_texture_release(&g_launcher_pad_digital_texture);
    g_launcher_pad_count = 0;
}

void panel_shots_fill_pads() {
    // The plain and digital pictures look alike but are separate textures, because each handle is
    // released on its own. Filling again without a release would overwrite handles still in use.
    g_launcher_pad_texture = pad_picture(false);
    g_launcher_pad_digital_texture = pad_picture(false);
    g_launcher_pad_analog_texture = pad_picture(true);
    const LauncherPadInfo pads[] = {{3, "Xbox Wireless Controller", "030000005e040000e002000000007801", 0, 0.0f},
                                    {4, "DualSense Wireless Controller", "050000004c050000e60c000000810000", 1, 0.0f}};
    // Starting from zero makes a second call refill the list instead of appending to it.
    g_launcher_pad_count = 0;
    for (const LauncherPadInfo& p : pads) g_launcher_pad_list[g_launcher_pad_count++] = p;
}

// Expects a zeroed context and an existing folder, and keeps the descriptor by pointer, so that
// must outlive the context. After a false return the context is only partly filled and should be
// dropped.
bool panel_shots_fill_context(LauncherContext* ctx, const PlatformDescriptor* d, const std::string& folder,
                              std::string* why) {
    ctx->descriptor = d;
    fill_offers(ctx, d);
    fill_lists(ctx, d, folder);
    fill_values(ctx);
    if (!choose_game(ctx, d, folder, why)) return false;

    // Player 1 on the first pad, player 2 on the keyboard.
    launcher_set_input_source(ctx, 0, 2, 0, g_launcher_pad_list[0].pad_name, g_launcher_pad_list[0].device_key);
    launcher_set_input_source(ctx, 1, 1, 0, nullptr, nullptr);
    // Runs once both players have their source, so the refresh sees the final assignment.
    launcher_controls_refresh_all(ctx);

    // A gba player starts without the retail BIOS: the page asks for it.
    if (std::strcmp(d->id, "gba") == 0) {
        // No path is set here, and fill_lists left bios_name and bios_check null for this system
        // too.
        launcher_bios_refresh(ctx);
    } else {
        std::string bios = folder + "/scph1001.bin";
        if (!make_file(bios, image_bytes(512u << 10, 11), why)) return false;
        launcher_set_bios_path(ctx, bios.c_str());
    }
    if (d->save_kind == 2) {
        for (int slot = 0; slot < kLauncherMemcardSlots; slot++) {
            // File names count from 1 while slots count from 0: slot 0 gets memcard1.mcd.
            std::string card = folder + "/memcard" + std::to_string(slot + 1) + ".mcd";
            // Zero means success here, the reverse of make_file. The card is created before its
            // path is set, so the setter is given a file that exists.
            if (launcher_memcard_create(card.c_str()) != 0) {
                *why = card + ": cannot be made";
                return false;
            }
            launcher_set_memcard_path(ctx, slot, card.c_str());
        }
    }
    if (ctx->pak_offer) {
        std::string cart = folder + "/Pocket Sample (USA).gb";
        if (!make_file(cart, image_bytes(1u << 20, 13), why)) return false;
        // Only the first player gets a cartridge. Its title comes from pak_inspect, not from the
        // generated bytes.
        ctx->pak_override[0] = 1;
        launcher_set_pak_cart(ctx, 0, cart.c_str());
    }
    return true;
}
