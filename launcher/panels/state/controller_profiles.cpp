// SNES pads in the host's config.ini: the [GamepadMap] token lists the host
// reads at start, and the per-device [Controller.<key>] profiles it skips.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/host_config.h"
#include "launcher/panels/common/launcher_context.h"
#include "launcher/panels/state/binding_glue.h"
#include "runtime/common/os.h"
#include "runtime/common/text.h"

namespace {

const char* const kDefaultTokens[kSnesPadTokens] = {"DpadUp", "DpadDown", "DpadLeft", "DpadRight",
                                                    "Back",   "Start",    "B",        "A",
                                                    "Y",      "X",        "Lb",       "Rb"};
// Grid rows Up, Down, Left, Right, A, B, X, Y, L, R, Start, Select in file order.
const int kDisplayOrder[kSnesPadTokens] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};
const char* const kMapKeys[2] = {"Controls", "ControlsP2"};

const char* config_file(const char* path) { return path && *path ? path : "config.ini"; }

void copy_cut(char* out, int capacity, const char* text, size_t length) {
    if (!out || capacity <= 0) return;
    if (length > (size_t)capacity - 1) length = (size_t)capacity - 1;
    std::memcpy(out, text, length);
    out[length] = 0;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

bool set_config_keys(const char* path, const ConfigKeyValue* keys, int count) {
    path = config_file(path);
    uint64_t length = 0;
    char* text = text_read_file(path, kConfigFileMaxBytes, &length);
    // A file that is there but cannot be read is the player's, not ours to replace.
    if (!text && os_file_exists(path)) return false;
    std::string old = text ? std::string(text, (size_t)length) : std::string();
    std::free(text);
    std::string out = config_set_keys_in_text(old, keys, count);
    std::string error;
    return os_write_file_atomic(path, out.data(), out.size(), &error);
}

void join_tokens(const SnesPadTokens tokens, char* out, int capacity) {
    out[0] = 0;
    int used = 0;
    for (int i = 0; i < kSnesPadTokens; i++) {
        int n = std::snprintf(out + used, (size_t)(capacity - used), "%s%s", i ? ", " : "", tokens[i]);
        if (n < 0 || used + n >= capacity) {
            out[capacity - 1] = 0;
            return;
        }
        used += n;
    }
}

int clamp_deadzone(int n) { return n < 0 ? 0 : n > 100 ? 100 : n; }

const char* player_key(const LauncherContext* ctx, int player) {
    if (!launcher_system_is(ctx, "snes") || player < 1 || player > 2) return nullptr;
    const char* key = ctx->pad_device_id[player - 1];
    return *key ? key : nullptr;
}

}  // namespace

int launcher_span_equals_nocase(const char* text, int length, const char* other) {
    if (!text || !other || length < 0 || std::strlen(other) != (size_t)length) return 0;
    for (int i = 0; i < length; i++) {
        if (std::tolower((unsigned char)text[i]) != std::tolower((unsigned char)other[i])) return 0;
    }
    return 1;
}

char* launcher_trim(char* text) {
    if (!text) return text;
    while (blank(*text)) text++;
    size_t n = std::strlen(text);
    while (n > 0 && (blank(text[n - 1]) || text[n - 1] == '\r' || text[n - 1] == '\n')) text[--n] = 0;
    return text;
}

void launcher_binding_token_label(const char* token, char* out, int capacity) {
    static const char* const kLabels[][2] = {
        {"DpadUp", "D-Pad Up"}, {"DpadDown", "D-Pad Down"}, {"DpadLeft", "D-Pad Left"}, {"DpadRight", "D-Pad Right"},
        {"Back", "Back"},       {"Guide", "Guide"},         {"Start", "Start"},        {"L1", "L1"},
        {"Lb", "L1"},           {"R1", "R1"},               {"Rb", "R1"},              {"L2", "L2"},
        {"R2", "R2"},           {"L3", "L3"},               {"R3", "R3"},
    };
    if (!out || capacity <= 0) return;
    if (!token || !*token) {
        copy_cut(out, capacity, "(unbound)", 9);
        return;
    }
    const char* shown = token;
    for (const auto& row : kLabels) {
        if (text_equal_nocase(token, row[0])) shown = row[1];
    }
    copy_cut(out, capacity, shown, std::strlen(shown));
}

// The last Controls line of [GamepadMap] counts: the host's reader applies
// every line in order, and its writer sets the last one.
void launcher_snes_gamepad_map_read(const char* config_path, int index, SnesPadTokens out) {
    for (int i = 0; i < kSnesPadTokens; i++) copy_cut(out[i], kSnesPadTokenBytes, kDefaultTokens[i], std::strlen(kDefaultTokens[i]));
    if (index < 0 || index > 1) return;
    uint64_t length = 0;
    char* text = text_read_file(config_file(config_path), kConfigFileMaxBytes, &length);
    if (!text) return;
    bool in_map = false;
    char* value = nullptr;
    for (char* line = text; line && *line;) {
        char* next = std::strchr(line, '\n');
        if (next) *next++ = 0;
        char* t = launcher_trim(line);
        line = next;
        if (!*t || *t == '#') continue;
        if (*t == '[') {
            const char* close = std::strchr(t, ']');
            int name_length = close ? (int)(close - t - 1) : (int)std::strlen(t + 1);
            in_map = launcher_span_equals_nocase(t + 1, name_length, "GamepadMap");
            continue;
        }
        char* eq = std::strchr(t, '=');
        if (!in_map || !eq) continue;
        *eq = 0;
        if (text_equal_nocase(launcher_trim(t), kMapKeys[index])) value = eq + 1;
    }
    if (value) {
        if (char* hash = std::strchr(value, '#')) *hash = 0;
        for (int i = 0; i < kSnesPadTokens && value; i++) {
            char* comma = std::strchr(value, ',');
            if (comma) *comma = 0;
            char* token = launcher_trim(value);
            copy_cut(out[i], kSnesPadTokenBytes, token, std::strlen(token));
            launcher_trim(out[i]);  // a token cut short may end in a blank
            value = comma ? comma + 1 : nullptr;
        }
    }
    std::free(text);
}

