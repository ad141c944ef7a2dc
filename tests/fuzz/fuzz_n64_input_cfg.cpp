// input.cfg: the input is read, rewritten in place and read again; both
// reads must give the same bindings, and a second rewrite changes nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/panels/bindings/other_binds.h"
#include "tests/fuzz/fuzz_quiet.h"
#include "tests/fuzz/fuzz_work_folder.h"

namespace {

// Each run puts the input in a file, loads it and copies every binding out through snapshot, then
// saves, loads and copies again for a byte comparison. The load must come before each snapshot, so
// that the second array reflects the rewritten file.
void snapshot(const std::string& path, N64Binding out[kN64Devices][kN64Inputs][kN64Slots]) {
    for (int d = 0; d < kN64Devices; d++)
        for (int i = 0; i < kN64Inputs; i++)
            for (int s = 0; s < kN64Slots; s++) n64_input_cfg_get(path.c_str(), d, i, s, &out[d][i][s].kind, &out[d][i][s].value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_quiet_program_output();
    static const FuzzWorkFolder folder;
    static const std::string given = folder.path + "/input.cfg";
    fuzz_put_file(given, data, size);
    N64Binding first[kN64Devices][kN64Inputs][kN64Slots], second[kN64Devices][kN64Inputs][kN64Slots];
    n64_input_cfg_load(given.c_str());
    snapshot(given, first);

    n64_input_cfg_save(given.c_str());
    // The first rewrite may turn the input into different text, so the second rewrite is compared
    // with this text and not with data.
    std::string once = fuzz_get_file(given);
    n64_input_cfg_load(given.c_str());
    snapshot(given, second);
    if (memcmp(first, second, sizeof first) != 0) abort();
    n64_input_cfg_save(given.c_str());
    if (fuzz_get_file(given) != once) abort();
    return 0;
}
