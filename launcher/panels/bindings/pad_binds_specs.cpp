// The two systems whose runtimes read input.ini, and their entry points.
#include <cstdlib>

#include "launcher/panels/bindings/pad_binds.h"
#include "launcher/panels/bindings/pad_binds_lines.h"
#include "runtime/common/text.h"

namespace {

// The position in this table is the input number used by every call that takes one, and the same
// position in kPsxPadDefaults holds its source: 6 is "cross", bound to "a". Reordering one table
// means reordering the other.
const char* const kPsxPadActions[] = {
    "up",    "down",    "left",    "right",    "triangle", "circle",  "cross",   "square",
    "l1",    "l2",      "r1",      "r2",       "l3",       "r3",      "start",   "select",
    "ls_up", "ls_down", "ls_left", "ls_right", "rs_up",    "rs_down", "rs_left", "rs_right",
};
const char* const kPsxPadDefaults[] = {
    "dpup",         "dpdown",      "dpleft",        "dpright",      "y",         "b",          "a",       "x",
    "leftshoulder", "lefttrigger", "rightshoulder", "righttrigger", "leftstick", "rightstick", "start",   "back",
    "lefty-",       "lefty+",      "leftx-",        "leftx+",       "righty-",   "righty+",    "rightx-", "rightx+",
};
// The null at the end is required: has_marker_line walks the list until it meets it. A file with
// no line starting with one of these is rewritten when it is opened.
const char* const kPsxPadMarkers[] = {"ls_", "rs_", nullptr};

const char* const kN64PadActions[] = {
    "a", "b",    "z",      "start",  "dpad_up", "dpad_down", "dpad_left",  "dpad_right", "l",
    "r", "c_up", "c_down", "c_left", "c_right", "stick_up",  "stick_down", "stick_left", "stick_right",
};
// Matched to kN64PadActions by position: 10 is "c_up", bound to "righty-".
const char* const kN64PadDefaults[] = {
    "a",       "b",       "lefttrigger+", "start",         "dpup",    "dpdown",
    "dpleft",  "dpright", "leftshoulder", "rightshoulder", "righty-", "righty+",
    "rightx-", "rightx+", "lefty-",       "lefty+",        "leftx-",  "leftx+",
};

// The counts are repeated as action_count in the specs below, so all three change together. These
// checks catch a missing or extra entry, not two entries in the wrong order.
static_assert(sizeof kPsxPadActions / sizeof *kPsxPadActions == 24 && sizeof kPsxPadDefaults / sizeof *kPsxPadDefaults == 24);
static_assert(sizeof kN64PadActions / sizeof *kN64PadActions == 18 && sizeof kN64PadDefaults / sizeof *kN64PadDefaults == 18);

}  // namespace

// A store is found by the address of its spec, so there must be one object per system and it must
// outlive the store. The repair range is inputs 0 to 3, the d-pad. In the header text, "deadzone =
// 3277" stands under [controller], a Foreign section to the parser, so it never reaches a device's
// deadzone, which runs from 0 to 100.
const PadBindsSpec g_psx_pad_binds_spec = {
    .action_names = kPsxPadActions,
    .default_bindings = kPsxPadDefaults,
    .action_count = 24,
    .repair_count = 4,
    .default_deadzone = 10,
    .name_width = 9,
    .header_text =
        "; Quorvane input mapping. PSX buttons are active when any listed\n"
        "; source is pressed. Per-device overrides live in [mapping.<guid>].\n"
        "; [gamepads] lists previously used pads (guid = display name).\n"
        "\n"
        "[controller]\n"
        "enabled = true\n"
        "device = 0\n"
        "deadzone = 3277\n"
        "\n",
    .marker_prefixes = kPsxPadMarkers,
    .repair_first = 0,
};

// With name_width 0 the width is worked out from the names; the longest, "stick_right", has 11
// characters. Null marker_prefixes switch the marker check off, so opening rewrites the file only
// when it is missing or a binding was repaired.
const PadBindsSpec g_n64_pad_binds_spec = {
    .action_names = kN64PadActions,
    .default_bindings = kN64PadDefaults,
    .action_count = 18,
    .repair_count = 4,
    .default_deadzone = 15,
    .name_width = 0,
    .header_text =
        "; tarnwick input mapping. An N64 input is active when its listed source is\n"
        "; pressed. Per-device overrides live in [mapping.<guid>], keyed by SDL\n"
        "; joystick GUID so each controller keeps its own layout.\n"
        "; [gamepads] lists previously used pads (guid = display name).\n"
        "; Keyboard binds are NOT here \xe2\x80\x94 they stay in the runners' own input.cfg.\n"
        "\n",
    .marker_prefixes = nullptr,
    .repair_first = 4,  // the d-pad
};

