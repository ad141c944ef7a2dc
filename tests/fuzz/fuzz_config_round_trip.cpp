// The configuration writer against the reader on any config.ini (the first
// byte picks a setting, the rest is the file): read, change that setting,
// rewrite, read again gives the change and every other setting as before,
// and every other line of the file stays, in its order.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/config_grammar.h"
#include "host/config_settings.h"
#include "host/host_config.h"
#include "host/video.h"
#include "tests/fuzz/fuzz_quiet.h"
#include "tests/fuzz/fuzz_work_folder.h"

namespace {

// Text too long for the field is cut, and the result is NUL-terminated as long as size is not
// zero. Bytes after the terminator keep their old contents.
void set_text(char* field, size_t size, const char* text) { std::snprintf(field, size, "%s", text); }

// As a launcher sets it: no change when the settings already choose it.
void set_output(HostConfig*, uint8_t method) { video_choose_output_method(method); }

// The key does double duty: it names the setting and also tells the line check which lines of the
// file the rewrite may alter. apply is a plain function pointer, so the lambdas in the table
// cannot capture anything.
struct Change {
    const char* section;
    const char* key;
    void (*apply)(HostConfig*);
};

// Each moves its setting to a value it does not have, one the reader takes.
const Change kChanges[] = {
    {"Graphics", "WindowScale", [](HostConfig* c) { c->window_scale = (uint8_t)((c->window_scale ? c->window_scale : 2) % 10 + 1); }},
    {"Graphics", "Fullscreen", [](HostConfig* c) { c->fullscreen = (uint8_t)((c->fullscreen + 1) % 3); }},
    {"Graphics", "DisplayAspect", [](HostConfig* c) { c->display_aspect = (uint8_t)((c->display_aspect + 1) % 4); }},
    {"Graphics", "OutputMethod", [](HostConfig* c) { set_output(c, c->output_method == 2 ? 0 : 2); }},
    {"Graphics", "OutputMethod", [](HostConfig* c) { set_output(c, c->output_method == 1 ? 2 : 1); }},
    {"Graphics", "Renderer",
     [](HostConfig* c) {
         // The renderer in use follows from both fields, so they are moved together: direct3d11
         // becomes software with output method 1, anything else becomes direct3d11 with output
         // method 0.
         bool d3d = !std::strcmp(config_renderer_choice(*c), "direct3d11");
         set_text(c->renderer, sizeof(c->renderer), d3d ? "software" : "direct3d11");
         c->output_method = d3d ? 1 : 0;
     }},
    {"Graphics", "LinearFiltering", [](HostConfig* c) { c->linear_filtering = !c->linear_filtering; }},
    {"Graphics", "Shader",
     [](HostConfig* c) { c->shader = c->shader && !std::strcmp(c->shader, "a.glslp") ? "b/c.glslp" : "a.glslp"; }},
    {"Graphics", "Widescreen", [](HostConfig* c) { c->widescreen = !c->widescreen; }},
    {"Graphics", "FrameBlend", [](HostConfig* c) { c->frame_blend = !c->frame_blend; }},
    {"Graphics", "VSync", [](HostConfig* c) { c->vsync = (uint8_t)((c->vsync + 1) % 3); }},
    {"Sound", "EnableAudio", [](HostConfig* c) { c->enable_audio = !c->enable_audio; }},
    {"Sound", "AudioFreq", [](HostConfig* c) { c->audio_freq = c->audio_freq == 22050 ? 44100 : 22050; }},
    {"Sound", "Volume", [](HostConfig* c) { c->volume = (c->volume + 35) % 101; }},
    {"GamepadMap", "EnableGamepad1", [](HostConfig* c) { c->enable_gamepad[0] = !c->enable_gamepad[0]; }},
    {"GamepadMap", "EnableGamepad2", [](HostConfig* c) { c->enable_gamepad[1] = !c->enable_gamepad[1]; }},
    {"GamepadMap", "GamepadDeadzone", [](HostConfig* c) { c->gamepad_deadzone = c->gamepad_deadzone == 5000 ? 6000 : 5000; }},
    {"General", "SkipLauncher", [](HostConfig* c) { c->skip_launcher = !c->skip_launcher; }},
    {"General", "RunAhead", [](HostConfig* c) { c->run_ahead = c->run_ahead == 1 ? 2 : 1; }},
    {"Netplay", "PlayerName",
     [](HostConfig* c) { set_text(c->player_name, sizeof(c->player_name), std::strcmp(c->player_name, "Ana") ? "Ana" : "Bea"); }},
    {"Controller", "SourceP1", [](HostConfig* c) { c->source_player[0] = (c->source_player[0] + 1) % 3; }},
    {"Controller", "SourceP2", [](HostConfig* c) { c->source_player[1] = (c->source_player[1] + 1) % 3; }},
};
constexpr size_t kChangeCount = sizeof(kChanges) / sizeof(kChanges[0]);

// The settings as they act: a scale of 0 runs at 2, and the renderer is the
// one Renderer and OutputMethod choose together.
struct Settings {
    // A plain copy of the struct, in which shader is still only a pointer. The strings below hold
    // the text itself, so a snapshot stays comparable after the file is read again.
    HostConfig c;
    std::string shader, renderer;
};

// A null shader and an empty one both become "", so they count as the same setting.
Settings settings_of(const HostConfig& c) {
    Settings s{c, c.shader ? c.shader : "", config_renderer_choice(c)};
    if (!s.c.window_scale) s.c.window_scale = 2;
    return s;
}

// Both macros expect the two snapshots to be named a and b where they are used.
#define SAME(f) (a.c.f == b.c.f)
#define SAME_ARRAY(f) (std::memcmp(a.c.f, b.c.f, sizeof(a.c.f)) == 0)
// A field missing from this list can change in a rewrite without the fuzzer noticing, so a new
// setting has to be added here. The shader is compared by text, not by pointer, and the renderer
// by the effective choice, not by the raw field.
bool same(const Settings& a, const Settings& b) {
    return SAME(window_width) && SAME(window_height) && SAME(new_renderer) && SAME(ignore_aspect_ratio) &&
           SAME(display_aspect) && SAME(fullscreen) && SAME(window_scale) && SAME(enable_audio) &&
           SAME(linear_filtering) && SAME(output_method) && SAME(audio_freq) && SAME(audio_channels) &&
           SAME(audio_samples) && SAME(autosave) && SAME(no_sprite_limits) && SAME(widescreen) &&
           SAME(display_perf_in_title) && SAME(disable_frame_delay) && SAME(skip_launcher) &&
           SAME(expose_coverage_mod) && SAME(coverage_capture) && SAME_ARRAY(player_name) &&
           SAME_ARRAY(rewind_gesture) && SAME_ARRAY(launcher_gesture) && SAME(frame_blend) && SAME(vsync) &&
           SAME(rewind_enabled) && SAME(rewind_depth) && SAME(rewind_interval) && SAME(run_ahead) &&
           SAME(volume) && SAME(enable_reference_oracle) && SAME_ARRAY(enable_gamepad) &&
           SAME_ARRAY(source_player) && SAME(gamepad_deadzone) && a.shader == b.shader && a.renderer == b.renderer;
}

// Line endings are left out of the comparison: trailing CRs are dropped, and a final LF adds no
// empty line. "a\r\n\nb" gives "a", "" and "b".
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t pos = 0; pos < text.size();) {
        size_t lf = text.find('\n', pos);
        std::string line = text.substr(pos, lf == std::string::npos ? std::string::npos : lf - pos);
        while (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        pos = lf == std::string::npos ? text.size() : lf + 1;
    }
    return lines;
}

