// The NES keyboard file: a first load of any input adds what it lacks, a
// second load changes neither the file nor the keys, and the keys the
// launcher writes read back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/key_names.h"
#include "launcher/panels/bindings/keybinds_files.h"
#include "tests/fuzz/fuzz_quiet.h"
#include "tests/fuzz/fuzz_work_folder.h"

namespace {

bool same_names(int32_t a, int32_t b) { return strcmp(key_code_name(a), key_code_name(b)) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_quiet_program_output();
    static const FuzzWorkFolder folder;
    static const std::string given = folder.path + "/keybinds.ini", written = folder.path + "/written.ini";
    fuzz_put_file(given, data, size);
    g_nes_key_table.loaded = 0;
    nes_keybinds_init(given.c_str());
    const NesKeyTable first = g_nes_key_table;
    const std::string after_first = fuzz_get_file(given);

    g_nes_key_table.loaded = 0;
    nes_keybinds_init(given.c_str());
    if (fuzz_get_file(given) != after_first) abort();
    if (memcmp(first.keys, g_nes_key_table.keys, sizeof first.keys) != 0) abort();
    if (memcmp(first.camera, g_nes_key_table.camera, sizeof first.camera) != 0) abort();

    nes_keybinds_save(written.c_str());
    g_nes_key_table.loaded = 0;
    nes_keybinds_init(written.c_str());
    for (int p = 0; p < 2; p++)
        for (int i = 0; i < kNesKeyInputs; i++)
            if (!same_names(first.keys[p][i], g_nes_key_table.keys[p][i])) abort();
    for (int i = 0; i < kNesCameraKeys; i++)
        if (!same_names(first.camera[i], g_nes_key_table.camera[i])) abort();
    if (first.zapper_mouse != g_nes_key_table.zapper_mouse || first.zapper_crosshair != g_nes_key_table.zapper_crosshair)
        abort();
    return 0;
}
