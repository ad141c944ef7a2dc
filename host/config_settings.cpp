/*
 * Ties each setting's section and key to a typed field of HostConfig through one constant table,
 * and holds the routines that find, default, parse, format and copy a field by its row. A value
 * from a file goes from section and key to a row, then through the parser for the row's kind to
 * the bytes at the row's offset; formatting takes the way back. Defaults have to be set before
 * parsing, since a refused number, size or aspect leaves the field as it was. The access goes
 * through raw bytes, so compile-time checks compare each row's kind with its field's type, default
 * and range.
 */
#include "host/config_settings.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/audio_device.h"
#include "host/config_grammar.h"
#include "host/video.h"
#include "runtime/common/text.h"

// The field of a row: its type as the compiler sees it, where it lies and
// its size. A misspelt field name does not compile.
#define CONFIG_FIELD(f)                                                                              \
    .type = config_field_type<decltype(HostConfig::f)>(), .offset = (uint16_t)offsetof(HostConfig, f), \
    .size = (uint16_t)sizeof(HostConfig::f)

// n counts players from 1 while the array counts from 0, so EnableGamepad3 lands in
// enable_gamepad[2]. The kind is kBoolWord, so these are written back as true or false where a
// kBool setting gives 1 or 0.
#define ENABLE_GAMEPAD(n, on, text, lines)                                                                         \
    {.section = kConfigSectionGamepadMap, .key = "EnableGamepad" #n, .kind = ConfigKind::kBoolWord,                \
     CONFIG_FIELD(enable_gamepad[n - 1]), .default_value = on, .persisted = true, .default_text = text,             \
     .comment = lines}
// Same shift from 1-based key to 0-based element: SourceP3 is stored in source_player[2].
#define SOURCE_PLAYER(n, source)                                                                           \
    {.section = kConfigSectionController, .key = "SourceP" #n, .kind = ConfigKind::kNumber,                \
     CONFIG_FIELD(source_player[n - 1]), .default_value = source, .lo = 0, .hi = 2, .persisted = true}

namespace {

// Long, like the values they are compared with. A row with these limits takes whatever its 32-bit
// field can hold, and where long is wider the check still catches a number that set_number would
// cut down.
constexpr long kI32Min = INT32_MIN, kI32Max = INT32_MAX;

}  // namespace

