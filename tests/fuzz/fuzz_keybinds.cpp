// keybinds.ini: the input is read over the defaults, written, and the
// written file read again; both reads must give the same bindings.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/keybinds.h"
#include "runtime/common/os.h"
#include "tests/fuzz/fuzz_quiet.h"
#include "tests/fuzz/fuzz_work_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_quiet_program_output();
    static const FuzzWorkFolder folder;
    static const std::string given = folder.path + "/keybinds.ini", written = folder.path + "/written.ini";
    fuzz_put_file(given, data, size);
    input_keybinds_init(given.c_str());
    int32_t first[kKeybindPlayers][kKeybindActions];
    memcpy(first, g_keybinds, sizeof first);
    uint8_t first_present = g_keybinds_present;

    remove(written.c_str());
    input_keybinds_write(written.c_str());
    input_keybinds_init(written.c_str());
    if (memcmp(first, g_keybinds, sizeof first) != 0) abort();
    // Written sections are read back as present; none may be lost.
    if ((g_keybinds_present & first_present) != first_present) abort();
    return 0;
}
