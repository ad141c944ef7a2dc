/*
 * Reads a key file whole, then walks it line by line and hands section names and key/value pairs
 * to the visitor's callbacks in file order. Pairs arrive without their section, so the visitor has
 * to remember the last one it was given.
 */
#include "launcher/panels/bindings/keybind_file_reader.h"

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/panels/bindings/binding_file.h"
#include "runtime/common/os.h"

namespace {

// The names handed on are built in scratch, kept from line to line so that
// a file is read without an allocation per line.
void visit_line(std::string_view line, std::string& scratch, const KeybindFileVisitor& visitor) {
    size_t end = line.size();
    while (end > 0 && binding_file_is_space(line[end - 1])) end--;
    size_t start = 0;
    while (start < end && binding_file_is_space(line[start])) start++;
    line = line.substr(start, end - start);
    if (line.empty() || line[0] == '#' || line[0] == ';') return;
    if (line[0] == '[') {
        // Without a "]" the length is npos - 1, which substr cuts to the end of the line.
        scratch.assign(line.substr(1, line.find(']') - 1));
        visitor.on_section(visitor.user, scratch.c_str());
        return;
    }
    // The first "=" splits the line, so a value may contain more of them.
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    size_t key_end = eq;
    while (key_end > 0 && binding_file_is_space(line[key_end - 1])) key_end--;
    size_t value_start = eq + 1;
    while (value_start < line.size() && binding_file_is_space(line[value_start])) value_start++;
    // "key\0value": two C strings in one buffer.
    scratch.assign(line.substr(0, key_end));
    // Runs before the value is appended, so the value keeps its case.
    for (char& c : scratch) c = (char)std::tolower((unsigned char)c);
    scratch.push_back('\0');
    scratch.append(line.substr(value_start));
    // "Up = Z" gives "up\0Z" with the value at offset 3. The next line overwrites the buffer, so a
    // visitor must copy what it keeps.
    visitor.on_pair(visitor.user, scratch.c_str(), scratch.c_str() + key_end + 1);
}

}  // namespace

bool keybind_file_read(const char* path, const KeybindFileVisitor& visitor) {
    std::vector<uint8_t> bytes;
    // Fails before any callback has run, leaving the visitor's state as it was.
    if (!path || !os_read_file(path, kBindingFileMaxBytes, &bytes, nullptr)) return false;
    std::string_view text((const char*)bytes.data(), bytes.size());
    std::string scratch;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) visit_line(text.substr(start, end - start), scratch, visitor);
        start = end + 1;
    }
    return true;
}
