// The configuration reader on config.ini, two files it may include and
// config.local.ini, all made from the input (parts split at 0xFF bytes) in
// a folder of their own; then the two binding reloads over the same files.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/host_config.h"
#include "runtime/common/os.h"
#include "tests/fuzz/fuzz_quiet.h"
#include "tests/fuzz/fuzz_work_folder.h"

namespace {

const char* const kFiles[] = {"config.ini", "a.ini", "b.ini", "config.local.ini"};

void put(const char* name, const uint8_t* data, size_t size) { fuzz_put_file(name, data, size); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_quiet_program_output();
    static const FuzzWorkFolder folder;
    FuzzInsideFolder inside(folder.path);
    size_t part = 0, start = 0;
    for (size_t i = 0; i <= size && part < 4; i++) {
        if (i < size && data[i] != 0xFF) continue;
        put(kFiles[part++], data + start, i - start);
        start = i + 1;
    }
    for (; part < 4; part++) remove(kFiles[part]);

    config_reset_reader_state();
    config_read("config.ini");
    const HostConfig& c = g_config;
    if (c.volume > 100 || c.volume < 0 || c.display_aspect > 3 || c.output_method > 2 || c.vsync > 2) abort();
    for (int p = 0; p < 8; p++)
        if (c.source_player[p] < 0 || c.source_player[p] > 2) abort();
    config_reload_key_map("config.ini");
    config_reload_pad_map("config.ini");
    return 0;
}
