// The launcher hand-off: the settings and profile filled from the host's
// configuration and the title descriptor, and the settings copied back.
#include "host/launcher_contract.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/audio_device.h"
#include "host/host_config.h"
#include "host/host_state.h"
#include "host/rom_choice.h"
#include "host/title_identity.h"
#include "host/video.h"
#include "modding/mods_entry.h"
#include "runtime/exec/title_descriptor.h"

namespace {

// Translates g_config into the launcher's units and back. A build fills the settings, clears the
// profile, lets the platform hook fill it and then lays the title descriptor's values over it. An
// apply takes the same settings snapshot again and stores only the fields that differ from it, so
// both directions depend on copy_settings_from_config. The profile points into storage held here,
// which the next build overwrites or frees. The hooks in g_ops take part only if they were set
// before the build.
const HostLauncherOps* g_ops = nullptr;

// The profile borrows these until the next fill.
KnownDumpRow* g_known_dump_rows = nullptr;
char g_region_label[64];
uint8_t g_expected_sha256[32];

// Labels of the built-in aspect choice and the display-aspect mode each one
// stands for (the host's 1 is also its "8:7" name, 3 its "1:1").
const char* const kBuiltinAspectLabels[] = {"4:3 (CRT)", "8:7 (Square pixels)", "1:1 (Square frame)"};
// Parallel to the labels above: the position is the launcher's aspect_index, the value is what
// display_aspect stores. A new choice needs an entry in both arrays and a higher count.
constexpr int32_t kBuiltinAspectModes[] = {0, 1, 3};
constexpr int32_t kBuiltinAspectCount = 3;

const char kDefaultRomHint[] =
    "Headered (.smc) and headerless (.sfc) copies of the right dump both work; renaming a file does not change "
    "which dump it is.";

// True also guarantees that t is not null, which callers rely on when they read the list. A
// title's own list takes precedence over the built-in choice wherever both are tested.
bool title_has_aspect_list(const TitleDescriptor* t) {
    return t && t->aspect_options && t->aspect_option_count >= 1;
}

// Mode 3 gives index 2. A mode without a label, such as 2, shows as index 0.
int32_t builtin_index_for_mode(int32_t mode) {
    for (int32_t i = 0; i < kBuiltinAspectCount; i++)
        if (kBuiltinAspectModes[i] == mode) return i;
    return 0;
}

// Serves as both the snapshot handed out and the baseline an apply compares with, so a conversion
// changed here needs its inverse changed there. Fields not assigned below, such as pad_number,
// stay 0 from the memset.
void copy_settings_from_config(LauncherSettings* s, const TitleDescriptor* t) {
    const HostConfig& c = g_config;
    std::memset(s, 0, sizeof(*s));
    s->output_method = c.output_method;
    s->window_scale = c.window_scale ? c.window_scale : 2;
    s->fullscreen_mode = c.fullscreen;
    s->ignore_aspect = c.ignore_aspect_ratio ? 1 : 0;
    s->linear_filter = c.linear_filtering ? 1 : 0;
    int32_t mode = c.display_aspect;
    // A stored mode beyond the list is shown as the first entry; the configuration itself is not
    // touched.
    if (title_has_aspect_list(t)) s->aspect_index = mode < t->aspect_option_count ? mode : 0;
    else if (t && t->launcher_aspect_choice) s->aspect_index = builtin_index_for_mode(mode);
    else s->aspect_index = mode < 4 ? mode : 0;
    if (c.shader) std::snprintf(s->shader_preset_path, sizeof(s->shader_preset_path), "%s", c.shader);
    s->enable_audio = c.enable_audio ? 1 : 0;
    s->sample_rate = c.audio_freq;
    s->volume = c.volume;
    for (int p = 0; p < 8; p++) {
        // A source given in the configuration wins. Otherwise an enabled gamepad means 2, and
        // without one player 1 gets the keyboard and the others nothing.
        if (config_source_given(p)) s->input_source[p] = c.source_player[p];
        else s->input_source[p] = c.enable_gamepad[p] ? 2 : p == 0 ? 1 : 0;
        // Rounds to the nearest percent of 32767; one setting fills all eight slots. 8000 becomes
        // 816383 / 32767 = 24.
        s->pad_deadzone[p] = (c.gamepad_deadzone * 100 + 16383) / 32767;
    }
    s->skip_launcher = c.skip_launcher ? 1 : 0;
    s->frame_blend = c.frame_blend ? 1 : 0;
    s->run_ahead = c.run_ahead;
    // The configuration counts 0 off, 1 on, 2 adaptive; the launcher wants 2, 1 and 3 for these.
    s->vsync_mode = c.vsync == 2 ? 3 : c.vsync ? 1 : 2;
    s->renderer_index = video_renderer_available();
    if (t && t->rewind_persisted) {
        s->rewind_enabled = c.rewind_enabled ? 1 : 0;
        s->rewind_buffer = c.rewind_depth;
        s->rewind_interval = c.rewind_interval;
    }
}

void fill_known_dumps(LauncherProfile* p) {
    // Rows handed out by an earlier build become invalid here, so a profile must not be used after
    // the next one is built.
    std::free(g_known_dump_rows);
    g_known_dump_rows = nullptr;
    int32_t count = g_known_dumps && g_known_dump_count > 0 ? g_known_dump_count : 0;
    if (count) g_known_dump_rows = static_cast<KnownDumpRow*>(std::calloc((size_t)count, sizeof(KnownDumpRow)));
    // Covers a failed allocation as well as an empty table: the count is never above the rows that
    // exist.
    if (!g_known_dump_rows) count = 0;
    for (int32_t i = 0; i < count; i++) {
        const KnownDump& d = g_known_dumps[i];
        g_known_dump_rows[i] = KnownDumpRow{d.name, d.sha256, d.sha1, d.crc32, host_match_title_rom(&d) ? 1 : 0,
                                            d.note};
    }
    p->known_dumps = g_known_dump_rows;
    p->known_dump_count = count;
}

// Needs a non-null title. With neither kind of choice the aspect fields keep what the platform
// hook put there.
void fill_aspect_choice(LauncherProfile* p, const TitleDescriptor* t) {
    if (title_has_aspect_list(t)) {
        p->aspect_labels = t->aspect_options;
        p->aspect_label_count = t->aspect_option_count;
        p->aspect_caption = t->aspect_option_label ? t->aspect_option_label : "Aspect ratio";
        p->aspect_help = t->aspect_option_help;
    } else if (t->launcher_aspect_choice) {
        p->aspect_labels = kBuiltinAspectLabels;
        p->aspect_label_count = kBuiltinAspectCount;
        p->aspect_caption = "Display aspect";
        p->aspect_help =
            "4:3 recreates a traditional TV. 8:7 uses square pixels. 1:1 presents the native picture in a square. "
            "Also controls pixel proportions in adaptive widescreen.";
        p->builtin_aspect_list = 1;
    }
}

// Runs on a profile already cleared and passed through the platform hook, and needs a non-null t.
void fill_profile(LauncherProfile* p, const TitleDescriptor* t, const char* config_path,
                  int32_t in_game) {
    p->display_name = t->display_name;
    p->region_label = nullptr;
    if (t->region && t->region[0]) {
        std::snprintf(g_region_label, sizeof(g_region_label), "(%s)", t->region);
        p->region_label = g_region_label;
    }
    p->saves_path = in_game ? nullptr : t->sram_path;
    p->max_players = t->max_players >= 1 ? t->max_players : 1;
    uint32_t crc = 0;
    // Without valid digests the checksum, pointer and count are all cleared together, so the
    // launcher never sees a half-filled buffer.
    bool digests = host_parse_expected_digests(g_expected_sha256, &crc);
    p->expected_crc32 = digests ? crc : 0;
    p->expected_digests_valid = digests ? 1 : 0;
    p->expected_sha256 = digests ? g_expected_sha256 : nullptr;
    p->expected_sha256_count = digests ? 1 : 0;
    bool ids = t->known_dump_rows && t->known_dump_count > 0;
    p->accepted_ids = ids ? t->known_dump_rows : nullptr;
    p->accepted_id_count = ids ? (uint64_t)t->known_dump_count : 0;
    fill_known_dumps(p);
    p->rom_hint_text = t->rom_hint && t->rom_hint[0] ? t->rom_hint : kDefaultRomHint;
    p->verify_rom = host_launcher_verify_callback;
    p->verify_rom_context = nullptr;
    p->title_word_a = (int32_t)t->launcher_switch_1;
    p->title_word_b = (int32_t)t->launcher_switch_2;
    p->host_word_3 = 1;
    fill_aspect_choice(p, t);
    p->shader_offer = t->launcher_shader_choice ? 1 : 0;
    p->host_word_4 = 1;
    p->host_word_2 = 1;
    p->rewind_offer = t->rewind_persisted ? 1 : 0;
    p->host_word_1 = 1;
    int label_count = 0;
    p->renderer_labels = video_renderer_labels(&label_count);
    p->renderer_label_count = label_count;
    p->config_path = config_path;
    // The title's own provider comes first; the runtime's is used only when the title gives none
    // and mods are ready.
    p->mod_provider = t->mod_provider_hook ? static_cast<const ModProvider*>(t->mod_provider_hook()) : nullptr;
    if (!p->mod_provider && g_mods_ready) p->mod_provider = snes_mod_runtime_launcher_provider_c();
    p->in_game = in_game;
    p->ingame_launcher_offer = t->ingame_launcher ? 1 : 0;
    // Skipped when the launcher is opened from inside the game.
    if (!in_game && g_ops && g_ops->attach_codegen) g_ops->attach_codegen(p, p->display_name);
    // Stays last: the title's hook sees the finished profile and can override any field set above.
    if (t->profile_hook) t->profile_hook(p);
}

void apply_aspect(const LauncherSettings* s, const TitleDescriptor* t) {
    HostConfig& c = g_config;
    int32_t a = s->aspect_index;
    if (title_has_aspect_list(t)) {
        // An index outside the title's list falls back to entry 0 with both flags off, whereas the
        // built-in choice below clamps to its nearest end.
        if (a < 0 || a >= t->aspect_option_count) {
            c.display_aspect = 0;
            c.widescreen = 0;
            c.ignore_aspect_ratio = 0;
            return;
        }
        c.display_aspect = (uint8_t)a;
        // The first four entries also fix the widescreen and stretch flags; from index 4 on, both
        // keep their values.
        if (a == 0) c.widescreen = 0, c.ignore_aspect_ratio = 0;
        else if (a == 1 || a == 2) c.widescreen = 1, c.ignore_aspect_ratio = 0;
        else if (a == 3) c.widescreen = 0, c.ignore_aspect_ratio = 1;
    } else if (t && t->launcher_aspect_choice) {
        // An index of 7 becomes 2, which stores mode 3.
        a = a < 0 ? 0 : a >= kBuiltinAspectCount ? kBuiltinAspectCount - 1 : a;
        c.display_aspect = (uint8_t)kBuiltinAspectModes[a];
    }
}

}  // namespace

