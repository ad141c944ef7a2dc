/*
 * Keeps the pad mappings of each system in memory, loaded from its input.ini and written back
 * after each change. Calls reach their store through pad_binds_open, which reads the file on first
 * use or when the path changes, parses it, repairs doubled bindings and writes the result if
 * needed. Getters look a device up without adding it, while changes other than forgetting claim a
 * slot for an unknown one. A change is made in memory first and then written, so false from the
 * write does not undo it. The stores share one static table without a lock, so calls must not
 * overlap.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/panels/bindings/pad_binds.h"
#include "launcher/panels/bindings/pad_binds_lines.h"

namespace {

// Starts zeroed; a null spec marks a free slot.
PadBindsStore g_pad_stores[ORU_PAD_MAX_STORES];

const char* default_of(const PadBindsSpec* spec, int input) {
    const char* source = spec->default_bindings[input];
    return source ? source : "";
}

void pad_binds_fill_defaults(const PadBindsSpec* spec, char bindings[kPadBindsMaxInputs][kPadBindsSourceBytes]) {
    // The size is spelled out because an array parameter is a pointer, and sizeof bindings would
    // give the pointer's size. Rows past the spec's input count are cleared too.
    memset(bindings, 0, sizeof(char[kPadBindsMaxInputs][kPadBindsSourceBytes]));
    for (int i = 0; i < pad_binds_input_count(spec); ++i)
        pad_binds_copy(bindings[i], kPadBindsSourceBytes, default_of(spec, i));
}

// Remembers a removed device, so that its section can be told from one that merely found no slot
// and has to stay in the file. Marks are held oldest first.
void forget_key_mark(PadBindsStore* store, const char* key) {
    if (pad_binds_key_forgotten(store, key)) return;
    // Past the table's size the oldest mark goes: the file was rewritten
    // without it long ago unless every write since has failed.
    if (store->forgotten_count == kPadBindsMaxDevices) {
        // Moves every row but the first down by one, which drops the mark at index 0 and frees the
        // last row for the new one.
        memmove(store->forgotten[0], store->forgotten[1], sizeof store->forgotten - sizeof store->forgotten[0]);
        --store->forgotten_count;
    }
    pad_binds_copy(store->forgotten[store->forgotten_count++], kPadBindsKeyBytes, key);
}

void forget_key_unmark(PadBindsStore* store, const char* key) {
    for (int i = 0; i < store->forgotten_count; ++i) {
        if (strcmp(store->forgotten[i], key) != 0) continue;
        // Closes the gap and keeps the order by age: with 5 marks and a match at 1, the 3 rows
        // after it move down.
        memmove(store->forgotten[i], store->forgotten[i + 1],
                (size_t)(store->forgotten_count - i - 1) * sizeof store->forgotten[0]);
        --store->forgotten_count;
        return;
    }
}

// A name as the file will read it back: no control characters (they would
// start another line), no blanks around it. False for a refused name.
bool clean_name(const char* name, std::string_view* out) {
    // A null name counts as empty, and an empty result is still true: renaming refuses it, while
    // saving takes it as "keep the old name". The view points into the caller's string.
    std::string_view text(name ? name : "");
    for (char c : text)
        if ((unsigned char)c < ' ' || c == 0x7f) {
            fprintf(stderr, "[pad_binds] refused a device name with a control character\n");
            return false;
        }
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    *out = text;
    return true;
}

PadBindsDevice* pad_binds_device_entry(PadBindsStore* store, const char* key) {
    // An empty key could never be named again; it gets no slot.
    if (!key || !*key) return nullptr;
    // Looked up before a free slot is taken, so one key never holds two slots. The key must
    // already be lower-cased, as pad_binds_usable_key leaves it.
    if (PadBindsDevice* found = pad_binds_device_in_use(store, key)) return found;
    const PadBindsSpec* spec = store->spec;
    for (PadBindsDevice& device : store->devices) {
        if (device.in_use) continue;
        memset(&device, 0, sizeof device);
        device.in_use = 1;
        device.deadzone = pad_binds_clamp_deadzone(spec->default_deadzone);
        pad_binds_copy(device.key, kPadBindsKeyBytes, key);
        pad_binds_fill_defaults(spec, device.bindings);
        // Values from [mapping] go over the spec's defaults, but only where they are not empty.
        // With PSX, "cross = b" there gives a new device "b", while "cross = none" leaves it the
        // built-in "a". The copy is made once, when the slot is claimed.
        for (int i = 0; i < pad_binds_input_count(spec); ++i)
            if (store->mapping_defaults[i][0])
                memcpy(device.bindings[i], store->mapping_defaults[i], kPadBindsSourceBytes);
        // A device that is known again must not stay marked as forgotten.
        forget_key_unmark(store, device.key);
        return &device;
    }
    return nullptr;
}

void pad_binds_parse_binding(const PadBindsSpec* spec, char bindings[kPadBindsMaxInputs][kPadBindsSourceBytes],
                             std::string_view name, std::string_view value) {
    // A key that names no input is ignored.
    int input = pad_binds_input_index(spec, name);
    if (input >= 0) pad_binds_source_of(value, bindings[input]);
}

void pad_binds_parse_file(PadBindsStore* store, std::string_view text) {
    const PadBindsSpec* spec = store->spec;
    // Values above the first section header count as Foreign and are ignored.
    PadSectionKind section = PadSectionKind::Foreign;
    char section_key[kPadBindsKeyBytes] = "";
    std::string_view raw;
    while (pad_binds_take_line(&text, &raw)) {
        PadLine line = pad_binds_read_line(raw);
        if (line.kind == PadLineKind::Section) {
            section = pad_binds_section_kind(line.section, section_key);
            // Only keys that read back the same from a section line get a
            // slot; any other section stays in the file as it is.
            char clean[kPadBindsKeyBytes];
            // The header alone claims a slot, so a device section with no lines under it is still
            // a known device, with the default bindings.
            if (section == PadSectionKind::Device && pad_binds_usable_key(section_key, clean))
                pad_binds_device_entry(store, clean);
            continue;
        }
        if (line.kind != PadLineKind::Value) continue;
        if (section == PadSectionKind::Mapping) {
            pad_binds_parse_binding(spec, store->mapping_defaults, line.key, line.value);
        } else if (section == PadSectionKind::Device) {
            PadBindsDevice* device = pad_binds_device_in_use(store, section_key);
            if (!device) continue;  // did not fit: the rewrite keeps its section as it stands
            // Lower-cased so that "DeadZone" matches below, and cut at 31 characters like the
            // names in pad_binds_input_index.
            char key[32];
            pad_binds_copy(key, sizeof key, line.key, true);
            if (strcmp(key, "deadzone") == 0) {
                // Out of range values are pulled in: 250 becomes 100 and -5 becomes 0.
                device->deadzone = pad_binds_clamp_deadzone(pad_binds_leading_int(line.value));
            } else if (strcmp(key, "name_custom") == 0) {
                // Only a leading number other than 0 sets the flag; "true" has no digits and reads
                // as 0.
                device->name_custom = pad_binds_leading_int(line.value) != 0;
            } else if (strcmp(key, "name") == 0) {
                // Fills the name only while it is empty, whereas a [gamepads] line overwrites it.
                // A name given under [gamepads] therefore wins whichever section comes first.
                if (!device->name[0]) pad_binds_copy(device->name, kPadBindsNameBytes, line.value);
            } else {
                pad_binds_parse_binding(spec, device->bindings, line.key, line.value);
            }
        } else if (section == PadSectionKind::Gamepads) {
            char clean[kPadBindsKeyBytes];
            // A pad listed only here gets a slot too. The key has to be lower-cased first, because
            // pad_binds_read_line hands it back as written.
            PadBindsDevice* device =
                pad_binds_usable_key(line.key, clean) ? pad_binds_device_entry(store, clean) : nullptr;
            if (device) pad_binds_copy(device->name, kPadBindsNameBytes, line.value);
        }
    }
}

// Looks for an input that took over a neighbour's default while the neighbour still uses it, and
// puts the first one back on its own default. With PSX "up" and "down" both on "dpdown", "up"
// returns to "dpup". Only inputs inside the spec's repair range are compared. True means the
// bindings no longer match the file.
bool pad_binds_repair_duplicates(const PadBindsSpec* spec, char bindings[kPadBindsMaxInputs][kPadBindsSourceBytes]) {
    int first = spec->repair_first < 0 ? 0 : spec->repair_first;
    int end = first + (spec->repair_count > 0 ? spec->repair_count : 0);
    if (end > pad_binds_input_count(spec)) end = pad_binds_input_count(spec);
    bool changed = false;
    for (int i = first; i < end; ++i) {
        const char* own = default_of(spec, i);
        if (!bindings[i][0] || strcmp(bindings[i], own) == 0) continue;
        for (int j = first; j < end; ++j) {
            if (j == i || strcmp(default_of(spec, j), bindings[i]) != 0) continue;
            // A neighbour that was itself moved is no clash, so a deliberate swap, "up" on
            // "dpdown" and "down" on "dpup", is left alone.
            if (strcmp(bindings[j], default_of(spec, j)) != 0) continue;
            pad_binds_copy(bindings[i], kPadBindsSourceBytes, own);
            changed = true;
            break;
        }
    }
    return changed;
}

// Matches the raw line after its leading blanks, in any section and with exact case: "  ls_up =
// lefty-" counts, "; ls_up" does not. The caller must make sure marker_prefixes is not null.
bool has_marker_line(const PadBindsSpec* spec, std::string_view text) {
    std::string_view raw;
    while (pad_binds_take_line(&text, &raw)) {
        size_t start = raw.find_first_not_of(" \t");
        if (start == std::string_view::npos) continue;
        std::string_view line = raw.substr(start);
        for (const char* const* prefix = spec->marker_prefixes; *prefix; ++prefix)
            if (line.substr(0, strlen(*prefix)) == *prefix) return true;
    }
    return false;
}

// Specs are compared by address, not content. A newly claimed store has loaded at 0, which makes
// pad_binds_open read the file.
PadBindsStore* pad_binds_store_for_spec(const PadBindsSpec* spec) {
    if (!spec) return nullptr;
    for (PadBindsStore& store : g_pad_stores)
        if (store.spec == spec) return &store;
    for (PadBindsStore& store : g_pad_stores) {
        if (store.spec) continue;
        memset(&store, 0, sizeof store);
        store.spec = spec;
        return &store;
    }
    fprintf(stderr, "[pad_binds] no free store for spec %p — raise ORU_PAD_MAX_STORES\n", (const void*)spec);
    return nullptr;
}

PadBindsStore* open_device(const PadBindsSpec* spec, const char* path, const char* key, char key_out[kPadBindsKeyBytes],
                           PadBindsDevice** device) {
    *device = nullptr;
    PadBindsStore* store = pad_binds_open(spec, path);
    // With no store or no key, key_out stays unwritten and the device null; callers go by the
    // device alone. A key that is merely unknown also gives null and claims nothing, so asking
    // about a pad does not add it.
    if (!store || !key || !*key) return store;
    pad_binds_copy(key_out, kPadBindsKeyBytes, key, true);
    *device = pad_binds_device_in_use(store, key_out);
    return store;
}

// Finds or claims the device a change is for; null for a key that cannot
// be written or when all slots are taken.
PadBindsDevice* claim_for_change(const PadBindsSpec* spec, const char* path, const char* key, PadBindsStore** store) {
    char clean[kPadBindsKeyBytes];
    *store = pad_binds_open(spec, path);
    if (!*store) return nullptr;
    // Unlike a lookup, a change may create a section for this key, so the key must survive being
    // written and read back.
    if (!key || !pad_binds_usable_key(key, clean)) {
        if (key && *key)
            fprintf(stderr, "[pad_binds] refused a device key with a blank, control or \"[]=#;\" character\n");
        return nullptr;
    }
    PadBindsDevice* device = pad_binds_device_entry(*store, clean);
    if (!device)
        fprintf(stderr, "[pad_binds] no room for device %s: %d devices are known\n", clean, kPadBindsMaxDevices);
    return device;
}

}  // namespace

PadBindsStore* pad_binds_open(const PadBindsSpec* spec, const char* path) {
    PadBindsStore* store = pad_binds_store_for_spec(spec);
    if (!store) return nullptr;
    // Once loaded, the file is not looked at again for the same path, so later outside edits go
    // unseen here. A null path fails this test, and input.ini is then read afresh.
    if (store->loaded && path && store->path[0] && strcmp(store->path, path) == 0) return store;

    pad_binds_copy(store->path, kPadBindsPathBytes, path ? path : "input.ini");
    // Everything of the former path is dropped before parsing. The mapping defaults must be in
    // place first, because each device claimed during the parse copies from them.
    pad_binds_fill_defaults(spec, store->mapping_defaults);
    memset(store->devices, 0, sizeof store->devices);
    store->forgotten_count = 0;
    store->write_blocked = 0;
    // Set before the read, so a refused file is not tried again on every call with this path.
    store->loaded = 1;

    std::vector<uint8_t> bytes;
    PadFileRead read = pad_binds_read_file(store->path, &bytes);
    if (read == PadFileRead::Refused) {
        fprintf(stderr, "[pad_binds] changes to %s stay in memory\n", store->path);
        // The store is still returned and works from the built-in defaults; the flag records that
        // its file must not be written over.
        store->write_blocked = 1;
        return store;
    }
    std::string_view text((const char*)bytes.data(), bytes.size());
    pad_binds_parse_file(store, text);
    bool repaired = pad_binds_repair_duplicates(spec, store->mapping_defaults);
    // The in_use test and the repair stand before the assignment, so every device is repaired even
    // when an earlier one already set the flag.
    for (PadBindsDevice& device : store->devices)
        if (device.in_use && pad_binds_repair_duplicates(spec, device.bindings)) repaired = true;
    bool stale = spec->marker_prefixes && !has_marker_line(spec, text);
    // A missing file is created here, even when the caller only wanted to read a value. The result
    // is not checked: the store in memory is usable either way.
    if (read == PadFileRead::Missing || repaired || stale) pad_binds_write_over(store, text);
    return store;
}

int pad_binds_get_deadzone(const PadBindsSpec* spec, const char* path, const char* key) {
    char clean[kPadBindsKeyBytes];
    PadBindsDevice* device;
    open_device(spec, path, key, clean, &device);
    if (device) return pad_binds_clamp_deadzone(device->deadzone);
    // An unknown device, or an empty key, gets the spec's default, and a null spec gives 0.
    return spec ? spec->default_deadzone : 0;
}

int pad_binds_device_count(const PadBindsSpec* spec, const char* path) {
    PadBindsStore* store = pad_binds_open(spec, path);
    int count = 0;
    if (store)
        for (const PadBindsDevice& device : store->devices) count += device.in_use;
    return count;
}

int pad_binds_device_at(const PadBindsSpec* spec, const char* path, int index, char* key_out, int key_capacity,
                        char* label_out, int label_capacity) {
    PadBindsStore* store = pad_binds_open(spec, path);
    if (!store || index < 0) return 0;
    for (const PadBindsDevice& device : store->devices) {
        // The index drops only for slots in use, because || stops at a free one. With slots used,
        // free, used, index 1 passes the first, skips the second and returns the third. Forgetting
        // a device therefore shifts the indexes after it.
        if (!device.in_use || index-- > 0) continue;
        pad_binds_copy(key_out, key_capacity, device.key);
        if (label_out && label_capacity > 0) {
            // The list shows a short key as plain "Controller"; only the
            // name stored for a player's pad keeps the whole short key.
            if (device.name[0] && strcmp(device.name, "Gamepad") != 0)
                pad_binds_copy(label_out, label_capacity, device.name);
            else if (strlen(device.key) < 8)
                pad_binds_copy(label_out, label_capacity, "Controller");
            else
                pad_binds_fallback_name(device.key, label_out, label_capacity);
        }
        return 1;
    }
    return 0;
}

void pad_binds_binding_label(const PadBindsSpec* spec, const char* path, const char* key, int input, char* out,
                             int capacity) {
    if (!out || capacity <= 0) return;
    out[0] = '\0';
    char clean[kPadBindsKeyBytes];
    PadBindsDevice* device;
    PadBindsStore* store = open_device(spec, path, key, clean, &device);
    // The first source that is not empty wins: the device's own, then [mapping], then the spec's
    // default. "(unbound)" remains when all three are empty, the input is out of range or no store
    // could be had.
    const char* label = "(unbound)";
    if (store && input >= 0 && input < pad_binds_input_count(spec)) {
        if (device && device->bindings[input][0])
            label = device->bindings[input];
        else if (store->mapping_defaults[input][0])
            label = store->mapping_defaults[input];
        else if (default_of(spec, input)[0])
            label = default_of(spec, input);
    }
    pad_binds_copy(out, capacity, label);
}

void pad_binds_device_name(const PadBindsSpec* spec, const char* path, const char* key, char* out, int capacity) {
    if (!out || capacity <= 0) return;
    out[0] = '\0';
    char clean[kPadBindsKeyBytes];
    PadBindsDevice* device;
    open_device(spec, path, key, clean, &device);
    // A pad without a name leaves out empty; no substitute is made up, as pad_binds_device_at
    // does.
    if (device && device->name[0]) pad_binds_copy(out, capacity, device->name);
}

int pad_binds_has_custom_name(const PadBindsSpec* spec, const char* path, const char* key) {
    char clean[kPadBindsKeyBytes];
    PadBindsDevice* device;
    open_device(spec, path, key, clean, &device);
    return device && device->name_custom ? 1 : 0;
}

bool pad_binds_forget_device(const PadBindsSpec* spec, const char* path, const char* key) {
    char clean[kPadBindsKeyBytes];
    PadBindsDevice* device;
    PadBindsStore* store = open_device(spec, path, key, clean, &device);
    if (!device) return false;
    // Marked before the slot is cleared, since the key is read from that slot.
    forget_key_mark(store, device->key);
    memset(device, 0, sizeof *device);
    return pad_binds_write_file(store);
}

bool pad_binds_rename_device(const PadBindsSpec* spec, const char* path, const char* key, const char* name) {
    std::string_view clean;
    // Checked before anything is claimed, so a refused name neither takes a slot nor touches the
    // file.
    if (!clean_name(name, &clean) || clean.empty()) return false;
    PadBindsStore* store;
    PadBindsDevice* device = claim_for_change(spec, path, key, &store);
    if (!device) return false;
    pad_binds_copy(device->name, kPadBindsNameBytes, clean);
    device->name_custom = 1;
    return pad_binds_write_file(store);
}

bool pad_binds_reset_device(const PadBindsSpec* spec, const char* path, const char* key) {
    PadBindsStore* store;
    PadBindsDevice* device = claim_for_change(spec, path, key, &store);
    if (!device) return false;
    // Only the bindings go back, and to the spec's defaults, not those of [mapping]. Name and
    // deadzone stay. An unknown device is added by the claim above.
    pad_binds_fill_defaults(spec, device->bindings);
    return pad_binds_write_file(store);
}

bool pad_binds_save_device(const PadBindsSpec* spec, const char* path, const char* key, const char* name,
                           int name_custom, int deadzone) {
    std::string_view clean;
    if (!clean_name(name, &clean)) return false;
    PadBindsStore* store;
    PadBindsDevice* device = claim_for_change(spec, path, key, &store);
    if (!device) return false;
    // A blank name keeps the one already stored.
    if (!clean.empty()) pad_binds_copy(device->name, kPadBindsNameBytes, clean);
    device->name_custom = name_custom != 0;
    // A negative value asks for the default: with the PSX spec -1 becomes 10, while 250 is clamped
    // to 100 below.
    if (deadzone < 0) deadzone = spec->default_deadzone < 0 ? 0 : spec->default_deadzone;
    device->deadzone = pad_binds_clamp_deadzone(deadzone);
    return pad_binds_write_file(store);
}

bool pad_binds_set_binding(const PadBindsSpec* spec, const char* path, const char* key, int input, const char* source) {
    // This also turns away a null spec, whose input count is 0.
    if (input < 0 || input >= pad_binds_input_count(spec)) return false;
    for (const char* c = source ? source : ""; *c; ++c)
        if ((unsigned char)*c < ' ' || *c == 0x7f) {
            fprintf(stderr, "[pad_binds] refused a source with a control character\n");
            return false;
        }
    PadBindsStore* store;
    PadBindsDevice* device = claim_for_change(spec, path, key, &store);
    if (!device) return false;
    // Stored by the same rule as a value read from the file, so memory and a later reload agree:
    // "A, B" becomes "a", and "none" clears the binding.
    pad_binds_source_of(source ? source : "", device->bindings[input]);
    return pad_binds_write_file(store);
}

void pad_binds_fallback_name(const char* key, char* out, int capacity) {
    if (!out || capacity <= 0) return;
    size_t len = key ? strlen(key) : 0;
    // Keys under 8 characters are shown whole, "abc" as "Controller abc"; longer ones show an
    // ellipsis and their last 8, so "0123456789ab" ends in "456789ab".
    std::string name = len == 0  ? "Controller"
                       : len < 8 ? std::string("Controller ") + key
                                 : std::string("Controller \xe2\x80\xa6") + (key + len - 8);
    pad_binds_copy(out, capacity, name);
}

// Every store and device pointer handed out before this refers to a cleared slot afterwards.
// Changes that never reached the file are lost, and the next open reads it again.
void pad_binds_release_stores() { memset(g_pad_stores, 0, sizeof g_pad_stores); }
