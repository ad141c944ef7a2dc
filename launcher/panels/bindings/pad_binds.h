// The pad-mapping store: a console system's gamepad bindings in "input.ini",
// the file that system's runtime reads too. A [mapping] section maps each
// input to an SDL gamepad source ("a", "dpup", "lefty-"), and up to 16
// devices, keyed by their joystick GUID text, get a [mapping.<key>] section
// of their own with a deadzone and a name. One constant input table (PadBindsSpec) per system
// describes its inputs; every operation takes the table first and opens
// (reads, repairs) the file it is given. Sources stay text: what they mean
// belongs to the runtime.
#pragma once
#include <cstdint>

constexpr int ORU_PAD_MAX_STORES = 4;
constexpr int kPadBindsMaxInputs = 24;
constexpr int kPadBindsMaxDevices = 16;
constexpr int kPadBindsKeyBytes = 40;
constexpr int kPadBindsNameBytes = 64;
constexpr int kPadBindsSourceBytes = 48;
constexpr int kPadBindsPathBytes = 1024;

struct PadBindsSpec {
    const char* const* action_names;      // input names, file order
    const char* const* default_bindings;  // default source per input
    int action_count;                     // clamped to 0..24 at every use
    int repair_count;                     // length of the duplicate-repair range
    int default_deadzone;                 // percent, for a new device
    int name_width;                       // <= 0: longest input name, at least 11
    const char* header_text;              // top of a new file
    const char* const* marker_prefixes;   // null-terminated; null = none
    int repair_first;                     // first input of the repair range (< 0: 0)
};

struct PadBindsDevice {
    char key[kPadBindsKeyBytes];  // lower case
    char name[kPadBindsNameBytes];
    int name_custom;
    int deadzone;                                             // 0..100
    char bindings[kPadBindsMaxInputs][kPadBindsSourceBytes];  // empty: the [mapping] or table default
    int in_use;
};

struct PadBindsStore {
    const PadBindsSpec* spec;  // null: free
    char mapping_defaults[kPadBindsMaxInputs][kPadBindsSourceBytes];
    PadBindsDevice devices[kPadBindsMaxDevices];
    int loaded;
    char path[kPadBindsPathBytes];
    // Keys forgotten since the file was read: their lines go at the next
    // rewrite, while sections of devices that did not fit stay.
    char forgotten[kPadBindsMaxDevices][kPadBindsKeyBytes];
    int forgotten_count;
    // The file is there but could not be read: it is never written over,
    // changes stay in memory.
    int write_blocked;
};

extern const PadBindsSpec g_psx_pad_binds_spec;  // 24 inputs, sticks as ls_/rs_
extern const PadBindsSpec g_n64_pad_binds_spec;  // 18 inputs

// The store of the table, read from path ("input.ini" when null) unless it
// already holds that path. A missing file is created; a repaired one, or
// one that lacks the table's marker lines, is rewritten. Null when all
// stores serve other specs.
PadBindsStore* pad_binds_open(const PadBindsSpec* spec, const char* path);

int pad_binds_get_deadzone(const PadBindsSpec* spec, const char* path, const char* key);
int pad_binds_device_count(const PadBindsSpec* spec, const char* path);
// The index-th device in use: its key and its display label (the name; for
// an empty name or "Gamepad", "Controller" with a key shorter than 8
// characters, else the fallback name). 0 when there is none.
int pad_binds_device_at(const PadBindsSpec* spec, const char* path, int index, char* key_out, int key_capacity,
                        char* label_out, int label_capacity);
// The source shown for one input: the device's, else the [mapping] one,
// else the table default, else "(unbound)".
void pad_binds_binding_label(const PadBindsSpec* spec, const char* path, const char* key, int input, char* out,
                             int capacity);
void pad_binds_device_name(const PadBindsSpec* spec, const char* path, const char* key, char* out, int capacity);
int pad_binds_has_custom_name(const PadBindsSpec* spec, const char* path, const char* key);

// Changes; each rewrites the file and returns false when nothing changed
// or the file could not be written (the change then stays in memory).
bool pad_binds_forget_device(const PadBindsSpec* spec, const char* path, const char* key);
bool pad_binds_rename_device(const PadBindsSpec* spec, const char* path, const char* key, const char* name);
bool pad_binds_reset_device(const PadBindsSpec* spec, const char* path, const char* key);
// deadzone < 0: the table default; above 100: 100. An empty name keeps the name.
bool pad_binds_save_device(const PadBindsSpec* spec, const char* path, const char* key, const char* name,
                           int name_custom, int deadzone);
// One input's source for one device, as a binding capture finishes; a
// null or empty source, "none" or "disabled" unbinds it at this level.
bool pad_binds_set_binding(const PadBindsSpec* spec, const char* path, const char* key, int input, const char* source);

// The name shown for a pad without one: "Controller %s" with a key shorter
// than 8 characters, else "Controller …" and the key's last 8 characters.
void pad_binds_fallback_name(const char* key, char* out, int capacity);

// Frees every store, so the next operation reads its file again (tests and
// fuzzing start each case from a fresh table).
void pad_binds_release_stores();

// The directory part of path followed by file_name, cut to the capacity;
// file_name alone when path has no folder; empty for no file name.
void launcher_sibling_path(const char* path, const char* file_name, char* out, int capacity);

// The PlayStation and N64 entry points: the store operations with the table bound.
int psx_pad_get_deadzone(const char* path, const char* key);
bool psx_pad_forget_device(const char* path, const char* key);
int psx_pad_device_at(const char* path, int index, char* key_out, int key_capacity, char* label_out,
                      int label_capacity);
int psx_pad_device_count(const char* path);
void psx_pad_binding_label(const char* path, const char* key, int input, char* out, int capacity);
void psx_pad_device_name(const char* path, const char* key, char* out, int capacity);
int psx_pad_has_custom_name(const char* path, const char* key);
bool psx_pad_rename_device(const char* path, const char* key, const char* name);
bool psx_pad_reset_device(const char* path, const char* key);
bool psx_pad_save_device(const char* path, const char* key, const char* name, int name_custom, int deadzone);
bool psx_pad_set_binding(const char* path, const char* key, int input, const char* source);

bool n64_pad_forget_device(const char* path, const char* key);
void n64_pad_binding_label(const char* path, const char* key, int input, char* out, int capacity);
int n64_pad_has_custom_name(const char* path, const char* key);
bool n64_pad_rename_device(const char* path, const char* key, const char* name);
bool n64_pad_reset_device(const char* path, const char* key);
bool n64_pad_save_device(const char* path, const char* key, const char* name, int name_custom, int deadzone);
// "input.ini" beside path.
void n64_pad_file_path(const char* path, char* out, int capacity);
