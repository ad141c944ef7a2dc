// settings.ini: the input is read, every player's section rewritten in
// place and the file read again; both reads must give the same bindings,
// and a second rewrite of one player's section (picked by the input's
// size, so that every player's comes up) changes nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/panels/bindings/other_binds.h"
#include "tests/fuzz/fuzz_quiet.h"
#include "tests/fuzz/fuzz_work_folder.h"

namespace {

struct Bindings {
    int32_t keys[kGenesisPlayers][kGenesisInputs];
    int32_t pads[kGenesisPlayers][kGenesisInputs][3];
};

void read_fresh(const std::string& path, Bindings* out) {
    for (int p = 0; p < kGenesisPlayers; p++) genesis_bindings_defaults(p);
    genesis_bindings_load(path.c_str());
    for (int p = 0; p < kGenesisPlayers; p++) {
        for (int i = 0; i < kGenesisInputs; i++) {
            out->keys[p][i] = genesis_key_get(path.c_str(), p, i);
            genesis_pad_get(path.c_str(), p, i, &out->pads[p][i][0], &out->pads[p][i][1], &out->pads[p][i][2]);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_quiet_program_output();
    static const FuzzWorkFolder folder;
    static const std::string given = folder.path + "/settings.ini";
    fuzz_put_file(given, data, size);
    Bindings first, second;
    read_fresh(given, &first);

    for (int p = 0; p < kGenesisPlayers; p++) genesis_bindings_save(given.c_str(), p);
    std::string once = fuzz_get_file(given);
    read_fresh(given, &second);
    if (memcmp(&first, &second, sizeof first) != 0) abort();
    genesis_bindings_save(given.c_str(), (int)(size % kGenesisPlayers));
    if (fuzz_get_file(given) != once) abort();
    return 0;
}
