#include "launcher/launcher_config.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/host_config.h"
#include "host/saves/saves_lock.h"
#include "runtime/common/os.h"
#include "runtime/common/text.h"

namespace {

// ---- Reading ----

const char* skip_spaces(const char* p) {
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\v' || *p == '\f') p++;
    return p;
}

// "Key = " at the very start of the line (blanks around "=" optional); the
// rest of the line after it, or null.
const char* value_after(const char* line, const char* key) {
    size_t n = std::strlen(key);
    if (std::strncmp(line, key, n) != 0) return nullptr;
    const char* p = skip_spaces(line + n);
    if (*p != '=') return nullptr;
    return skip_spaces(p + 1);
}

// A decimal integer after "Key =", clamped to the int range.
bool int_after(const char* line, const char* key, int* out) {
    const char* p = value_after(line, key);
    if (!p) return false;
    char* end = nullptr;
    long long v = std::strtoll(p, &end, 10);
    if (end == p) return false;
    *out = v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : (int)v;
    return true;
}

// The first word after "Key =", at most 127 characters.
bool word_after(const char* line, const char* key, char* out, size_t capacity) {
    const char* p = value_after(line, key);
    if (!p || !*p) return false;
    size_t n = 0;
    while (p[n] && p[n] != ' ' && p[n] != '\t' && p[n] != '\r' && p[n] != '\n' && n + 1 < capacity) n++;
    if (n == 0) return false;
    std::memcpy(out, p, n);
    out[n] = 0;
    return true;
}

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

void read_line(const char* line, LauncherPageConfig* c) {
    int v = 0;
    char word[128];
    if (int_after(line, "Fullscreen", &v)) c->fullscreen = v != 0;
    else if (int_after(line, "WindowScale", &v)) c->window_scale = v;
    else if (int_after(line, "Widescreen", &v)) c->widescreen = v != 0;
    else if (int_after(line, "LinearFiltering", &v)) c->filter = v != 0;
    else if (int_after(line, "VSync", &v)) c->vsync = v != 0;
    else if (int_after(line, "Volume", &v)) c->volume = clamp(v, 0, 100);
    else if (word_after(line, "DisplayAspect", word, sizeof(word))) c->aspect = launcher_aspect_from_word(word);
    else if (std::strstr(line, "crt-soft")) c->filter = 2;
}

// ---- Writing ----

const char* aspect_word(int aspect) {
    return aspect == 1 ? "16:9" : aspect == 2 ? "16:10" : aspect == 3 ? "1:1" : "4:3";
}

const char* vsync_word(int vsync) { return vsync == 2 ? "adaptive" : vsync ? "1" : "0"; }

const char* shader_value(int filter, const char* shader) {
    return filter == 2 ? kLauncherCrtPreset : shader ? shader : "";
}

struct PageValues {
    char fullscreen[8], window_scale[16], widescreen[8], ignore_aspect[8], linear[8], volume[16];
    const char* aspect;
    const char* vsync;
    const char* shader;
    bool needs_opengl;  // shaders run only on the OpenGL output
};

PageValues page_values(int fullscreen, int window_scale, int aspect, int filter, int vsync, int volume,
                       const char* shader) {
    PageValues v;
    std::snprintf(v.fullscreen, sizeof(v.fullscreen), "%d", fullscreen ? 1 : 0);
    std::snprintf(v.window_scale, sizeof(v.window_scale), "%d", window_scale);
    std::snprintf(v.widescreen, sizeof(v.widescreen), "%d", aspect == 1 || aspect == 2 ? 1 : 0);
    std::snprintf(v.ignore_aspect, sizeof(v.ignore_aspect), "%d", aspect == 3 ? 1 : 0);
    std::snprintf(v.linear, sizeof(v.linear), "%d", filter == 1 ? 1 : 0);
    std::snprintf(v.volume, sizeof(v.volume), "%d", volume);
    v.aspect = aspect_word(aspect);
    v.vsync = vsync_word(vsync);
    v.shader = shader_value(filter, shader);
    v.needs_opengl = v.shader[0] != 0;
    return v;
}

}  // namespace

