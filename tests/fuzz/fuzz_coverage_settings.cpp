// Coverage capture over any switch values and identity texts: the input is
// one value per line, in the order of kFields; a line "\x01" leaves an
// environment value unset. Paths are made absolute names inside the work
// folder, so nothing is written anywhere else.
// Whatever the values, the run must not fail, and every file it writes
// must be plain ASCII JSON: a checkpoint ends with its completion key, and a
// journal ends with a whole line; without an identity there is no checkpoint.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "diagnostics/coverage.h"
#include "runtime/common/os.h"
#include "tests/fuzz/fuzz_quiet.h"
#include "tests/fuzz/fuzz_work_folder.h"

namespace {

enum Field { kCapture, kTier2, kJournal, kManifest, kDirectory, kTitle, kRom, kModule, kMapper, kGeneration, kCount };

const char* const kVariables[] = {"TESSERA_TIER2_CAPTURE", "TESSERA_TIER2", "TESSERA_TIER2_JOURNAL",
                                  "TESSERA_TIER2_MANIFEST", "TESSERA_COVERAGE_DIR"};

FuzzWorkFolder g_work;

// A name inside the work folder: no slash can climb out of it.
std::string inside(const std::string& value) {
    std::string name = "f" + value;
    for (char& ch : name)
        if (ch == '/') ch = '_';
    return g_work.path + "/" + name;
}

bool plain_json_text(const std::string& path, bool checkpoint) {
    std::vector<uint8_t> bytes;
    if (!os_is_regular_file(path.c_str())) return true;
    if (!os_read_file(path.c_str(), 256u << 20, &bytes, nullptr)) return false;
    for (uint8_t b : bytes)
        if (b >= 0x80 || (b < 0x20 && b != '\n')) return false;
    std::string text(bytes.begin(), bytes.end());
    if (checkpoint) {
        static const std::string tail = "\"checkpoint_complete\":true}\n";
        return text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    }
    return text.empty() || text.back() == '\n';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_quiet_program_output();
    std::string input(reinterpret_cast<const char*>(data), size);
    std::string values[kCount];
    bool set[kCount];
    size_t at = 0;
    for (int i = 0; i < kCount; i++) {
        size_t end = input.find('\n', at);
        std::string value = at <= input.size() ? input.substr(at, end - at) : "\x01";
        at = end == std::string::npos ? input.size() + 1 : end + 1;
        value = value.c_str();  // the environment holds C strings
        set[i] = value != "\x01";
        values[i] = set[i] ? value : "";
    }
    for (int i = 0; i <= kDirectory; i++) {
        std::string value = values[i];
        // An empty value is unset for all three, and "0" names no journal.
        bool names_file = !value.empty() && !(i == kJournal && value == "0");
        if (i >= kJournal && set[i] && names_file) value = inside(value);
        if (set[i]) setenv(kVariables[i], value.c_str(), 1);
        else unsetenv(kVariables[i]);
    }
    // Never the user's own folders.
    setenv("LOCALAPPDATA", g_work.path.c_str(), 1);

    coverage_set_identity(values[kRom].c_str(), set[kModule] ? values[kModule].c_str() : nullptr,
                          values[kGeneration].c_str(), values[kMapper].c_str());
    coverage_set_generation_digest(values[kGeneration].c_str());
    coverage_configure(0, -1, -1);
    const char* title = set[kTitle] ? values[kTitle].c_str() : nullptr;
    std::string export_path = coverage_export_path(title);
    // A site of its own per input, so that each one is new and journalled:
    // the site tables (a 512 KiB index) are cleared every 64 inputs, not
    // allocated and freed for each.
    static uint32_t sites_noted = 0;
    coverage_note_gap(0x808000 + 4 * sites_noted, 0x7E2000, 2, 3);
    // The cost sample is the same on every input, and the first one a
    // capture takes allocates and its checkpoint scans a 3 MiB table: it is
    // taken until one checkpoint has held it, not on every input.
    static bool costs_checked = false;
    if (!costs_checked) coverage_record_cost(0x808000, 2, 0, 3);
    coverage_checkpoint(title);
    coverage_close_journal();
    // Without an identity no checkpoint is written.
    bool checkpointed = coverage_has_identity() && coverage_enabled();
    if (checkpointed && !plain_json_text(export_path, true)) abort();
    if (checkpointed) costs_checked = true;
    if (!checkpointed && !export_path.empty() && os_file_exists(export_path.c_str())) abort();
    if (!plain_json_text(g_coverage_journal_path, false)) abort();

    coverage_configure(0, -1, 0);
    if (++sites_noted == 64) {
        coverage_reset_tables();
        sites_noted = 0;
    }
    std::vector<std::string> names;
    os_list_directory(g_work.path.c_str(), &names);
    for (const std::string& name : names) os_remove_tree((g_work.path + "/" + name).c_str());
    return 0;
}
