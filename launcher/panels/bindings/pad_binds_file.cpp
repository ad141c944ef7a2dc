// The rewrite of input.ini. The file is shared with the system's runtime and
// may be edited by hand, so the new text is merged over the old one line by
// line: lines the store holds are written again (as they stood when their
// value is unchanged), everything else stays where it was, and what the
// file lacks is added where a fresh file would have it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/panels/bindings/pad_binds.h"
#include "launcher/panels/bindings/pad_binds_lines.h"
#include "runtime/common/os.h"

namespace {

// A larger file is no pad mapping; it is left alone rather than read.
constexpr int64_t kPadBindsMaxFileBytes = 4 << 20;

struct Block {
    size_t begin, end;  // lines [begin, end); the section line first unless preamble
    bool preamble;
    PadSectionKind kind;
    int device;  // slot of the device in use the section belongs to, or -1
    bool dropped;
};

struct Merge {
    const PadBindsStore* store;
    const PadBindsSpec* spec;
    int inputs;
    int width;
    const char* eol;
    std::vector<std::string_view> lines;
    std::vector<PadLine> read;  // each of lines as read once, for the passes over them
    std::string out;
    bool mapping_written[kPadBindsMaxInputs];
    bool name_written[kPadBindsMaxDevices];
    bool deadzone_written[kPadBindsMaxDevices];
    bool custom_written[kPadBindsMaxDevices];
    bool input_written[kPadBindsMaxDevices][kPadBindsMaxInputs];
    // Lines the file already has somewhere: those are written where they
    // stand, never added.
    bool mapping_present[kPadBindsMaxInputs];
    bool name_present[kPadBindsMaxDevices];
    bool deadzone_present[kPadBindsMaxDevices];
    bool custom_present[kPadBindsMaxDevices];
    bool input_present[kPadBindsMaxDevices][kPadBindsMaxInputs];
};

bool is_blank_line(std::string_view raw) { return raw.find_first_not_of(" \t\r\v\f") == std::string_view::npos; }

void put(Merge& m, std::string_view text) {
    m.out.append(text);
    m.out.append(m.eol);
}

void put_verbatim(Merge& m, std::string_view raw) {
    m.out.append(raw);
    m.out.push_back('\n');
}

void put_value(Merge& m, const char* name, std::string_view value) {
    size_t length = strlen(name);
    m.out.append(name, length);
    if ((int)length < m.width) m.out.append((size_t)(m.width - (int)length), ' ');
    m.out.append(" = ");
    put(m, value.empty() ? std::string_view("none") : value);
}

// A generated block starts after an empty line, as in a fresh file.
void separate(Merge& m) {
    if (m.out.empty()) return;
    std::string_view text(m.out);
    text.remove_suffix(1);  // every line ends in a line feed
    size_t start = text.rfind('\n');
    if (!is_blank_line(start == std::string_view::npos ? text : text.substr(start + 1))) put(m, "");
}

const PadBindsDevice& device_of(const Merge& m, int slot) { return m.store->devices[slot]; }

void put_gamepad_lines(Merge& m) {
    for (int d = 0; d < kPadBindsMaxDevices; ++d) {
        const PadBindsDevice& device = device_of(m, d);
        if (!device.in_use || !device.name[0] || m.name_written[d] || m.name_present[d]) continue;
        m.name_written[d] = true;
        put(m, std::string(device.key) + " = " + device.name);
    }
}

void put_mapping_lines(Merge& m) {
    for (int i = 0; i < m.inputs; ++i) {
        if (m.mapping_written[i] || m.mapping_present[i]) continue;
        m.mapping_written[i] = true;
        put_value(m, m.spec->action_names[i], m.store->mapping_defaults[i]);
    }
}

void put_device_lines(Merge& m, int d) {
    const PadBindsDevice& device = device_of(m, d);
    if (!m.deadzone_written[d] && !m.deadzone_present[d]) {
        m.deadzone_written[d] = true;
        put_value(m, "deadzone", std::to_string(device.deadzone));
    }
    if (!m.custom_written[d] && !m.custom_present[d]) {
        m.custom_written[d] = true;
        put_value(m, "name_custom", device.name_custom ? "1" : "0");
    }
    for (int i = 0; i < m.inputs; ++i) {
        if (m.input_written[d][i] || m.input_present[d][i]) continue;
        m.input_written[d][i] = true;
        put_value(m, m.spec->action_names[i], device.bindings[i]);
    }
}

void put_header(Merge& m) {
    for (std::string_view line : pad_binds_split_lines(m.spec->header_text ? m.spec->header_text : "")) put(m, line);
}

bool any_named_device(const Merge& m) {
    for (const PadBindsDevice& device : m.store->devices)
        if (device.in_use && device.name[0]) return true;
    return false;
}

void put_new_gamepads(Merge& m) {
    separate(m);
    put(m, "[gamepads]");
    put_gamepad_lines(m);
    put(m, "");
}

void put_new_mapping(Merge& m) {
    separate(m);
    put(m, "[mapping]");
    put_mapping_lines(m);
    put(m, "");
}

void put_new_device(Merge& m, int d) {
    separate(m);
    put(m, std::string("[mapping.") + device_of(m, d).key + "]");
    put_device_lines(m, d);
    put(m, "");
}

// One line of the store's own: unchanged values keep their text (a hand
// edit's spacing, further sources of a list), a changed one is written anew,
// a second line for the same value goes.
void put_input_line(Merge& m, bool& written, std::string_view raw, const PadLine& line, const char* name,
                    const char* current) {
    if (written) return;
    written = true;
    char old[kPadBindsSourceBytes];
    pad_binds_source_of(line.value, old);
    if (strcmp(old, current) == 0)
        put_verbatim(m, raw);
    else
        put_value(m, name, current);
}

void merge_gamepads_line(Merge& m, std::string_view raw, const PadLine& line) {
    char key[kPadBindsKeyBytes];
    if (line.kind != PadLineKind::Value || !pad_binds_usable_key(line.key, key)) return put_verbatim(m, raw);
    const PadBindsDevice* device = pad_binds_device_in_use(m.store, key);
    if (!device) {
        // A forgotten pad goes; one the table had no room for stays.
        if (!pad_binds_key_forgotten(m.store, key)) put_verbatim(m, raw);
        return;
    }
    int d = (int)(device - m.store->devices);
    if (m.name_written[d]) return;
    m.name_written[d] = true;
    char old[kPadBindsNameBytes];
    pad_binds_copy(old, sizeof old, line.value);
    // A pad listed without a name keeps its line: it is where the pad was
    // first seen, which decides the pads that fit when there are too many.
    if (strcmp(old, device->name) == 0)
        put_verbatim(m, raw);
    else
        put(m, std::string(device->key) + " = " + device->name);
}

void merge_mapping_line(Merge& m, std::string_view raw, const PadLine& line) {
    int input = line.kind == PadLineKind::Value ? pad_binds_input_index(m.spec, line.key) : -1;
    if (input < 0) return put_verbatim(m, raw);
    put_input_line(m, m.mapping_written[input], raw, line, m.spec->action_names[input],
                   m.store->mapping_defaults[input]);
}

void merge_device_line(Merge& m, int d, std::string_view raw, const PadLine& line) {
    if (line.kind != PadLineKind::Value) return put_verbatim(m, raw);
    const PadBindsDevice& device = device_of(m, d);
    char key[32];
    pad_binds_copy(key, sizeof key, line.key, true);
    if (strcmp(key, "deadzone") == 0) {
        if (m.deadzone_written[d]) return;
        m.deadzone_written[d] = true;
        if (pad_binds_clamp_deadzone(pad_binds_leading_int(line.value)) == device.deadzone) return put_verbatim(m, raw);
        return put_value(m, "deadzone", std::to_string(device.deadzone));
    }
    if (strcmp(key, "name_custom") == 0) {
        if (m.custom_written[d]) return;
        m.custom_written[d] = true;
        if ((pad_binds_leading_int(line.value) != 0) == (device.name_custom != 0)) return put_verbatim(m, raw);
        return put_value(m, "name_custom", device.name_custom ? "1" : "0");
    }
    // A name line only counts while the pad has no name; with the name
    // gone it would bring it back at the next read.
    if (strcmp(key, "name") == 0 && !device.name[0]) return;
    int input = pad_binds_input_index(m.spec, line.key);
    if (input < 0) return put_verbatim(m, raw);  // "name" and anything the store does not know
    put_input_line(m, m.input_written[d][input], raw, line, m.spec->action_names[input], device.bindings[input]);
}

void merge_block(Merge& m, const Block& block) {
    if (block.dropped) return;
    bool managed = !block.preamble && block.kind != PadSectionKind::Foreign &&
                   (block.kind != PadSectionKind::Device || block.device >= 0);
    if (!managed) {
        for (size_t i = block.begin; i < block.end; ++i) put_verbatim(m, m.lines[i]);
        return;
    }
    put_verbatim(m, m.lines[block.begin]);
    // Lines the section lacks go after its last line, before the blank
    // lines that end it.
    size_t tail = block.end;
    while (tail > block.begin + 1 && is_blank_line(m.lines[tail - 1])) --tail;
    for (size_t i = block.begin + 1; i < tail; ++i) {
        const PadLine& line = m.read[i];
        if (block.kind == PadSectionKind::Gamepads)
            merge_gamepads_line(m, m.lines[i], line);
        else if (block.kind == PadSectionKind::Mapping)
            merge_mapping_line(m, m.lines[i], line);
        else
            merge_device_line(m, block.device, m.lines[i], line);
    }
    // Lines no section of the file has go into the first one of their kind.
    if (block.kind == PadSectionKind::Gamepads) put_gamepad_lines(m);
    if (block.kind == PadSectionKind::Mapping) put_mapping_lines(m);
    if (block.kind == PadSectionKind::Device) put_device_lines(m, block.device);
    for (size_t i = tail; i < block.end; ++i) put_verbatim(m, m.lines[i]);
}

std::vector<Block> split_blocks(const Merge& m) {
    std::vector<Block> blocks;
    blocks.push_back({0, 0, true, PadSectionKind::Foreign, -1, false});
    for (size_t i = 0; i < m.lines.size(); ++i) {
        const PadLine& line = m.read[i];
        if (line.kind != PadLineKind::Section) continue;
        blocks.back().end = i;
        Block block{i, i, false, PadSectionKind::Foreign, -1, false};
        char key[kPadBindsKeyBytes];
        block.kind = pad_binds_section_kind(line.section, key);
        char clean[kPadBindsKeyBytes];
        if (block.kind == PadSectionKind::Device && pad_binds_usable_key(key, clean)) {
            const PadBindsDevice* device = pad_binds_device_in_use(m.store, clean);
            if (device)
                block.device = (int)(device - m.store->devices);
            else
                block.dropped = pad_binds_key_forgotten(m.store, clean);
        }
        blocks.push_back(block);
    }
    blocks.back().end = m.lines.size();
    return blocks;
}

void mark_present(Merge& m, const std::vector<Block>& blocks) {
    for (const Block& block : blocks) {
        if (block.preamble || block.dropped) continue;
        for (size_t i = block.begin + 1; i < block.end; ++i) {
            const PadLine& line = m.read[i];
            if (line.kind != PadLineKind::Value) continue;
            if (block.kind == PadSectionKind::Gamepads) {
                char key[kPadBindsKeyBytes];
                const PadBindsDevice* device = pad_binds_usable_key(line.key, key)
                                                   ? pad_binds_device_in_use(m.store, key)
                                                   : nullptr;
                if (device) m.name_present[device - m.store->devices] = true;
            } else if (block.kind == PadSectionKind::Mapping) {
                int input = pad_binds_input_index(m.spec, line.key);
                if (input >= 0) m.mapping_present[input] = true;
            } else if (block.kind == PadSectionKind::Device && block.device >= 0) {
                char key[32];
                pad_binds_copy(key, sizeof key, line.key, true);
                int input = pad_binds_input_index(m.spec, line.key);
                if (strcmp(key, "deadzone") == 0)
                    m.deadzone_present[block.device] = true;
                else if (strcmp(key, "name_custom") == 0)
                    m.custom_present[block.device] = true;
                else if (input >= 0)
                    m.input_present[block.device][input] = true;
            }
        }
    }
}

}  // namespace

