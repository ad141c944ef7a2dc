// The settings of config.ini, one row each: section, key, the HostConfig
// field, how its value is read and written, default, range and its name
// under [Video]. The reader, the defaults, the writer and the generated
// config.ini all go by these rows, so a key is added here alone, and a row
// whose field does not exist or does not fit its kind does not compile.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "host/host_config.h"

enum class ConfigKind : uint8_t {
    kBool,          // the words of text_parse_bool; written 0 or 1
    kBoolWord,      // the same words; written true or false
    kNonZero,       // a number, any but 0 on
    kNumber,        // a decimal number (leading digits count) within the row's range
    kText,          // a character array, cut to fit
    kTextRef,       // points into the file text; empty means none
    kWindowSize,    // Auto or WIDTHxHEIGHT, into window_width and window_height
    kAspect,        // one of the DisplayAspect names
    kOutputMethod,  // SDL-Software, OpenGL, anything else SDL
    kVSync,         // adaptive or 2, else a boolean
    kRenderer,      // a text; written as the renderer OutputMethod cannot name, else auto
    kTriState,      // a boolean word into -1 (not given), 0, 1
};

// What a number outside the row's range becomes.
enum class ConfigOutside : uint8_t {
    kRefuse,   // "Can't parse"; the earlier value stays
    kClamp,    // the nearer end, said
    kReplace,  // the row's replacement, said
};

enum class ConfigFieldType : uint8_t { kU8, kU16, kU32, kI32, kChars, kPointer, kOther };

template <typename T>
constexpr ConfigFieldType config_field_type() {
    using U = std::remove_cv_t<std::remove_reference_t<T>>;
    if constexpr (std::is_same_v<U, uint8_t>) return ConfigFieldType::kU8;
    else if constexpr (std::is_same_v<U, uint16_t>) return ConfigFieldType::kU16;
    else if constexpr (std::is_same_v<U, uint32_t>) return ConfigFieldType::kU32;
    else if constexpr (std::is_same_v<U, int32_t>) return ConfigFieldType::kI32;
    else if constexpr (std::is_array_v<U> && std::is_same_v<std::remove_extent_t<U>, char>) return ConfigFieldType::kChars;
    else if constexpr (std::is_same_v<U, const char*>) return ConfigFieldType::kPointer;
    else return ConfigFieldType::kOther;
}

struct ConfigSetting {
    int section = kConfigSectionNone;
    const char* key = nullptr;
    const char* video_key = nullptr;  // its name under [Video] and [Emulation], or null
    ConfigKind kind = ConfigKind::kBool;
    ConfigFieldType type = ConfigFieldType::kOther;
    uint16_t offset = 0;
    uint16_t size = 0;
    long default_value = 0;
    long lo = 0, hi = 0;  // kNumber
    ConfigOutside outside = ConfigOutside::kRefuse;
    long replacement = 0;  // kReplace
    bool power_of_two = false;  // kNumber: only powers of two are in range
    bool persisted = false;     // the writer writes it when the program changed it
    // In the generated config.ini: 0 not there, 1 a line, 2 a line and a
    // blank line; the comment lines before it, or null.
    uint8_t default_text = 0;
    const char* comment = nullptr;
    // kText: what an empty value stands for, or null.
    const char* empty_means = nullptr;
};

extern const ConfigSetting kConfigSettings[];
extern const int kConfigSettingCount;

// The row of a key in a section, its [Video] name counting there; null
// when the section has no such setting.
const ConfigSetting* config_setting_find(int section, const char* key, size_t length);
// The [Video] name of a key, or null when it has none.
const char* config_video_name(int section, const char* key);
// The row of a HostConfig field (offsetof), or null.
const ConfigSetting* config_setting_of_field(size_t offset);

// The player 0..7 of an EnableGamepadN or SourcePN row, else -1.
int config_setting_player(const ConfigSetting& s);

void config_settings_set_defaults(HostConfig* c);

enum class ConfigParse { kTaken, kAdjusted, kRefused };
// Sets the row's field from a value text; an adjusted value says in *note
// what it became and why ("is outside 11025..48000; using 44100"). The
// value must stay allocated while a kTextRef field points into it.
ConfigParse config_setting_parse(const ConfigSetting& s, char* value, HostConfig* c, std::string* note);
// The value as the writer and the generated config.ini write it.
std::string config_setting_format(const ConfigSetting& s, const HostConfig& c);
// The field from one record into another.
void config_setting_copy(const ConfigSetting& s, const HostConfig& from, HostConfig* to);
// The file whose line gave the setting its value at the last full read
// (config.local.ini, an included file), or null for a default.
const char* config_setting_file(const ConfigSetting& s);
