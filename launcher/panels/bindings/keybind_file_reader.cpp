#include "launcher/panels/bindings/keybind_file_reader.h"

#include <cctype>
#include <string>
#include <vector>

#include "launcher/panels/bindings/binding_file.h"
#include "runtime/common/os.h"

namespace {

bool is_space(char c) { return std::isspace((unsigned char)c) != 0; }

void visit_line(std::string line, const KeybindFileVisitor& visitor) {
    size_t end = line.size();
    while (end > 0 && is_space(line[end - 1])) end--;
    size_t start = 0;
    while (start < end && is_space(line[start])) start++;
    line = line.substr(start, end - start);
    if (line.empty() || line[0] == '#' || line[0] == ';') return;
    if (line[0] == '[') {
        size_t close = line.find(']');
        visitor.on_section(visitor.user, line.substr(1, close == std::string::npos ? std::string::npos : close - 1).c_str());
        return;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) return;
    size_t key_end = eq;
    while (key_end > 0 && is_space(line[key_end - 1])) key_end--;
    std::string key = line.substr(0, key_end);
    for (char& c : key) c = (char)std::tolower((unsigned char)c);
    size_t value_start = eq + 1;
    while (value_start < line.size() && is_space(line[value_start])) value_start++;
    visitor.on_pair(visitor.user, key.c_str(), line.c_str() + value_start);
}

}  // namespace

bool keybind_file_read(const char* path, const KeybindFileVisitor& visitor) {
    std::vector<uint8_t> bytes;
    if (!path || !os_read_file(path, kBindingFileMaxBytes, &bytes, nullptr)) return false;
    size_t start = 0;
    for (size_t i = 0; i <= bytes.size(); i++) {
        if (i < bytes.size() && bytes[i] != '\n') continue;
        if (i > start) visit_line(std::string((const char*)bytes.data() + start, i - start), visitor);
        start = i + 1;
    }
    return true;
}