// Keeps the pointer, not a copy: the table must outlive its last use.
void host_set_launcher_ops(const HostLauncherOps* ops) { g_ops = ops; }
const HostLauncherOps* host_launcher_ops() { return g_ops; }

void host_build_launcher_descriptor(LauncherSettings* settings, LauncherProfile* profile, const char* config_path,
                                    int32_t in_game) {
    // Without a title the settings are still filled, but the profile holds only what the platform
    // hook gave it.
    const TitleDescriptor* t = g_title_descriptor;
    copy_settings_from_config(settings, t);
    std::memset(profile, 0, sizeof(*profile));
    if (g_ops && g_ops->profile_for_platform) g_ops->profile_for_platform(profile, "snes");
    if (t) fill_profile(profile, t, config_path, in_game);
}

void host_apply_launcher_settings(const LauncherSettings* s, const char* config_path) {
    // Static because c.shader keeps pointing into it after the return.
    static char shader[512];
    const TitleDescriptor* t = g_title_descriptor;
    HostConfig& c = g_config;
    // A value handed back as the configuration hands it out is no choice:
    // its setting stays as it is, whatever its way through the launcher's
    // units (a dead zone in percent, a gamepad switch as an input source),
    // so that the writer sees no change.
    LauncherSettings was;
    // Has to be taken before the lines below start changing g_config, or real choices would
    // compare as unchanged.
    copy_settings_from_config(&was, t);
    // The output the launcher chose: a renderer row other than the one it
    // was handed, else an output method other than the current one.
    if (s->renderer_index != video_renderer_available(false)) video_choose_renderer(s->renderer_index);
    else if (s->output_method != c.output_method) video_choose_output_method((uint8_t)s->output_method);
    if (s->window_scale != was.window_scale) c.window_scale = (uint8_t)s->window_scale;
    if (s->fullscreen_mode != was.fullscreen_mode) c.fullscreen = (uint8_t)s->fullscreen_mode;
    if (s->ignore_aspect != was.ignore_aspect) c.ignore_aspect_ratio = s->ignore_aspect != 0;
    if (s->linear_filter != was.linear_filter) c.linear_filtering = s->linear_filter != 0;
    // Comes after the ignore_aspect line on purpose: a title's aspect entry may set that flag
    // again, and its value then wins.
    if (s->aspect_index != was.aspect_index) apply_aspect(s, t);
    if (t && t->launcher_shader_choice && std::strcmp(s->shader_preset_path, was.shader_preset_path) != 0) {
        std::snprintf(shader, sizeof(shader), "%s", s->shader_preset_path);
        // An empty path is stored as null, meaning no shader.
        c.shader = shader[0] ? shader : nullptr;
    }
    // The player's own choice stands: forcing sound on stops the game where
    // there is no sound device.
    if (s->enable_audio != was.enable_audio) c.enable_audio = s->enable_audio != 0;
    if (s->sample_rate != was.sample_rate) c.audio_freq = (uint16_t)s->sample_rate;
    if (s->volume != was.volume) {
        c.volume = s->volume;
        audio_set_volume();
    }
    int players = t ? t->max_players : 0;
    for (int p = 0; p < 8; p++) {
        // Players 1 and 2 are handled for every title, even with no descriptor; player 3 and up
        // only as far as max_players reaches.
        if (p >= 2 && players < p + 1) continue;
        bool source_chosen = s->input_source[p] != was.input_source[p];
        if (source_chosen) {
            c.source_player[p] = s->input_source[p];
            c.enable_gamepad[p] = s->input_source[p] == 2;
        }
        // The baseline's pad_number is always 0, so any other number counts as a choice. A player
        // not on a gamepad gets 0.
        if (source_chosen || s->pad_number[p] != was.pad_number[p])
            c.chosen_pad[p] = s->input_source[p] == 2 ? s->pad_number[p] : 0;
    }
    // Only slot 0 is read back. 24 percent gives 7864, not the 8000 it may have come from, so an
    // untouched value must not be converted.
    if (s->pad_deadzone[0] != was.pad_deadzone[0]) c.gamepad_deadzone = (s->pad_deadzone[0] * 32767 + 50) / 100;
    if (s->skip_launcher != was.skip_launcher) c.skip_launcher = s->skip_launcher != 0;
    if (s->frame_blend != was.frame_blend) c.frame_blend = s->frame_blend != 0;
    if (s->run_ahead != was.run_ahead) c.run_ahead = s->run_ahead;
    if (t && t->rewind_persisted) {
        if (s->rewind_enabled != was.rewind_enabled) c.rewind_enabled = s->rewind_enabled != 0;
        // Zero or less is no usable depth and is ignored; the interval below follows the same
        // rule.
        if (s->rewind_buffer > 0 && s->rewind_buffer != was.rewind_buffer) c.rewind_depth = s->rewind_buffer;
        if (s->rewind_interval > 0 && s->rewind_interval != was.rewind_interval) c.rewind_interval = s->rewind_interval;
    }
    if (s->vsync_mode != was.vsync_mode) c.vsync = s->vsync_mode == 2 ? 0 : s->vsync_mode == 3 ? 2 : 1;
    // The file is written even when nothing changed, and before the two reloads, which are given
    // the same path.
    WriteConfigFile(config_path);
    config_reload_key_map(config_path);
    config_reload_pad_map(config_path);
}