// The lines the writer may change: those of the changed keys (in any
// section, active or commented out), and the MSU-1 keys it drops.
bool may_change(const ConfigLine& line, int section, const std::vector<const char*>& keys) {
    const char* key = line.kind == kConfigLineKey ? line.key : line.commented_key;
    size_t length = line.kind == kConfigLineKey ? line.key_length : line.commented_key_length;
    // A line that names no key, active or commented out, has to survive the rewrite.
    if (!key) return false;
    for (const char* k : keys)
        if (config_key_is(key, length, k)) return true;
    return section == kConfigSectionSound &&
           (config_key_is(key, length, "Msu1Enabled") || config_key_is(key, length, "Msu1Dir"));
}

// Follows the section from header to header, because the MSU-1 keys may only disappear under
// Sound. Lines above the first header belong to no section.
std::vector<std::string> kept_lines(const std::string& text, const std::vector<const char*>& keys) {
    std::vector<std::string> kept;
    int section = kConfigSectionNone;
    for (std::string& line : lines_of(text)) {
        ConfigLine l = config_parse_line(line.c_str());
        if (l.kind == kConfigLineHeader) section = l.section;
        // The line is moved out only after may_change has used what was parsed from it.
        if (!may_change(l, section, keys)) kept.push_back(std::move(line));
    }
    return kept;
}

