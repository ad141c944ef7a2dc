/*
 * Translates between the host's settings and the few the launcher page edits, and puts the page's
 * choices into config.ini text. Reading lays the page's values into a HostConfig, lets the file's
 * lines overwrite them through the settings table, then converts back. Writing fills a default
 * HostConfig from the page, formats the rows of the chosen groups and sets those lines in the
 * text, which launcher_write_config does inside a file rewrite. The group bits decide which lines
 * of an existing file may change.
 */
#include "launcher/launcher_config.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/config_grammar.h"
#include "host/config_settings.h"
#include "host/host_config.h"
#include "host/saves/saves_lock.h"
#include "runtime/common/os.h"
#include "runtime/common/text.h"

namespace {

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The fields of each group, as rows of the game's table.
struct GroupField {
    unsigned group;
    size_t offset;
};
// One group may own several rows: kLauncherSetAspect alone writes three keys. Each offset must
// belong to a row of the settings table, because launcher_config_update dereferences the row it
// looks up.
constexpr GroupField kGroupFields[] = {
    {kLauncherSetAspect, offsetof(HostConfig, display_aspect)},
    {kLauncherSetAspect, offsetof(HostConfig, widescreen)},
    {kLauncherSetAspect, offsetof(HostConfig, ignore_aspect_ratio)},
    {kLauncherSetFullscreen, offsetof(HostConfig, fullscreen)},
    {kLauncherSetWindowScale, offsetof(HostConfig, window_scale)},
    {kLauncherSetFilter, offsetof(HostConfig, linear_filtering)},
    {kLauncherSetFilter, offsetof(HostConfig, shader)},
    {kLauncherSetVsync, offsetof(HostConfig, vsync)},
    {kLauncherSetVolume, offsetof(HostConfig, volume)},
    {kLauncherSetSound, offsetof(HostConfig, enable_audio)},
};

}  // namespace

void launcher_page_config_from(const HostConfig& c, LauncherPageConfig* p) {
    p->fullscreen = c.fullscreen != 0;
    // 0 is the scale of 2 that earlier versions wrote.
    p->window_scale = c.window_scale ? c.window_scale : 2;
    // The stretch flag wins over the stored aspect: display_aspect 1 with ignore_aspect_ratio set
    // shows as 3. A stored value above 3 shows as 0.
    p->aspect = c.ignore_aspect_ratio ? 3 : c.display_aspect <= 3 ? c.display_aspect : 0;
    p->widescreen = c.widescreen != 0;
    // The shader is tested before linear filtering, so a crt-soft path gives 2 even with smoothing
    // on. Another shader cannot be shown here and appears as 0 or 1.
    p->filter = c.shader && std::strstr(c.shader, "crt-soft") ? 2 : c.linear_filtering ? 1 : 0;
    p->vsync = c.vsync;
    p->volume = clamp(c.volume, 0, 100);
    p->sound = c.enable_audio != 0;
}

// The shader pointer is stored, not copied, so the caller's string must outlive the use of c.
// Fields the page does not show keep what c already held.
void launcher_page_config_to(const LauncherPageConfig& p, const char* shader, HostConfig* c) {
    c->fullscreen = p.fullscreen ? 1 : 0;
    c->window_scale = (uint8_t)clamp(p.window_scale, 0, 255);
    c->display_aspect = (uint8_t)(p.aspect >= 0 && p.aspect <= 3 ? p.aspect : 0);
    // Widescreen follows from the aspect alone; p.widescreen is not read.
    c->widescreen = p.aspect == 1 || p.aspect == 2;
    c->ignore_aspect_ratio = p.aspect == 3;
    c->linear_filtering = p.filter == 1;
    // Choosing 0 or 1 keeps a shader passed by the caller; only a null or empty one leaves the
    // field null.
    c->shader = p.filter == 2 ? kLauncherCrtPreset : shader && shader[0] ? shader : nullptr;
    c->vsync = (uint8_t)(p.vsync == 2 ? 2 : p.vsync ? 1 : 0);
    c->volume = p.volume;
    c->enable_audio = p.sound ? 1 : 0;
}

