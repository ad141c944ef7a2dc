/*
 * Changes keys inside an INI text file while its other lines stay in place. launcher_ini_set_keys
 * reads the file into a list of lines, lets set_key apply the edits to that list one after
 * another, then joins the list and replaces the file in one atomic write. As the edits share the
 * list, a later edit sees what an earlier one added: two new keys for a missing section end up
 * under one header.
 */
#include <cctype>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>
#include <vector>

#include "launcher/panels/bindings/binding_file.h"
#include "launcher/panels/bindings/keybinds_files.h"
#include "runtime/common/os.h"

namespace {

constexpr size_t kIniLineMax = 767;
constexpr size_t kIniSectionNameMax = 93;  // "[name]" within 95 characters

// White space as the binding-file readers see it, so that this setter and
// they agree on which lines are sections and keys.
size_t skip_blanks(const std::string& s, size_t i) {
    while (i < s.size() && std::isspace((unsigned char)s[i])) i++;
    return i;
}

// A value from outside (a device name) must stay on its own line.
std::string one_line(const char* text, size_t max) {
    std::string out = text ? text : "";
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    if (out.size() > max) out.resize(max);
    return out;
}

// A view into the line: every line is looked at once per key set.
bool section_name_of(const std::string& line, std::string_view* name) {
    // The name points into line, so it holds only until that line changes. Without a "]" it runs
    // to the end of the line.
    size_t i = skip_blanks(line, 0);
    if (i >= line.size() || line[i] != '[') return false;
    size_t close = line.find(']', i + 1);
    *name = std::string_view(line).substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
    return true;
}

// Only blanks may stand between the key and "=", so key "l1" does not match "l10 = Q". Case is
// ignored, and "# l1 = Q" matches only when commented is true.
bool line_sets_key(const std::string& line, const std::string& key, bool commented) {
    size_t i = skip_blanks(line, 0);
    bool hash = i < line.size() && line[i] == '#';
    if (hash != commented) return false;
    if (commented) i = skip_blanks(line, i + 1);
    // i is at most line.size() here, so the subtraction cannot wrap.
    if (line.size() - i < key.size() || strncasecmp(line.c_str() + i, key.c_str(), key.size()) != 0) return false;
    i = skip_blanks(line, i + key.size());
    return i < line.size() && line[i] == '=';
}

bool is_blank(const std::string& line) { return skip_blanks(line, 0) == line.size(); }

// Every carriage return at the end goes, so that a rewrite gives the same
// lines back.
std::string line_without_cr(const std::vector<uint8_t>& bytes, size_t start, size_t end) {
    while (end > start && bytes[end - 1] == '\r') end--;
    return std::string((const char*)bytes.data() + start, end - start);
}

std::vector<std::string> split_lines(const std::vector<uint8_t>& bytes) {
    std::string_view text((const char*)bytes.data(), bytes.size());
    size_t count = 1;
    for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) count++;
    std::vector<std::string> lines;
    lines.reserve(count);
    // A newline at the end opens no further line: "a\nb\n" gives two lines, and an empty file
    // gives none.
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(line_without_cr(bytes, start, end));
        start = end + 1;
    }
    return lines;
}

void set_key(std::vector<std::string>* lines, const LauncherIniEdit& edit) {
    const std::string section = one_line(edit.section, kIniSectionNameMax);
    const std::string key = one_line(edit.key, kIniLineMax);
    const std::string line = one_line((key + " = " + (edit.value ? edit.value : "")).c_str(), kIniLineMax);
    size_t begin = 0, end = 0;
    bool found = false;
    std::string_view name;
    for (size_t i = 0; i < lines->size(); i++) {
        if (!section_name_of((*lines)[i], &name)) continue;
        if (found) {
            end = i;
            break;
        }
        if (name.size() == section.size() && strncasecmp(name.data(), section.c_str(), name.size()) == 0) {
            found = true;
            begin = i + 1;
            // Stands if this is the last section; otherwise the next header, whatever its name,
            // sets end to its own index.
            end = lines->size();
        }
    }
    if (!found) {
        if (!lines->empty() && !lines->back().empty()) lines->emplace_back();
        lines->push_back("[" + section + "]");
        lines->push_back(line);
        return;
    }
    // Active lines get a full pass first, so a commented example above the real line is not
    // revived beside it.
    for (int commented = 0; commented < 2; commented++) {
        for (size_t i = begin; i < end; i++) {
            if (line_sets_key((*lines)[i], key, commented != 0)) {
                (*lines)[i] = line;
                return;
            }
        }
    }
    // For "[a]", "x = 1", "", "[b]" the range is 1 up to 3 and at becomes 2, so the blank line
    // stays in front of "[b]". In a section without content the line goes right under the header.
    size_t at = begin;
    for (size_t i = begin; i < end; i++)
        if (!is_blank((*lines)[i])) at = i + 1;
    lines->insert(lines->begin() + (ptrdiff_t)at, line);
}

}  // namespace

bool launcher_ini_set_keys(const char* path, const LauncherIniEdit* edits, int count) {
    if (!path || !path[0] || (count > 0 && !edits)) return false;
    std::vector<uint8_t> bytes;
    // A file that is there but cannot be read (a folder, a pipe) is not ours
    // to replace.
    if (!os_read_file(path, kBindingFileMaxBytes, &bytes, nullptr) && os_file_exists(path)) return false;
    std::vector<std::string> lines = split_lines(bytes);
    // An edit with a null key is skipped; a count of 0 still rewrites the file.
    for (int i = 0; i < count; i++)
        if (edits[i].key) set_key(&lines, edits[i]);
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    return os_write_file_atomic(path, text.data(), text.size(), nullptr);
}

// A batch of one. The result is not passed on, so a caller that must know whether the file was
// written uses launcher_ini_set_keys.
void launcher_ini_set_key(const char* path, const char* section, const char* key, const char* value) {
    const LauncherIniEdit edit = {section, key, value};
    launcher_ini_set_keys(path, &edit, 1);
}