// Sections in the order the generated config.ini has them; the rows of a
// section that it holds are there in this order, and a section the writer
// adds to a file comes in the order of its first row here.
constexpr ConfigSetting kConfigSettings[] = {
    {.section = kConfigSectionGeneral, .key = "Autosave", .kind = ConfigKind::kNonZero, CONFIG_FIELD(autosave),
     .default_text = 2, .comment = "# Automatically save state on quit and reload on start\n"},
    {.section = kConfigSectionGeneral, .key = "DisableFrameDelay", .kind = ConfigKind::kBool,
     CONFIG_FIELD(disable_frame_delay), .default_text = 2,
     .comment = "# Disable the SDL_Delay that happens each frame (slightly better\n"
                "# perf if your display is set to exactly 60hz)\n"},
    {.section = kConfigSectionGeneral, .key = "SkipLauncher", .kind = ConfigKind::kBool, CONFIG_FIELD(skip_launcher),
     .persisted = true},
    // Run-ahead runs at most 4 frames ahead.
    {.section = kConfigSectionGeneral, .key = "RunAhead", .video_key = "RunAhead", .kind = ConfigKind::kNumber,
     CONFIG_FIELD(run_ahead), .lo = 0, .hi = 4, .outside = ConfigOutside::kClamp, .persisted = true},
    {.section = kConfigSectionGeneral, .key = "DisplayPerfInTitle", .kind = ConfigKind::kBool,
     CONFIG_FIELD(display_perf_in_title)},
    {.section = kConfigSectionGeneral, .key = "EnableReferenceOracle", .kind = ConfigKind::kBool,
     CONFIG_FIELD(enable_reference_oracle), .default_value = 1},

    {.section = kConfigSectionGraphics, .key = "WindowSize", .kind = ConfigKind::kWindowSize,
     CONFIG_FIELD(window_width), .default_text = 2, .comment = "# Window size (Auto or WidthxHeight)\n"},
    {.section = kConfigSectionGraphics, .key = "Fullscreen", .kind = ConfigKind::kNumber, CONFIG_FIELD(fullscreen),
     .lo = 0, .hi = 255, .persisted = true, .default_text = 2,
     .comment = "# Fullscreen mode (0=windowed, 1=desktop fullscreen, 2=fullscreen w/mode change)\n"},
    // 0 is the scale of 2 that earlier versions wrote as 0.
    {.section = kConfigSectionGraphics, .key = "WindowScale", .kind = ConfigKind::kNumber, CONFIG_FIELD(window_scale),
     .default_value = 3, .lo = 0, .hi = kLargestWindowScale, .outside = ConfigOutside::kClamp, .persisted = true, .default_text = 2,
     .comment = "# Window scale (1=100%, 2=200%, 3=300%, etc.)\n"},
    {.section = kConfigSectionGraphics, .key = "NewRenderer", .kind = ConfigKind::kBool, CONFIG_FIELD(new_renderer),
     .default_value = 1, .default_text = 2, .comment = "# Use the optimized SNES PPU implementation\n"},
    {.section = kConfigSectionGraphics, .key = "IgnoreAspectRatio", .kind = ConfigKind::kBool,
     CONFIG_FIELD(ignore_aspect_ratio), .default_text = 2, .comment = "# Don't keep the aspect ratio\n"},
    {.section = kConfigSectionGraphics, .key = "NoSpriteLimits", .kind = ConfigKind::kBool,
     CONFIG_FIELD(no_sprite_limits), .default_value = 1, .default_text = 2,
     .comment = "# Remove the sprite limits per scan line\n"},
    {.section = kConfigSectionGraphics, .key = "DisplayAspect", .kind = ConfigKind::kAspect,
     CONFIG_FIELD(display_aspect), .persisted = true},
    {.section = kConfigSectionGraphics, .key = "OutputMethod", .kind = ConfigKind::kOutputMethod,
     CONFIG_FIELD(output_method), .persisted = true},
    {.section = kConfigSectionGraphics, .key = "LinearFiltering", .video_key = "LinearFilter",
     .kind = ConfigKind::kBool, CONFIG_FIELD(linear_filtering), .persisted = true},
    {.section = kConfigSectionGraphics, .key = "Shader", .kind = ConfigKind::kTextRef, CONFIG_FIELD(shader),
     .persisted = true},
    {.section = kConfigSectionGraphics, .key = "Widescreen", .kind = ConfigKind::kBool, CONFIG_FIELD(widescreen),
     .persisted = true},
    {.section = kConfigSectionGraphics, .key = "FrameBlend", .video_key = "FrameBlend", .kind = ConfigKind::kBool,
     CONFIG_FIELD(frame_blend), .persisted = true},
    {.section = kConfigSectionGraphics, .key = "VSync", .video_key = "Vsync", .kind = ConfigKind::kVSync,
     CONFIG_FIELD(vsync), .default_value = 1, .persisted = true},
    {.section = kConfigSectionGraphics, .key = "Renderer", .video_key = "Renderer", .kind = ConfigKind::kRenderer,
     CONFIG_FIELD(renderer), .persisted = true},

    {.section = kConfigSectionSound, .key = "EnableAudio", .kind = ConfigKind::kBool, CONFIG_FIELD(enable_audio),
     .default_value = 1, .persisted = true, .default_text = 1},
    {.section = kConfigSectionSound, .key = "Volume", .kind = ConfigKind::kNumber, CONFIG_FIELD(volume),
     .default_value = 100, .lo = 0, .hi = 100, .outside = ConfigOutside::kClamp, .persisted = true,
     .default_text = 1, .comment = "# 0..100; VolumeUp / VolumeDown move it in 5% steps and show a bar.\n"},
    {.section = kConfigSectionSound, .key = "AudioFreq", .kind = ConfigKind::kNumber, CONFIG_FIELD(audio_freq),
     .default_value = 32000, .lo = kAudioLowestRate, .hi = kAudioHighestRate, .outside = ConfigOutside::kReplace,
     .replacement = kAudioFallbackRate,
     .persisted = true, .default_text = 1},
    {.section = kConfigSectionSound, .key = "AudioChannels", .kind = ConfigKind::kNumber,
     CONFIG_FIELD(audio_channels), .default_value = 2, .lo = 1, .hi = 2, .outside = ConfigOutside::kReplace,
     .replacement = 2, .default_text = 1},
    {.section = kConfigSectionSound, .key = "AudioSamples", .kind = ConfigKind::kNumber,
     CONFIG_FIELD(audio_samples), .default_value = 2048, .lo = 1, .hi = kAudioLargestPeriod,
     .outside = ConfigOutside::kReplace, .replacement = kAudioFallbackPeriod, .power_of_two = true, .default_text = 2},

    ENABLE_GAMEPAD(1, 1, 1,
                   "# Enable each player's gamepad slot. SDL_GameController-compatible\n"
                   "# controllers (Xbox, PlayStation, Switch Pro, etc.) auto-detect\n"
                   "# when plugged in. Set to false to force keyboard-only.\n"),
    ENABLE_GAMEPAD(2, 1, 2, nullptr),
    ENABLE_GAMEPAD(3, 0, 0, nullptr),
    ENABLE_GAMEPAD(4, 0, 0, nullptr),
    ENABLE_GAMEPAD(5, 0, 0, nullptr),
    ENABLE_GAMEPAD(6, 0, 0, nullptr),
    ENABLE_GAMEPAD(7, 0, 0, nullptr),
    ENABLE_GAMEPAD(8, 0, 0, nullptr),
    // In 1/32767 of the stick's travel; 10000 is migrated by the reader.
    {.section = kConfigSectionGamepadMap, .key = "GamepadDeadzone", .kind = ConfigKind::kNumber,
     CONFIG_FIELD(gamepad_deadzone), .default_value = 3277, .lo = kI32Min, .hi = kI32Max, .persisted = true},

    {.section = kConfigSectionNetplay, .key = "PlayerName", .kind = ConfigKind::kText, CONFIG_FIELD(player_name),
     .persisted = true},

    SOURCE_PLAYER(1, 1),
    SOURCE_PLAYER(2, 0),
    SOURCE_PLAYER(3, 0),
    SOURCE_PLAYER(4, 0),
    SOURCE_PLAYER(5, 0),
    SOURCE_PLAYER(6, 0),
    SOURCE_PLAYER(7, 0),
    SOURCE_PLAYER(8, 0),
    {.section = kConfigSectionController, .key = "RewindGesture", .kind = ConfigKind::kText,
     CONFIG_FIELD(rewind_gesture), .empty_means = "Select+R3"},
    {.section = kConfigSectionController, .key = "LauncherGesture", .kind = ConfigKind::kText,
     CONFIG_FIELD(launcher_gesture), .empty_means = "Select+L3"},

    {.section = kConfigSectionRewind, .key = "Enabled", .kind = ConfigKind::kBool, CONFIG_FIELD(rewind_enabled),
     .default_value = 1, .persisted = true},
    {.section = kConfigSectionRewind, .key = "Depth", .kind = ConfigKind::kNumber, CONFIG_FIELD(rewind_depth),
     .default_value = 60, .lo = kI32Min, .hi = kI32Max, .persisted = true},
    {.section = kConfigSectionRewind, .key = "Interval", .kind = ConfigKind::kNumber, CONFIG_FIELD(rewind_interval),
     .default_value = 6, .lo = kI32Min, .hi = kI32Max, .persisted = true},

    {.section = kConfigSectionDiagnostics, .key = "ExposeCoverageMod", .kind = ConfigKind::kBool,
     CONFIG_FIELD(expose_coverage_mod)},
    {.section = kConfigSectionDiagnostics, .key = "CoverageCapture", .kind = ConfigKind::kTriState,
     CONFIG_FIELD(coverage_capture), .default_value = -1},
};
// A constant expression, so it has its value before the start-up initializers run; the reader
// sizes its list of origins by it in one of those. That list is indexed by a row's distance from
// the start of kConfigSettings, so code that passes a row on must pass a reference into the table,
// not a copy.
const int kConfigSettingCount = (int)(sizeof(kConfigSettings) / sizeof(kConfigSettings[0]));