std::string pad_binds_merge_text(const PadBindsStore* store, std::string_view old_text) {
    Merge m{};
    m.store = store;
    m.spec = store->spec;
    m.inputs = pad_binds_input_count(m.spec);
    m.width = pad_binds_name_width(m.spec);
    m.lines = pad_binds_split_lines(old_text);
    // Room for the old text and a new device's section or two: the text is
    // built line by line.
    m.out.reserve(old_text.size() + 256);
    // A file written with carriage returns keeps them on new lines too.
    m.eol = !m.lines.empty() && !m.lines[0].empty() && m.lines[0].back() == '\r' ? "\r\n" : "\n";

    bool named = any_named_device(m);
    if (m.lines.empty()) {
        put_header(m);
        if (named) put_new_gamepads(m);
        put_new_mapping(m);
        for (int d = 0; d < kPadBindsMaxDevices; ++d)
            if (device_of(m, d).in_use) put_new_device(m, d);
        return m.out;
    }

    m.read.reserve(m.lines.size());
    for (std::string_view raw : m.lines) m.read.push_back(pad_binds_read_line(raw));
    std::vector<Block> blocks = split_blocks(m);
    mark_present(m, blocks);
    // Without a line of its own (comments, the runtime's sections) the file
    // gets the header a fresh one has.
    bool has_own = false;
    for (const Block& block : blocks) {
        if (!block.preamble && block.kind != PadSectionKind::Foreign) continue;
        for (size_t i = block.begin; i < block.end; ++i)
            if (!is_blank_line(m.lines[i])) has_own = true;
    }
    if (!has_own) put_header(m);
    bool has_gamepads = false, has_mapping = false;
    bool has_section[kPadBindsMaxDevices] = {};
    int first_family = -1, first_device = -1, last_family = -1;
    for (int b = 0; b < (int)blocks.size(); ++b) {
        const Block& block = blocks[b];
        if (block.preamble || block.kind == PadSectionKind::Foreign) continue;
        if (first_family < 0) first_family = b;
        last_family = b;
        if (block.kind == PadSectionKind::Gamepads) has_gamepads = true;
        if (block.kind == PadSectionKind::Mapping) has_mapping = true;
        if (block.kind == PadSectionKind::Device && first_device < 0) first_device = b;
        if (block.device >= 0) has_section[block.device] = true;
    }
    bool need_gamepads = named && !has_gamepads;
    auto put_new_devices = [&] {
        for (int d = 0; d < kPadBindsMaxDevices; ++d)
            if (device_of(m, d).in_use && !has_section[d]) put_new_device(m, d);
    };
    for (int b = 0; b < (int)blocks.size(); ++b) {
        if (b == first_family && need_gamepads) put_new_gamepads(m);
        if (b == first_device && !has_mapping) put_new_mapping(m);
        merge_block(m, blocks[b]);
        if (b == last_family) {
            if (first_device < 0 && !has_mapping) put_new_mapping(m);
            put_new_devices();
        }
    }
    if (first_family < 0) {
        if (need_gamepads) put_new_gamepads(m);
        put_new_mapping(m);
        put_new_devices();
    }
    return m.out;
}

