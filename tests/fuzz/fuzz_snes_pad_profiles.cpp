// config.ini as the launcher's SNES pad glue reads it: the [GamepadMap]
// lists and [Controller.<key>] profiles. Writing a list that was read and
// reading it again must give the same tokens, and leave the other list alone.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/panels/state/binding_glue.h"
#include "tests/fuzz/fuzz_quiet.h"
#include "tests/fuzz/fuzz_work_folder.h"

// Tokens compare as texts: the bytes after each one's end are not its own.
static bool same_tokens(const SnesPadTokens a, const SnesPadTokens b) {
    for (int i = 0; i < kSnesPadTokens; i++)
        if (std::strcmp(a[i], b[i]) != 0) return false;
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_quiet_program_output();
    static const FuzzWorkFolder folder;
    static const std::string given = folder.path + "/config.ini";
    fuzz_put_file(given, data, size);
    SnesPadTokens first{}, other{}, again{};
    launcher_snes_gamepad_map_read(given.c_str(), 0, first);
    launcher_snes_gamepad_map_read(given.c_str(), 1, other);
    char value[768];
    for (const char* key : {"Controls", "Name", "NameCustom", "Deadzone"}) {
        launcher_snes_profile_get(given.c_str(), "0300aa", key, value, sizeof value);
        if (std::strlen(value) >= sizeof value) abort();
    }
    // A text file holds no NUL bytes: such a file is only read, never taken
    // as a list that must come back as itself.
    if (std::memchr(data, 0, size)) return 0;
    for (int i = 0; i < kSnesPadTokens; i++) {
        char label[32];
        launcher_binding_token_label(first[i], label, sizeof label);
        // A token with a comma, '#' or outer blanks cannot be written back as itself.
        if (std::strpbrk(first[i], ",#")) return 0;
    }
    if (!launcher_snes_gamepad_map_write(given.c_str(), 0, first)) return 0;
    launcher_snes_gamepad_map_read(given.c_str(), 0, again);
    if (!same_tokens(first, again)) abort();
    launcher_snes_gamepad_map_read(given.c_str(), 1, again);
    if (!same_tokens(other, again)) abort();
    return 0;
}