namespace {

constexpr bool fits(ConfigFieldType type, long lo, long hi) {
    switch (type) {
    case ConfigFieldType::kU8: return lo >= 0 && hi <= 255;
    case ConfigFieldType::kU16: return lo >= 0 && hi <= 65535;
    case ConfigFieldType::kI32: return lo >= kI32Min && hi <= kI32Max;
    default: return false;
    }
}

// Checks a row against what the parser and the defaults will do with its field. A new kind needs a
// case here as well as in config_setting_parse and config_setting_format, or its rows fail the
// build.
constexpr bool row_is_sound(const ConfigSetting& s) {
    using K = ConfigKind;
    using T = ConfigFieldType;
    switch (s.kind) {
    // The parser stores these kinds through a byte pointer, so in a wider field just one byte
    // would change.
    case K::kBool:
    case K::kBoolWord:
    case K::kNonZero:
    case K::kAspect:
    case K::kOutputMethod:
    case K::kVSync: return s.type == T::kU8 && s.default_value >= 0 && s.default_value <= 255;
    // The default and the replacement are stored without a look at the range, so they have to lie
    // inside it here. The replacement counts only for kReplace rows.
    case K::kNumber:
        return fits(s.type, s.lo, s.hi) && s.lo <= s.default_value && s.default_value <= s.hi &&
               (s.outside != ConfigOutside::kReplace || (s.lo <= s.replacement && s.replacement <= s.hi));
    case K::kText:
    case K::kRenderer: return s.type == T::kChars;
    case K::kTextRef: return s.type == T::kPointer;
    case K::kWindowSize: return s.type == T::kU32;
    // The default of -1, neither off nor on, needs a signed field.
    case K::kTriState: return s.type == T::kI32;
    }
    return false;
}

// Besides the rows' own checks, every row needs a key, and empty_means is allowed on kText rows
// alone.
constexpr bool table_is_sound() {
    for (const ConfigSetting& s : kConfigSettings)
        if (!row_is_sound(s) || !s.key || (s.empty_means && s.kind != ConfigKind::kText)) return false;
    return true;
}
static_assert(table_is_sound(), "a config setting's field does not fit its kind, default or range");

// The result points at raw bytes. Wider fields are read and written through it with memcpy, which
// is indifferent to alignment and to the field's real type.
uint8_t* field(const ConfigSetting& s, HostConfig* c) { return reinterpret_cast<uint8_t*>(c) + s.offset; }
const uint8_t* field(const ConfigSetting& s, const HostConfig& c) {
    return reinterpret_cast<const uint8_t*>(&c) + s.offset;
}

// Reads the stored number back as a long, whatever its width. Types other than kU8 and kU16 are
// read as four signed bytes, which means something only for kI32 fields.
long number_of(const ConfigSetting& s, const HostConfig& c) {
    const uint8_t* p = field(s, c);
    switch (s.type) {
    case ConfigFieldType::kU8: return *p;
    case ConfigFieldType::kU16: {
        uint16_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    default: {
        int32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    }
}

// Narrows without a check, so the caller must bring a value that fits. parse_number compares with
// the row's range first, and the table's defaults and replacements are checked at compile time.
void set_number(const ConfigSetting& s, HostConfig* c, long v) {
    uint8_t* p = field(s, c);
    switch (s.type) {
    case ConfigFieldType::kU8: *p = (uint8_t)v; break;
    case ConfigFieldType::kU16: {
        uint16_t n = (uint16_t)v;
        std::memcpy(p, &n, sizeof n);
        break;
    }
    default: {
        int32_t n = (int32_t)v;
        std::memcpy(p, &n, sizeof n);
        break;
    }
    }
}

// The row's index is the stored value and its first name is the one written back: "Deck" is stored
// as 2 and comes out as "16:10". The nulls only fill up the shorter rows and are skipped in the
// search. Reordering the rows would change the meaning of values already stored and of the names
// "0" to "3".
const char* const kAspectNames[4][6] = {
    {"4:3", "CRT", "0", "Classic", "Original", nullptr},
    {"16:9", "8:7", "SquarePixels", "1", "Hack", "Wide"},
    {"16:10", "SteamDeck", "2", "Deck", "8:5", nullptr},
    {"1:1", "SquareFrame", "3", "Stretch", "Estirado", "Full"},
};

// Leading digits after an optional sign; false when there are none or the
// number is beyond a long.
bool leading_number(const char* value, long* out) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an ERANGE left by an
    // earlier call would get a good number refused.
    errno = 0;
    long v = std::strtol(value, &end, 10);
    // An end that has not moved means no digits were found. Text after the digits is not looked
    // at: "60hz" gives 60.
    if (end == value || errno == ERANGE) return false;
    *out = v;
    return true;
}

// A power of two has one bit set, and subtracting 1 clears it and sets those below: 2048 & 2047 is
// 0, while 48 & 47 is 32. The test for v > 0 comes first because 0 would pass the bit test and the
// lowest long would overflow in v - 1.
bool is_power_of_two(long v) { return v > 0 && (v & (v - 1)) == 0; }

// Half a sentence, which parse_number completes with "is" or "is not"; the two wordings have to be
// changed together.
std::string range_text(const ConfigSetting& s) {
    char text[64];
    std::snprintf(text, sizeof text, s.power_of_two ? "a power of two from %ld to %ld" : "outside %ld..%ld", s.lo,
                  s.hi);
    return text;
}

// Stores a number that is in range, or does what the row says with one that is not. Volume takes
// 0..100 and clamps, so 150 stores 100 and the note reads "is outside 0..100; using 100".
// AudioChannels replaces, so 6 stores 2.
ConfigParse parse_number(const ConfigSetting& s, const char* value, HostConfig* c, std::string* note) {
    long v;
    if (!leading_number(value, &v)) return ConfigParse::kRefused;
    bool inside = v >= s.lo && v <= s.hi && (!s.power_of_two || is_power_of_two(v));
    if (inside) {
        set_number(s, c, v);
        return ConfigParse::kTaken;
    }
    // Returns before the field is touched, so the default or the value of an earlier line stays in
    // force.
    if (s.outside == ConfigOutside::kRefuse) return ConfigParse::kRefused;
    // Clamping looks only at the side on which v lies, so a number that is in range but no power
    // of two would become hi. AudioSamples, the one row that asks for a power of two, uses
    // kReplace instead.
    long used = s.outside == ConfigOutside::kReplace ? s.replacement : v < s.lo ? s.lo : s.hi;
    set_number(s, c, used);
    char text[160];
    std::snprintf(text, sizeof text, "%s %s; using %ld", s.power_of_two ? "is not" : "is", range_text(s).c_str(),
                  used);
    *note = text;
    return ConfigParse::kAdjusted;
}

// Fills two fields from one setting and names them directly, as the row describes window_width
// alone.
ConfigParse parse_window_size(const char* value, HostConfig* c) {
    if (text_equal_nocase(value, "Auto")) {
        // A size of 0 by 0 stands for Auto, and config_setting_format turns it back into that
        // word.
        c->window_width = c->window_height = 0;
        return ConfigParse::kTaken;
    }
    // text_next_field cuts its text up in place, so it works on a copy and the caller's value
    // stays whole.
    char copy[128];
    std::snprintf(copy, sizeof copy, "%s", value);
    char* pieces[2];
    int count = 0;
    // "1280x720" gives the pieces "1280" and "720". A value without an x yields a single piece and
    // is refused below.
    for (char* cursor = copy; cursor && count < 2;) pieces[count++] = text_next_field(&cursor, 'x');
    if (count < 2) return ConfigParse::kRefused;
    long w = std::atol(pieces[0]), h = std::atol(pieces[1]);
    // Both numbers are checked before either is stored, so a refused size never leaves a new width
    // beside an old height.
    if (w < 0 || h < 0 || w > 65535 || h > 65535) return ConfigParse::kRefused;
    c->window_width = (uint32_t)w;
    c->window_height = (uint32_t)h;
    return ConfigParse::kTaken;
}

ConfigParse taken_if(bool ok) { return ok ? ConfigParse::kTaken : ConfigParse::kRefused; }

}  // namespace

// The key comes with its length and need not end in a null. A setting with a video_key is also
// found under [Video]: LinearFilter there gives the same row as LinearFiltering in [Graphics], so
// both spellings write one field and the later line wins.
const ConfigSetting* config_setting_find(int section, const char* key, size_t length) {
    for (const ConfigSetting& s : kConfigSettings) {
        if (s.section == section && config_key_is(key, length, s.key)) return &s;
        if (section == kConfigSectionVideo && s.video_key && config_key_is(key, length, s.video_key)) return &s;
    }
    return nullptr;
}

// The name a setting goes by in [Video], asked for by its home section: VSync in [Graphics] gives
// "Vsync". Null for an unknown key, for a setting without such a name, and when the section asked
// about is [Video] itself, because the row found belongs elsewhere.
const char* config_video_name(int section, const char* key) {
    const ConfigSetting* s = config_setting_find(section, key, std::strlen(key));
    return s && s->section == section ? s->video_key : nullptr;
}

// Matches only the exact offset a row was built with. The offset of window_height gives null,
// since WindowSize is filed under window_width.
const ConfigSetting* config_setting_of_field(size_t offset) {
    for (const ConfigSetting& s : kConfigSettings)
        if (s.offset == offset) return &s;
    return nullptr;
}

// Works out the player, counted from 0, from where the field lies; -1 for a setting that belongs
// to no player. The reader's pad reload relies on that -1, skipping whatever is below 2.
int config_setting_player(const ConfigSetting& s) {
    const size_t pads = offsetof(HostConfig, enable_gamepad), sources = offsetof(HostConfig, source_player);
    // enable_gamepad has one byte per player, so the distance is the index. source_player is
    // divided by four bytes each: SourceP3 lies 8 bytes in, which gives 2. Changing either element
    // type breaks this.
    if (s.offset >= pads && s.offset < pads + sizeof(HostConfig::enable_gamepad)) return (int)(s.offset - pads);
    if (s.offset >= sources && s.offset < sources + sizeof(HostConfig::source_player))
        return (int)((s.offset - sources) / sizeof(int32_t));
    return -1;
}

// Clearing the struct is itself the default for the kinds left out below: empty text, a null
// reference and a window size of Auto. set_number would write a number over the first bytes of
// those fields, so their default_value is not used.
void config_settings_set_defaults(HostConfig* c) {
    std::memset(c, 0, sizeof *c);
    for (const ConfigSetting& s : kConfigSettings)
        if (s.kind != ConfigKind::kText && s.kind != ConfigKind::kRenderer && s.kind != ConfigKind::kTextRef &&
            s.kind != ConfigKind::kWindowSize)
            set_number(s, c, s.default_value);
}

// Turns a value's text into the field's bytes. kAdjusted, with a note for the user, comes only
// from kNumber rows; the other kinds take the value or refuse it.
ConfigParse config_setting_parse(const ConfigSetting& s, char* value, HostConfig* c, std::string* note) {
    uint8_t* p = field(s, c);
    uint8_t flag = 0;
    switch (s.kind) {
    case ConfigKind::kBool:
    case ConfigKind::kBoolWord: return taken_if(text_parse_bool(value, p) != 0);
    // Any number but 0 is stored as 1, so Autosave=5 reads as on. A word such as "true" has no
    // digits and is refused.
    case ConfigKind::kNonZero: {
        long v;
        if (!leading_number(value, &v)) return ConfigParse::kRefused;
        *p = v != 0;
        return ConfigParse::kTaken;
    }
    case ConfigKind::kNumber: return parse_number(s, value, c, note);
    // Text longer than the field is cut to size - 1 characters and still ends in a null; the
    // setting counts as taken all the same, without a note.
    case ConfigKind::kText:
    case ConfigKind::kRenderer: std::snprintf(reinterpret_cast<char*>(p), s.size, "%s", value); return ConfigParse::kTaken;
    // Stores the pointer, not the characters, so value must outlive the config. The reader keeps
    // the texts of a full read allocated for this reason. An empty value is stored as null.
    case ConfigKind::kTextRef: {
        const char* ref = value[0] ? value : nullptr;
        std::memcpy(p, &ref, sizeof ref);
        return ConfigParse::kTaken;
    }
    case ConfigKind::kWindowSize: return parse_window_size(value, c);
    case ConfigKind::kAspect:
        for (int i = 0; i < 4; i++)
            for (const char* name : kAspectNames[i])
                if (name && text_equal_nocase(value, name)) {
                    *p = (uint8_t)i;
                    return ConfigParse::kTaken;
                }
        return ConfigParse::kRefused;
    // Never refuses: a name other than these two selects 0, which is written back as "SDL".
    case ConfigKind::kOutputMethod:
        *p = text_equal_nocase(value, "SDL-Software") ? 1 : text_equal_nocase(value, "OpenGL") ? 2 : 0;
        return ConfigParse::kTaken;
    // Adaptive is a third state that a bool cannot carry, so its two spellings are picked out
    // before the rest goes to the bool parser.
    case ConfigKind::kVSync:
        if (text_equal_nocase(value, "adaptive") || std::strcmp(value, "2") == 0) {
            *p = 2;
            return ConfigParse::kTaken;
        }
        return taken_if(text_parse_bool(value, p) != 0);
    // The bool parser writes a single byte and this field has four, so the result goes through
    // flag. Otherwise a default of -1 would keep its upper bytes.
    case ConfigKind::kTriState:
        if (!text_parse_bool(value, &flag)) return ConfigParse::kRefused;
        set_number(s, c, flag);
        return ConfigParse::kTaken;
    }
    return ConfigParse::kRefused;
}

// Gives the text that config_setting_parse reads back, in one fixed spelling per value: an aspect
// given as "SteamDeck" comes out as "16:10".
std::string config_setting_format(const ConfigSetting& s, const HostConfig& c) {
    char text[64];
    // Runs for each kind, before the kind is known. For text, references and the window size v is
    // just the field's first four bytes, and their cases below leave it alone.
    long v = number_of(s, c);
    switch (s.kind) {
    case ConfigKind::kBool:
    case ConfigKind::kNonZero: return v ? "1" : "0";
    case ConfigKind::kBoolWord: return v ? "true" : "false";
    case ConfigKind::kNumber:
    case ConfigKind::kTriState: std::snprintf(text, sizeof text, "%ld", v); return text;
    case ConfigKind::kText: return reinterpret_cast<const char*>(field(s, c));
    case ConfigKind::kRenderer: {
        // OutputMethod names the SDL renderer, its software form and
        // OpenGL; Renderer says more only for another SDL driver.
        const char* choice = config_renderer_choice(c);
        // With no renderer named and output_method 2 the choice is "opengl", so this gives "auto"
        // and the OutputMethod line carries the choice. A name such as "direct3d" is written as it
        // is.
        return !std::strcmp(choice, "opengl") || !std::strcmp(choice, "software") ? "auto" : choice;
    }
    case ConfigKind::kTextRef: {
        const char* ref;
        std::memcpy(&ref, field(s, c), sizeof ref);
        // Null becomes empty text, which the parser turns back into null.
        return ref ? ref : "";
    }
    case ConfigKind::kWindowSize:
        if (!c.window_width && !c.window_height) return "Auto";
        std::snprintf(text, sizeof text, "%ux%u", c.window_width, c.window_height);
        return text;
    // The stored byte can be as high as 255, so a value past the last row falls back to "4:3"
    // instead of indexing beyond the table.
    case ConfigKind::kAspect: return kAspectNames[v <= 3 ? v : 0][0];
    case ConfigKind::kOutputMethod: return v == 2 ? "OpenGL" : v == 1 ? "SDL-Software" : "SDL";
    case ConfigKind::kVSync: return v == 2 ? "adaptive" : v ? "1" : "0";
    }
    return "";
}

static_assert(offsetof(HostConfig, window_height) == offsetof(HostConfig, window_width) + sizeof(uint32_t),
              "WindowSize's two fields are copied as one");

// Carries one setting from one config to another and leaves the rest of the target alone. For
// Shader only the pointer is copied, so both configs then share one text and depend on its
// lifetime.
void config_setting_copy(const ConfigSetting& s, const HostConfig& from, HostConfig* to) {
    // The row's size covers window_width alone; taking both widths moves the height along with it.
    size_t size = s.kind == ConfigKind::kWindowSize ? sizeof to->window_width + sizeof to->window_height : s.size;
    std::memcpy(field(s, to), field(s, from), size);
}
