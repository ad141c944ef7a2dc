// The launcher-side SNES keybinds.ini: the keys read from any file survive a
// save into it, and a second save changes nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/key_names.h"
#include "host/keybinds.h"
#include "launcher/panels/bindings/keybinds_files.h"
#include "tests/fuzz/fuzz_quiet.h"
#include "tests/fuzz/fuzz_work_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_quiet_program_output();
    static const FuzzWorkFolder folder;
    FuzzInsideFolder inside(folder.path);
    fuzz_put_file("keybinds.ini", data, size);
    g_launcher_key_table.loaded = 0;
    launcher_keybind_get(1, 0);
    const LauncherKeyTable first = g_launcher_key_table;
    launcher_keybinds_save();
    const std::string saved = fuzz_get_file("keybinds.ini");

    g_launcher_key_table.loaded = 0;
    launcher_keybind_get(1, 0);
    for (int p = 0; p < kLauncherKeyPlayers; p++)
        for (int row = 0; row < kLauncherKeyRows; row++)
            if (strcmp(key_code_name(first.keys[p][row]), key_code_name(g_launcher_key_table.keys[p][row])) != 0)
                abort();
    launcher_keybinds_save();
    if (fuzz_get_file("keybinds.ini") != saved) abort();
    // The host reads what the launcher wrote.
    input_keybinds_load("keybinds.ini");
    return 0;
}
