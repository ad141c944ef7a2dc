// The PlayStation keyboard file: what a load makes of any input is written,
// and the written file loads back to keys of the same names.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/key_names.h"
#include "launcher/panels/bindings/keybinds_files.h"
#include "tests/fuzz/fuzz_quiet.h"
#include "tests/fuzz/fuzz_work_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_quiet_program_output();
    static const FuzzWorkFolder folder;
    static const std::string given = folder.path + "/keybinds.ini", written = folder.path + "/written.ini";
    fuzz_put_file(given, data, size);
    g_psx_key_table.loaded = 0;
    psx_keybinds_load(given.c_str());
    const PsxKeyTable first = g_psx_key_table;

    psx_keybinds_save(written.c_str());
    g_psx_key_table.loaded = 0;
    psx_keybinds_load(written.c_str());
    for (int p = 0; p < kPsxKeyPlayers; p++) {
        for (int i = 0; i < kPsxKeyInputs; i++) {
            if (strcmp(key_code_name(first.primary[p][i]), key_code_name(g_psx_key_table.primary[p][i])) != 0) abort();
            if (strcmp(key_code_name(first.alternate[p][i]), key_code_name(g_psx_key_table.alternate[p][i])) != 0) abort();
        }
    }
    return 0;
}
