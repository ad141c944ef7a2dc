// The one-line INI setter over any file: setting the same key twice gives
// the same file as setting it once, and the line is then in the file.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "launcher/panels/bindings/keybinds_files.h"
#include "tests/fuzz/fuzz_quiet.h"
#include "tests/fuzz/fuzz_work_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_quiet_program_output();
    static const FuzzWorkFolder folder;
    static const std::string path = folder.path + "/f.ini";
    fuzz_put_file(path, data, size);
    // The first byte picks the key, so commented and indented forms meet.
    static const char* const kKeys[] = {"a", "Controls", "zoom_in", "l2"};
    const char* key = kKeys[size ? data[0] % 4 : 0];
    launcher_ini_set_key(path.c_str(), "player1", key, "X");
    const std::string once = fuzz_get_file(path);
    launcher_ini_set_key(path.c_str(), "player1", key, "X");
    if (fuzz_get_file(path) != once) abort();
    if (once.find(std::string(key) + " = X\n") == std::string::npos) abort();
    return 0;
}
