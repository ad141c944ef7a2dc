// The automation script player (--script): timed presses, waits, pokes into
// work RAM, waits on a work-RAM value with a time-out, state loads, resets,
// turbo and renderer switches, state dumps and quit, one step per frame.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Kind bits of an entry; a press has none of them, only its button mask.
constexpr uint32_t kScriptCommand = 1u << 24;  // bit 0: turbo on
constexpr uint32_t kScriptQuit = 1u << 25;
constexpr uint32_t kScriptDump = 1u << 26;
constexpr uint32_t kScriptUntil = 1u << 27;
constexpr uint32_t kScriptReset = 1u << 28;
constexpr uint32_t kScriptForcePoke = 1u << 29;
constexpr uint32_t kScriptPoke = 1u << 30;
constexpr uint32_t kScriptLoadState = 1u << 31;  // slot in bits 0-3

constexpr uint32_t kScriptWramSize = 0x20000;
constexpr int32_t kScriptDefaultTimeout = 36000;
// Lines of at most 255 characters; a script larger than this is refused
// without being read.
constexpr uint64_t kScriptMaxBytes = 16u << 20;

struct ScriptEntry {
    uint32_t kind;
    int32_t frames;   // how many frames a held entry acts
    int32_t wait;     // frames before it starts
    uint32_t address;
    std::vector<uint8_t> data;
    uint8_t width;    // until: 1 or 2
    uint8_t negate;   // until: "!="
    uint16_t expected;
    int32_t timeout;
    int32_t counter;
    std::string dump_name;
    int32_t command;  // 73 renderer toggle, 0 turbo
};

struct ScriptForcePoke {
    uint32_t address;
    std::vector<uint8_t> data;
};

struct ScriptPlayer {
    bool loaded;
    std::vector<ScriptEntry> entries;
    size_t index;
    int32_t phase;  // 1 waiting, 0 acting
    int32_t phase_counter;
    bool ended;
    bool timed_out;
    uint32_t connect;  // bit 0 player 1, bit 1 player 2
    std::vector<ScriptForcePoke> force_pokes;
};

extern ScriptPlayer g_script;

// The script file's text (at most kScriptMaxBytes); false with *why, which
// names the path, when it cannot be read.
bool script_read_file(const char* path, std::string* text, std::string* why);
// Replaces any script before it; false when nothing was loaded.
bool script_load(const char* path);
bool script_load_text(const char* text, size_t length, const char* name);
// Buttons for the next frame; sets the end flags when the script ends.
uint32_t script_step();
void script_apply_force_pokes();
uint32_t script_parse_buttons(const char* text);
bool script_ended();
bool script_timed_out();
// Which players the script presses buttons for (the guest word's
// connection flags).
uint32_t script_connect_bits();