void launcher_sibling_path(const char* path, const char* file_name, char* out, int capacity) {
    if (!out || capacity <= 0) return;
    // Set before the name is checked, so a null or empty file name leaves an empty string and not
    // old contents.
    out[0] = '\0';
    if (!file_name || !*file_name) return;
    char* joined = text_path_sibling(path ? path : "", file_name);
    // Case is kept, since a path may depend on it. The joined path is a heap buffer that this
    // function must free once it is copied.
    pad_binds_copy(out, capacity, joined);
    free(joined);
}

void n64_pad_file_path(const char* path, char* out, int capacity) {
    launcher_sibling_path(path, "input.ini", out, capacity);
}

// These wrappers only fix the spec. Because stores are kept per spec, PSX and N64 calls work on
// separate stores even when given the same path.
int psx_pad_get_deadzone(const char* path, const char* key) {
    return pad_binds_get_deadzone(&g_psx_pad_binds_spec, path, key);
}
bool psx_pad_forget_device(const char* path, const char* key) {
    return pad_binds_forget_device(&g_psx_pad_binds_spec, path, key);
}
// The index counts known devices from 0, and 0 is returned once it runs past the last, so a caller
// can loop until then.
int psx_pad_device_at(const char* path, int index, char* key_out, int key_capacity, char* label_out,
                      int label_capacity) {
    return pad_binds_device_at(&g_psx_pad_binds_spec, path, index, key_out, key_capacity, label_out, label_capacity);
}
int psx_pad_device_count(const char* path) { return pad_binds_device_count(&g_psx_pad_binds_spec, path); }
void psx_pad_binding_label(const char* path, const char* key, int input, char* out, int capacity) {
    pad_binds_binding_label(&g_psx_pad_binds_spec, path, key, input, out, capacity);
}
void psx_pad_device_name(const char* path, const char* key, char* out, int capacity) {
    pad_binds_device_name(&g_psx_pad_binds_spec, path, key, out, capacity);
}
int psx_pad_has_custom_name(const char* path, const char* key) {
    return pad_binds_has_custom_name(&g_psx_pad_binds_spec, path, key);
}
bool psx_pad_rename_device(const char* path, const char* key, const char* name) {
    return pad_binds_rename_device(&g_psx_pad_binds_spec, path, key, name);
}
// Goes back to kPsxPadDefaults, not to the file's [mapping] section.
bool psx_pad_reset_device(const char* path, const char* key) {
    return pad_binds_reset_device(&g_psx_pad_binds_spec, path, key);
}
// A negative deadzone selects the spec's default, 10 here.
bool psx_pad_save_device(const char* path, const char* key, const char* name, int name_custom, int deadzone) {
    return pad_binds_save_device(&g_psx_pad_binds_spec, path, key, name, name_custom, deadzone);
}
// The input is a position in kPsxPadActions, and an empty or null source clears the binding.
bool psx_pad_set_binding(const char* path, const char* key, int input, const char* source) {
    return pad_binds_set_binding(&g_psx_pad_binds_spec, path, key, input, source);
}

bool n64_pad_forget_device(const char* path, const char* key) {
    return pad_binds_forget_device(&g_n64_pad_binds_spec, path, key);
}
void n64_pad_binding_label(const char* path, const char* key, int input, char* out, int capacity) {
    pad_binds_binding_label(&g_n64_pad_binds_spec, path, key, input, out, capacity);
}
int n64_pad_has_custom_name(const char* path, const char* key) {
    return pad_binds_has_custom_name(&g_n64_pad_binds_spec, path, key);
}
bool n64_pad_rename_device(const char* path, const char* key, const char* name) {
    return pad_binds_rename_device(&g_n64_pad_binds_spec, path, key, name);
}
bool n64_pad_reset_device(const char* path, const char* key) {
    return pad_binds_reset_device(&g_n64_pad_binds_spec, path, key);
}
// A negative deadzone selects 15 here.
bool n64_pad_save_device(const char* path, const char* key, const char* name, int name_custom, int deadzone) {
    return pad_binds_save_device(&g_n64_pad_binds_spec, path, key, name, name_custom, deadzone);
}
