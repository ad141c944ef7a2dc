// The state.toml reader on any file content: it takes what it can place,
// says whether the file is not text, and what it took is written and read
// back unchanged, with no comment or unknown line in what the writer made;
// and a commit's merge of the choices of three such contents.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "modding/mods_runtime.h"

static ModRuntime& fuzz_runtime() {
    static ModRuntime runtime = [] {
        ModRuntime r;
        // One installed package, so that resources filed without their
        // feature are looked up.
        ModPackage p;
        p.id = "p";
        p.version = "1";
        ModFeature f;
        f.id = "f";
        p.features.push_back(f);
        ModResource res;
        res.feature = "f";
        res.id = "r";
        p.resources.push_back(res);
        r.packages["p"]["1"] = p;
        return r;
    }();
    return runtime;
}

// The choices of text, read as the runtime's.
static ModRuntime choices_of(const std::string& text) {
    ModRuntime r;
    r.packages = fuzz_runtime().packages;
    mods_state_parse(r, text);
    return r;
}

// A commit's merge of three states the input's parts give (split at form
// feeds): as read, as changed by the run, the file as it is at the commit.
// Against a file left as it was read it writes the run's choices; with
// nothing changed by the run, the file's; merging its result again changes
// nothing; and what it makes reads back as it is.
static void check_merge(const std::string& input) {
    size_t first = input.find('\f');
    size_t second = first == std::string::npos ? std::string::npos : input.find('\f', first + 1);
    if (second == std::string::npos) return;
    ModRuntime run = choices_of(input.substr(first + 1, second - first - 1));
    ModRuntime read = choices_of(input.substr(0, first));
    run.package_states_as_read = read.package_states;
    run.shared_resource_paths_as_read = read.shared_resource_paths;
    const std::string file_text = input.substr(second + 1);

    ModRuntime unchanged_file = read;
    mods_state_merge(run, &unchanged_file);
    if (mods_state_text(unchanged_file) != mods_state_text(run)) abort();

    ModRuntime idle = run;
    idle.package_states_as_read = idle.package_states;
    idle.shared_resource_paths_as_read = idle.shared_resource_paths;
    ModRuntime file = choices_of(file_text);
    ModRuntime untouched = file;
    mods_state_merge(idle, &untouched);
    if (mods_state_text(untouched) != mods_state_text(file)) abort();

    mods_state_merge(run, &file);
    std::string merged = mods_state_text(file);
    mods_state_merge(run, &file);
    if (mods_state_text(file) != merged) abort();
    if (mods_state_text(choices_of(merged)) != merged) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check_merge(std::string((const char*)data, size));
    ModRuntime& runtime = fuzz_runtime();
    size_t damaged_line = 0;
    bool whole = mods_state_parse(runtime, std::string((const char*)data, size), &damaged_line);
    if (whole != (damaged_line == 0)) abort();
    // Only a text that is not text (a zero byte) is damaged; any other line
    // that does not parse is skipped alone.
    if (whole == (memchr(data, 0, size) != nullptr)) abort();
    // What the writer makes reads back unchanged, and from a whole file it
    // makes a whole file (a damaged one may hold zero bytes in its texts).
    std::string written = mods_state_text(runtime);
    std::vector<ModStateHandLine> hand_lines;
    bool rewritten_whole = mods_state_parse(runtime, written, nullptr, &hand_lines);
    if (whole && !rewritten_whole) abort();
    // The writer makes no line a player would have to be told about.
    if (whole && !hand_lines.empty()) abort();
    if (mods_state_text(runtime) != written) abort();
    return 0;
}