void launcher_snes_gamepad_map_display_order(const char* config_path, int index, SnesPadTokens out) {
    SnesPadTokens file;
    launcher_snes_gamepad_map_read(config_path, index, file);
    for (int i = 0; i < kSnesPadTokens; i++) std::memcpy(out[i], file[kDisplayOrder[i]], kSnesPadTokenBytes);
}

bool launcher_snes_gamepad_map_write(const char* config_path, int index, const SnesPadTokens tokens) {
    if (index < 0 || index > 1 || !tokens) return false;
    char joined[768];
    join_tokens(tokens, joined, sizeof(joined));
    ConfigKeyValue key = {"GamepadMap", kMapKeys[index], joined};
    return set_config_keys(config_path, &key, 1);
}

bool launcher_snes_gamepad_map_reset(const char* config_path, int index) {
    SnesPadTokens tokens;
    for (int i = 0; i < kSnesPadTokens; i++) copy_cut(tokens[i], kSnesPadTokenBytes, kDefaultTokens[i], std::strlen(kDefaultTokens[i]));
    return launcher_snes_gamepad_map_write(config_path, index, tokens);
}

int launcher_snes_profile_get(const char* config_path, const char* device_key, const char* key, char* out,
                              int capacity) {
    if (out && capacity > 0) out[0] = 0;
    if (!device_key || !*device_key || !key || !*key || !out || capacity <= 0) return 0;
    uint64_t length = 0;
    char* text = text_read_file(config_file(config_path), kConfigFileMaxBytes, &length);
    if (!text) return 0;
    char section[96];
    std::snprintf(section, sizeof(section), "Controller.%s", device_key);
    bool in_profile = false;
    int found = 0;
    for (char* line = text; line && *line;) {
        char* next = std::strchr(line, '\n');
        if (next) *next++ = 0;
        char* t = launcher_trim(line);
        line = next;
        if (!*t || *t == '#' || *t == ';') continue;
        if (*t == '[') {
            char* close = std::strchr(t, ']');
            in_profile = close && launcher_span_equals_nocase(t + 1, (int)(close - t - 1), section);
            continue;
        }
        char* eq = std::strchr(t, '=');
        if (!in_profile || !eq) continue;
        *eq = 0;
        if (!text_equal_nocase(launcher_trim(t), key)) continue;
        char* value = launcher_trim(eq + 1);
        copy_cut(out, capacity, value, std::strlen(value));
        found = *out ? 1 : 0;
        break;
    }
    std::free(text);
    return found;
}

void launcher_snes_profile_load(LauncherContext* ctx, int player) {
    const char* key = player_key(ctx, player);
    if (!key) return;
    char controls[768];
    if (launcher_snes_profile_get(ctx->config_path, key, "Controls", controls, sizeof(controls))) {
        ConfigKeyValue kv = {"GamepadMap", kMapKeys[player - 1], controls};
        set_config_keys(ctx->config_path, &kv, 1);
    }
    char deadzone[16];
    ctx->settings.pad_deadzone[player - 1] =
        launcher_snes_profile_get(ctx->config_path, key, "Deadzone", deadzone, sizeof(deadzone))
            ? clamp_deadzone(std::atoi(deadzone))
            : 10;
    char name[64];
    if (launcher_snes_profile_get(ctx->config_path, key, "Name", name, sizeof(name)))
        copy_cut(ctx->device_name[player - 1], sizeof(ctx->device_name[0]), name, std::strlen(name));
    launcher_controls_refresh_labels(ctx, player);
}

void launcher_snes_profile_save(LauncherContext* ctx, int player) {
    const char* key = player_key(ctx, player);
    if (!key) return;
    char section[96];
    std::snprintf(section, sizeof(section), "Controller.%s", key);
    SnesPadTokens tokens;
    launcher_snes_gamepad_map_read(ctx->config_path, player - 1, tokens);
    char controls[768];
    join_tokens(tokens, controls, sizeof(controls));
    char deadzone[16];
    std::snprintf(deadzone, sizeof(deadzone), "%d", clamp_deadzone(ctx->settings.pad_deadzone[player - 1]));
    ConfigKeyValue kv[3] = {{section, "Controls", controls}, {section, "Deadzone", deadzone},
                            {section, "Name", ctx->device_name[player - 1]}};
    set_config_keys(ctx->config_path, kv, ctx->device_name[player - 1][0] ? 3 : 2);
}

void launcher_snes_profile_rename(LauncherContext* ctx, int player, const char* name) {
    const char* key = player_key(ctx, player);
    if (!key || !name || !*name) return;
    char section[96];
    std::snprintf(section, sizeof(section), "Controller.%s", key);
    ConfigKeyValue kv[2] = {{section, "Name", name}, {section, "NameCustom", "1"}};
    set_config_keys(ctx->config_path, kv, 2);
    copy_cut(ctx->device_name[player - 1], sizeof(ctx->device_name[0]), name, std::strlen(name));
}

void launcher_snes_profile_delete(LauncherContext* ctx, int player) {
    const char* key = player_key(ctx, player);
    if (!key) return;
    char section[96];
    std::snprintf(section, sizeof(section), "Controller.%s", key);
    ConfigKeyValue kv[4] = {{section, "Controls", ""}, {section, "Name", ""}, {section, "Deadzone", ""},
                            {section, "NameCustom", "0"}};
    set_config_keys(ctx->config_path, kv, 4);
}
