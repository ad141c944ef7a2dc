// A pass's GLSL source: the file with its "#include" files in place, and the
// "#pragma parameter" lines taken out into the preset's parameters.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/shader_preset.h"
#include "runtime/common/text.h"

namespace {

// Includes that fan out could otherwise grow a source without bound.
constexpr size_t kMaxSourceBytes = 16u << 20;
// The pass's own file counts as one of the 16.
constexpr size_t kMaxIncludeDepth = 16;

// One reader is shared by the whole recursion, so included text lands in the source at the place
// of its include line.
struct SourceReader {
    ShaderPreset* preset;
    std::string* source;
    std::vector<std::string> open_files;  // the include chain, outermost first
};

// "a/b.glsl" gives "a", "/b.glsl" gives "/", and a bare name gives ".".
std::string folder_of(const std::string& file) {
    size_t slash = file.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash ? slash : 1);
}

void read_parameter(ShaderPreset* preset, char* words) {
    char* cursor = words;
    const char* name = text_next_word(&cursor);
    text_next_word(&cursor);  // the description
    float initial = strtof(text_next_word(&cursor), nullptr);
    float minimum = strtof(text_next_word(&cursor), nullptr);
    float maximum = strtof(text_next_word(&cursor), nullptr);
    if (!*name) return;
    ShaderParameter* p = shader_param_find_or_add(preset, name);
    if (!p) {
        fprintf(stderr, "More than %d parameters; '%s' is left out\n", kShaderMaxParameters, name);
        return;
    }
    // A value the preset set stands over the shader's initial one; the range is taken from the
    // shader either way.
    if (!p->set_by_preset) p->value = initial;
    p->minimum = minimum;
    p->maximum = maximum;
}

bool read_file(SourceReader& r, const std::string& file);

// Names are resolved from the including file's folder but must stay under the preset's root. False
// abandons the whole source.
bool read_include(SourceReader& r, const std::string& from, char* words) {
    char* cursor = words;
    const char* name = text_next_word(&cursor);
    std::string full;
    if (!shader_resolve_path(r.preset->root, folder_of(from).c_str(), name, &full)) {
        fprintf(stderr, "%s: include '%s' lies outside the preset's folder\n", from.c_str(), name);
        return false;
    }
    // Only files still being read are compared, so one file may be included twice in a row but not
    // from within itself.
    for (const std::string& open : r.open_files)
        if (open == full) {
            fprintf(stderr, "%s: '%s' includes itself\n", from.c_str(), full.c_str());
            return false;
        }
    if (r.open_files.size() >= kMaxIncludeDepth) {
        fprintf(stderr, "%s: includes nested deeper than %zu files\n", from.c_str(), kMaxIncludeDepth);
        return false;
    }
    return read_file(r, full);
}

bool read_line(SourceReader& r, const std::string& file, char* line) {
    while (*line == ' ' || *line == '\t') line++;
    // The character after the word is checked, so a longer word that merely starts this way passes
    // through as ordinary text. The 8 and 17 skipped are the lengths of the two prefixes.
    if (const char* rest = text_skip_prefix(line, "#include")) {
        if (*rest == ' ' || *rest == '\t' || *rest == '"') return read_include(r, file, line + 8);
    }
    if (const char* rest = text_skip_prefix(line, "#pragma parameter")) {
        if (*rest == ' ' || *rest == '\t') {
            read_parameter(r.preset, line + 17);
            return true;
        }
    }
    size_t n = strlen(line);
    if (r.source->size() + n + 1 > kMaxSourceBytes) {
        fprintf(stderr, "%s: shader source larger than %zu bytes\n", file.c_str(), kMaxSourceBytes);
        return false;
    }
    r.source->append(line, n);
    r.source->push_back('\n');
    return true;
}

// A file that cannot be read is reported and adds nothing, yet the result is still true; false
// comes from a refused include or an oversized source.
bool read_file(SourceReader& r, const std::string& file) {
    uint64_t length = 0;
    std::string why;
    // The limit is what remains of the whole source's allowance, not a fresh one for each file.
    char* text = text_read_file(file.c_str(), kMaxSourceBytes - r.source->size(), &length, &why);
    if (!text) {
        fprintf(stderr, "Unable to read file '%s' (%s)\n", file.c_str(), why.c_str());
        return true;
    }
    r.open_files.push_back(file);
    bool ok = true;
    char* line = text;
    // Lines are cut in place. Text ending in a newline yields one more, empty line: "a\n" is
    // stored as "a\n\n".
    while (ok && line) {
        char* lf = strchr(line, '\n');
        if (lf) *lf = '\0';
        ok = read_line(r, file, line);
        line = lf ? lf + 1 : nullptr;
    }
    r.open_files.pop_back();
    free(text);
    return ok;
}

}  // namespace

// Appends to *source without clearing it, and adds the parameters it meets to the preset.
bool shader_read_source(ShaderPreset* preset, const char* file, std::string* source) {
    SourceReader r{preset, source, {}};
    return read_file(r, file);
}