// Takes the earliest match for each line of part, which never spoils a later one. {"a", "b"} is
// found in {"a", "x", "b"} but not in {"b", "a"}, where the index stops at 1. Lines that exist
// only in whole are allowed, so the writer may add some; an empty part always matches.
bool is_subsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    size_t at = 0;
    for (const std::string& line : whole)
        if (at < part.size() && line == part[at]) at++;
    return at == part.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string before(reinterpret_cast<const char*>(data) + 1, size - 1);
    // Included files are read, never written: outside what a rewrite keeps.
    if (before.find("!include") != std::string::npos) return 0;
    fuzz_quiet_program_output();
    static const FuzzWorkFolder folder;
    FuzzInsideFolder inside(folder.path);
    // The modulo maps any first byte to an entry of the table. With the Volume entry, for example,
    // 80 becomes (80 + 35) % 101 = 14.
    const Change& change = kChanges[data[0] % kChangeCount];

    // One process handles many inputs, so what the reader remembers from the previous file must go
    // before this one is read.
    config_reset_reader_state();
    fuzz_put_file("config.ini", before.data(), before.size());
    config_read("config.ini");
    change.apply(&g_config);
    // Taken before the second read, which writes into g_config again. The rewrite gets only the
    // old text as its argument and takes the changed setting from g_config.
    Settings wanted = settings_of(g_config);
    std::vector<const char*> keys = {change.key};
    // A setting can have a second name in the Graphics or General section. Lines under that name
    // may change as well, so it joins the list when there is one.
    const char* video_key = config_video_name(kConfigSectionGraphics, change.key);
    if (!video_key) video_key = config_video_name(kConfigSectionGeneral, change.key);
    if (video_key) keys.push_back(video_key);
    // Changing either of these can alter both lines, since together they choose the renderer. A
    // name that is in the list twice does no harm.
    if (!std::strcmp(change.key, "OutputMethod") || !std::strcmp(change.key, "Renderer"))
        keys.insert(keys.end(), {"OutputMethod", "Renderer"});
    // A migration during the first read changes these values by itself, so their lines may be
    // rewritten even when the input picked another setting.
    if (config_deadzone_migrated()) keys.push_back("GamepadDeadzone");
    if (config_volume_keys_migrated()) keys.insert(keys.end(), {"VolumeUp", "VolumeDown"});

    const std::string after = config_rewrite_text(before);
    fuzz_put_file("config.ini", after.data(), after.size());
    config_read("config.ini");
    if (!same(settings_of(g_config), wanted)) abort();
    // Both texts are filtered with the same keys before they are compared. If Volume changed,
    // "[Sound]", "Volume = 80", "# mine" is reduced to its first and last line, and those two must
    // turn up in that order in the new file.
    if (!is_subsequence(kept_lines(before, keys), kept_lines(after, keys))) abort();
    return 0;
}