void launcher_read_page_config(const char* text, size_t length, LauncherPageConfig* config) {
    HostConfig c;
    config_settings_set_defaults(&c);
    // Seeding c with the page's values is what lets an absent key keep its setting through the
    // conversion back.
    launcher_page_config_to(*config, nullptr, &c);
    // A byte-order mark some editors save is no part of the first line.
    uint64_t bom = text_bom_length(text, length);
    // The Shader row points into its value: the lines stay while it is read.
    std::string lines(text + bom, length - bom);
    char* cursor = lines.data();
    char* end = cursor + lines.size();
    int section = kConfigSectionNone;
    while (cursor < end) {
        char* lf = static_cast<char*>(std::memchr(cursor, '\n', (size_t)(end - cursor)));
        // Each line is ended in place for the parser; a last line without a newline ends at the
        // string's own terminator.
        if (lf) *lf = 0;
        ConfigLine l = config_parse_line(cursor);
        if (l.kind == kConfigLineHeader) section = l.section;
        const ConfigSetting* s =
            l.kind == kConfigLineKey ? config_setting_find(section, l.key, l.key_length) : nullptr;
        if (s) {
            char* value = const_cast<char*>(l.value);
            // Cuts off whatever follows the value on its line, since the row's parser gets no
            // length.
            value[l.value_length] = 0;
            std::string note;
            config_setting_parse(*s, value, &c, &note);
        }
        cursor = lf ? lf + 1 : end;
    }
    launcher_page_config_from(c, config);
}

unsigned launcher_config_changes(const LauncherPageConfig& a, const LauncherPageConfig& b) {
    unsigned groups = 0;
    if ((a.fullscreen != 0) != (b.fullscreen != 0)) groups |= kLauncherSetFullscreen;
    if (a.window_scale != b.window_scale) groups |= kLauncherSetWindowScale;
    if (a.aspect != b.aspect) groups |= kLauncherSetAspect;
    if (a.filter != b.filter) groups |= kLauncherSetFilter;
    // Compared as on or off, so that adaptive survives: 2 against 1 sets no bit, while 2 against 0
    // does.
    if ((a.vsync != 0) != (b.vsync != 0)) groups |= kLauncherSetVsync;
    if (a.volume != b.volume) groups |= kLauncherSetVolume;
    if ((a.sound != 0) != (b.sound != 0)) groups |= kLauncherSetSound;
    return groups;
}

std::string launcher_config_update(const std::string& text, const LauncherPageConfig& config, const char* shader,
                                   unsigned groups) {
    HostConfig c;
    config_settings_set_defaults(&c);
    launcher_page_config_to(config, shader, &c);
    std::vector<const ConfigSetting*> rows;
    for (const GroupField& f : kGroupFields)
        if (groups & f.group) rows.push_back(config_setting_of_field(f.offset));
    // Shaders run only on the OpenGL output.
    if ((groups & kLauncherSetFilter) && c.shader) {
        c.output_method = 2;
        rows.push_back(config_setting_of_field(offsetof(HostConfig, output_method)));
    }
    std::vector<std::string> values;
    // The keys hold c_str() pointers into this vector. Without the reserve, a later push_back
    // could move the strings and leave earlier pointers dangling.
    values.reserve(rows.size());
    std::vector<ConfigKeyValue> keys;
    for (const ConfigSetting* row : rows) {
        values.push_back(config_setting_format(*row, c));
        keys.push_back({config_section_name(row->section), row->key, values.back().c_str()});
    }
    return config_set_keys_in_text(text, keys.data(), (int)keys.size());
}

void launcher_write_config(const char* path, const LauncherPageConfig& config, const char* shader, unsigned groups) {
    if (!path || !path[0]) path = "config.ini";
    // A link to a file not made yet is written through, as a missing file.
    if (os_target_exists(path) && !groups) return;
    if (!saves_may_write(path)) {
        config_count_failed_write();
        return;
    }
    // The page's lines are set in what the file holds when it is replaced:
    // an edit made meanwhile (the player's, another copy's) is kept.
    auto set_page = [&](const std::string* before, std::string* after, std::string*) {
        // A file made now is the program's generated one, whose settings are
        // the program's defaults, with every page line at what the page shows.
        bool made = !before || before->empty();
        *after = launcher_config_update(made ? std::string(config_default_text()) : *before, config, shader,
                                        made ? kLauncherSetAll : groups);
        return OsRewriteStep::kWrite;
    };
    std::string error;
    OsRewriteEnd end = os_rewrite_file(path, kConfigFileMaxBytes, set_page, &error);
    if (end == OsRewriteEnd::kDone) return;
    if (end == OsRewriteEnd::kUnreadable)
        std::fprintf(stderr, "Warning: config file %s not rewritten: %s\n", path, error.c_str());
    else
        std::fprintf(stderr, "Warning: unable to write config file %s: %s\n", path, error.c_str());
    // Reached for both kinds of failure, so an unreadable file counts as a failed write too.
    config_count_failed_write();
}