PadFileRead pad_binds_read_file(const char* path, std::vector<uint8_t>* bytes) {
    std::string error;
    // Why a read failed is asked only then: the file is there nearly always.
    if (os_read_file(path, kPadBindsMaxFileBytes, bytes, &error)) return PadFileRead::Read;
    if (!os_file_exists(path)) return PadFileRead::Missing;
    if (os_file_size(path) > kPadBindsMaxFileBytes)
        fprintf(stderr, "[pad_binds] %s is larger than %lld bytes; left alone\n", path,
                (long long)kPadBindsMaxFileBytes);
    else
        fprintf(stderr, "[pad_binds] %s; left alone\n", error.c_str());
    return PadFileRead::Refused;
}

bool pad_binds_write_file(PadBindsStore* store) {
    if (!store || !store->spec) return false;
    if (store->write_blocked) {
        fprintf(stderr, "[pad_binds] %s could not be read, so it is not written over\n", store->path);
        return false;
    }
    std::vector<uint8_t> old;
    if (pad_binds_read_file(store->path, &old) == PadFileRead::Refused) return false;
    return pad_binds_write_over(store, std::string_view((const char*)old.data(), old.size()));
}

bool pad_binds_write_over(PadBindsStore* store, std::string_view old_text) {
    std::string text = pad_binds_merge_text(store, old_text);
    std::string error;
    if (!os_write_file_atomic(store->path, text.data(), text.size(), &error)) {
        fprintf(stderr, "[pad_binds] %s\n", error.c_str());
        return false;
    }
    return true;
}