int launcher_aspect_from_word(const char* word) {
    if (std::strstr(word, "16:10") || std::strstr(word, "Deck") || !std::strcmp(word, "2")) return 2;
    if (std::strstr(word, "16:9") || !std::strcmp(word, "1")) return 1;
    if (std::strstr(word, "1:1") || std::strstr(word, "Stretch") || !std::strcmp(word, "3")) return 3;
    return 0;
}

void launcher_read_page_config(const char* text, size_t length, LauncherPageConfig* config) {
    std::string line;
    for (size_t pos = 0; pos < length;) {
        const char* begin = text + pos;
        const char* lf = static_cast<const char*>(std::memchr(begin, '\n', length - pos));
        size_t n = lf ? (size_t)(lf - begin) : length - pos;
        line.assign(begin, n);
        // A NUL inside a line ends what the patterns can see of it.
        read_line(line.c_str(), config);
        pos += n + 1;
    }
}

unsigned launcher_config_changes(const LauncherPageConfig& a, const LauncherPageConfig& b) {
    unsigned groups = 0;
    if ((a.fullscreen != 0) != (b.fullscreen != 0)) groups |= kLauncherSetFullscreen;
    if (a.window_scale != b.window_scale) groups |= kLauncherSetWindowScale;
    if (a.aspect != b.aspect) groups |= kLauncherSetAspect;
    if (a.filter != b.filter) groups |= kLauncherSetFilter;
    if ((a.vsync != 0) != (b.vsync != 0)) groups |= kLauncherSetVsync;
    if (a.volume != b.volume) groups |= kLauncherSetVolume;
    return groups;
}

std::string launcher_config_update(const std::string& text, int fullscreen, int window_scale, int aspect, int filter,
                                   int vsync, int volume, const char* shader, unsigned groups) {
    PageValues v = page_values(fullscreen, window_scale, aspect, filter, vsync, volume, shader);
    struct GroupKey {
        unsigned group;
        ConfigKeyValue key;
    };
    const GroupKey all[] = {
        {kLauncherSetAspect, {"Graphics", "DisplayAspect", v.aspect}},
        {kLauncherSetAspect, {"Graphics", "Widescreen", v.widescreen}},
        {kLauncherSetAspect, {"Graphics", "IgnoreAspectRatio", v.ignore_aspect}},
        {kLauncherSetFullscreen, {"Graphics", "Fullscreen", v.fullscreen}},
        {kLauncherSetWindowScale, {"Graphics", "WindowScale", v.window_scale}},
        {kLauncherSetFilter, {"Graphics", "LinearFiltering", v.linear}},
        {kLauncherSetFilter, {"Graphics", "Shader", v.shader}},
        {kLauncherSetVsync, {"Graphics", "VSync", v.vsync}},
        {kLauncherSetVolume, {"Sound", "Volume", v.volume}},
    };
    std::vector<ConfigKeyValue> keys;
    for (const GroupKey& k : all)
        if (groups & k.group) keys.push_back(k.key);
    if ((groups & kLauncherSetFilter) && v.needs_opengl) keys.push_back({"Graphics", "OutputMethod", "OpenGL"});
    return config_set_keys_in_text(text, keys.data(), (int)keys.size());
}

void launcher_write_config(const char* path, int fullscreen, int window_scale, int aspect, int, int filter, int vsync,
                           int volume, const char* shader, unsigned groups) {
    if (!path || !path[0]) path = "config.ini";
    bool exists = os_file_exists(path);
    if (exists && !groups) return;
    if (!saves_may_write(path)) return;
    // A file made now is the program's generated one, whose settings are
    // the program's defaults, with every page line at what the page shows.
    std::string old = config_default_text();
    unsigned set = kLauncherSetAll;
    if (exists) {
        uint64_t length = 0;
        char* text = text_read_file(path, kConfigFileMaxBytes, &length);
        if (!text) return;
        if (length) {
            old.assign(text, length);
            set = groups;
        }
        std::free(text);
    }
    std::string out = launcher_config_update(old, fullscreen, window_scale, aspect, filter, vsync, volume, shader, set);
    std::string error;
    os_write_file_atomic(path, out.data(), out.size(), &error);
}
